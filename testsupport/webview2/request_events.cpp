/*
 * Plays downloads and resource requests against the host's handlers. Control lines enter through
 * RequestEvents::control, while downloads can also be driven directly by number. begin_download
 * creates an operation, keeps it in downloads_ under its number and asks the host through
 * DownloadStarting; later progress and state calls find it there and raise its own events. A
 * resource request is checked against the filters first, then offered to the handlers, and
 * whatever response they put is read out into the report. Values are stored before handlers run,
 * so a handler that asks the object back sees the new ones.
 */
#include "testsupport/webview2/request_events.h"

#include <cstdio>
#include <cstdlib>
#include <cwctype>

#include "testsupport/webview2/com_object.h"
#include "testsupport/webview2/whole_files.h"

namespace mirelo::standin {
namespace {

// Handlers of one event kind on one object, in registration order.
class HandlerList {
 public:
  // Gives back the reference that add() took for each handler still registered.
  ~HandlerList() {
    for (auto& [token, handler] : list_) handler->Release();
  }
  HRESULT add(IUnknown* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    handler->AddRef();
    // Tokens count up from 1 and are not reused: after adding two handlers and removing the first,
    // the next one gets 3.
    token->value = ++next_;
    list_.emplace_back(token->value, handler);
    return S_OK;
  }
  // An unknown token, or one removed before, changes nothing and still answers S_OK.
  HRESULT remove(EventRegistrationToken token) {
    for (auto it = list_.begin(); it != list_.end(); ++it) {
      if (it->first != token.value) continue;
      IUnknown* handler = it->second;
      // The entry leaves the list before Release, which may destroy the handler and run its code;
      // that code then meets a consistent list.
      list_.erase(it);
      handler->Release();
      break;
    }
    return S_OK;
  }
  // A snapshot in which every handler carries an extra reference. Handlers may add or remove
  // registrations while an event is raised without upsetting the caller's loop. The caller must
  // release each entry.
  std::vector<IUnknown*> take() const {
    std::vector<IUnknown*> out;
    for (auto& [token, handler] : list_) {
      handler->AddRef();
      out.push_back(handler);
    }
    return out;
  }

 private:
  std::vector<std::pair<int64_t, IUnknown*>> list_;
  int64_t next_ = 0;
};

// Runs a callback at the first Complete. What ends, and which references that gives up, is up to
// whoever created it.
class Deferral final : public ComObject<ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> completed) : ComObject("deferral"), completed_(std::move(completed)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!completed_) return E_UNEXPECTED;  // the runtime refuses a second Complete too
    auto completed = std::move(completed_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. This comes
    // before the call, so that a Complete made from inside the callback is refused.
    completed_ = nullptr;
    completed();
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2Deferral; }
  std::function<void()> completed_;
};

}  // namespace

// One download as the host sees it. It stays outside the unnamed namespace because RequestEvents
// names the type in its own declaration.
class DownloadOperation final : public ComObject<ICoreWebView2DownloadOperation> {
 public:
  DownloadOperation(int number, int view, std::wstring uri, std::wstring path)
      : ComObject("download-operation"), number_(number), view_(view), uri_(std::move(uri)), path_(std::move(path)) {}

  // Called when the host picks another result path, so that the file is later written, or looked
  // for, there.
  void set_path(std::wstring path) { path_ = std::move(path); }
  const std::wstring& path() const { return path_; }

  void progress(INT64 bytes, INT64 total) {
    // Stored before the handlers run, because the event has no arguments: Invoke passes null and a
    // handler reads the numbers from the operation itself.
    bytes_ = bytes;
    total_ = total;
    for (IUnknown* h : bytes_handlers_.take()) {
      // The list keeps plain IUnknown pointers. The cast back is right because only
      // add_BytesReceivedChanged fills this list, and it takes this handler type.
      static_cast<ICoreWebView2BytesReceivedChangedEventHandler*>(h)->Invoke(this, nullptr);
      h->Release();
    }
  }

  // Completed downloads leave their bytes at the result path, as the runtime's do.
  void change_state(COREWEBVIEW2_DOWNLOAD_STATE state, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason, bool write) {
    // Any state may follow any other here; nothing checks the order.
    state_ = state;
    reason_ = reason;
    bool written = false;
    // Only a completed download touches the disk. With write set, the file is filled with as many
    // 'x' as the last progress reported: after progress(3, 10) it holds "xxx", and with no
    // progress it is empty. Without write, the bytes are someone else's work and only the file's
    // existence is checked.
    if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED)
      written = write ? write_whole_file(path_, std::string(static_cast<size_t>(bytes_ > 0 ? bytes_ : 0), 'x'))
                      : GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES;
    // Reported before the handlers run, so the test reads this line ahead of anything they cause.
    report(Line{"download-state", {}}
               .add("view", std::to_string(view_))
               .add("download", std::to_string(number_))
               .add("state", std::to_string(state))
               .add("path", to_utf8(path_))
               .add("written", written ? "1" : "0"));
    for (IUnknown* h : state_handlers_.take()) {
      static_cast<ICoreWebView2StateChangedEventHandler*>(h)->Invoke(this, nullptr);
      h->Release();
    }
  }

  HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    STANDIN_OWNER_THREAD_ONLY();
    return bytes_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken token) override {
    STANDIN_OWNER_THREAD_ONLY();
    return bytes_handlers_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(ICoreWebView2EstimatedEndTimeChangedEventHandler*,
                                                        EventRegistrationToken*) override
      STANDIN_UNSUPPORTED(add_EstimatedEndTimeChanged) HRESULT STDMETHODCALLTYPE
      remove_EstimatedEndTimeChanged(EventRegistrationToken) override
      STANDIN_UNSUPPORTED(remove_EstimatedEndTimeChanged) HRESULT STDMETHODCALLTYPE
      add_StateChanged(ICoreWebView2StateChangedEventHandler* handler, EventRegistrationToken* token) override {
    STANDIN_OWNER_THREAD_ONLY();
    return state_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
    STANDIN_OWNER_THREAD_ONLY();
    return state_handlers_.remove(token);
  }
  STANDIN_GETTER(Uri, LPWSTR, uri_)
  HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(L"application/octet-stream");
    return S_OK;
  }
  STANDIN_GETTER(TotalBytesToReceive, INT64, total_)
  STANDIN_GETTER(BytesReceived, INT64, bytes_)
  HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR*) override
      STANDIN_UNSUPPORTED(get_EstimatedEndTime) HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(path_);
    return S_OK;
  }
  STANDIN_GETTER(State, COREWEBVIEW2_DOWNLOAD_STATE, state_)
  STANDIN_GETTER(InterruptReason, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON, reason_)
  HRESULT STDMETHODCALLTYPE Cancel() override STANDIN_UNSUPPORTED(Cancel) HRESULT STDMETHODCALLTYPE Pause() override
      STANDIN_UNSUPPORTED(Pause) HRESULT STDMETHODCALLTYPE Resume() override
      STANDIN_UNSUPPORTED(Resume) HRESULT STDMETHODCALLTYPE get_CanResume(BOOL*) override
      STANDIN_UNSUPPORTED(get_CanResume)

          private : bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2DownloadOperation;
  }
  int number_, view_;
  std::wstring uri_, path_;
  // A total is stored as given and not compared with the bytes received.
  INT64 bytes_ = 0, total_ = 0;
  COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  HandlerList bytes_handlers_, state_handlers_;
};

namespace {

// What the host may decide about a download before it starts. The decision reaches the test
// through completed_, run by decide() or by the deferral's Complete.
class DownloadStartingArgs final : public ComObject<ICoreWebView2DownloadStartingEventArgs> {
 public:
  explicit DownloadStartingArgs(DownloadOperation* operation)
      : ComObject("download-starting-args"), operation_(operation), path_(operation->path()) {
    // The arguments can outlive begin_download when a deferral is taken, so they hold the
    // operation themselves.
    operation_->AddRef();
  }
  ~DownloadStartingArgs() override { operation_->Release(); }

  // The outcome the test is told once the host has decided.
  Line outcome(Line line) const {
    // Works on its own copy of line, so the caller's prepared line stays as it was.
    return line.add("handled", handled_ ? "1" : "0").add("cancel", cancel_ ? "1" : "0").add("path", to_utf8(path_));
  }
  bool deferred() const { return deferral_taken_; }
  const std::wstring& result_path() const { return path_; }
  // The host decided without a deferral.
  void decide() {
    // Does nothing until set_completed() has supplied a callback.
    if (completed_) completed_();
  }
  BOOL cancelled() const { return cancel_; }
  // Must be called before the handlers run, since a handler may take a deferral and complete it at
  // once.
  void set_completed(std::function<void()> completed) { completed_ = std::move(completed); }

  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    operation_->AddRef();
    *value = operation_;
    return S_OK;
  }
  STANDIN_GETTER(Cancel, BOOL, cancel_)
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    STANDIN_OWNER_THREAD_ONLY();
    cancel_ = value ? TRUE : FALSE;
    return S_OK;
  }
  STANDIN_GETTER(ResultFilePath, LPWSTR, path_)
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // A null path is refused and the earlier one stays in force.
    if (!value) return E_INVALIDARG;
    path_ = value;
    // The operation follows along, so its get_ResultFilePath and the file written on completion
    // agree with the host's choice.
    operation_->set_path(path_);
    return S_OK;
  }
  STANDIN_GETTER(Handled, BOOL, handled_)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    STANDIN_OWNER_THREAD_ONLY();
    handled_ = value ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    // Tells begin_download to leave the decision to Complete instead of calling decide().
    deferral_taken_ = true;
    // Keeps the arguments alive after begin_download has released its own reference; the callback
    // below gives this one back.
    AddRef();
    *value = new Deferral([this] {
      if (completed_) completed_();
      // Last, because it may destroy the arguments, and with them the callback that has just run.
      Release();
    });
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2DownloadStartingEventArgs; }
  DownloadOperation* operation_;
  std::wstring path_;
  BOOL cancel_ = FALSE, handled_ = FALSE;
  bool deferral_taken_ = false;
  std::function<void()> completed_;
};

// A fixed list of headers given at construction; only looking up by name is supported.
class RequestHeaders final : public ComObject<ICoreWebView2HttpRequestHeaders> {
 public:
  explicit RequestHeaders(std::vector<std::pair<std::wstring, std::wstring>> headers)
      : ComObject("http-request-headers"), headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!name || !value) return E_POINTER;
    *value = nullptr;
    // Names compare without case, as HTTP header names do, and the first match wins: "range" finds
    // a header stored as "Range".
    for (const auto& [key, text] : headers_)
      if (_wcsicmp(key.c_str(), name) == 0) {
        *value = co_copy(text);
        return S_OK;
      }
    // A missing header is an error with null in value, not an empty text, so a host can tell the
    // two apart.
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**) override
      STANDIN_UNSUPPORTED(GetHeaders) HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!name || !contains) return E_POINTER;
    *contains = FALSE;
    for (const auto& [key, text] : headers_)
      if (_wcsicmp(key.c_str(), name) == 0) *contains = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR, LPCWSTR) override
      STANDIN_UNSUPPORTED(SetHeader) HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR) override
      STANDIN_UNSUPPORTED(RemoveHeader) HRESULT STDMETHODCALLTYPE
      GetIterator(ICoreWebView2HttpHeadersCollectionIterator**) override STANDIN_UNSUPPORTED(GetIterator)

          private : bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2HttpRequestHeaders;
  }
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
};

// Takes over the caller's reference to headers instead of adding one; the destructor gives it
// back.
class Request final : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  Request(std::wstring uri, RequestHeaders* headers)
      : ComObject("web-resource-request"), uri_(std::move(uri)), headers_(headers) {}
  ~Request() override { headers_->Release(); }
  STANDIN_GETTER(Uri, LPWSTR, uri_)
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override STANDIN_UNSUPPORTED(put_Uri) HRESULT STDMETHODCALLTYPE
      get_Method(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // Every request is a GET, and accordingly get_Content answers S_OK with a null stream.
    if (!value) return E_POINTER;
    *value = co_copy(L"GET");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override STANDIN_UNSUPPORTED(put_Method) HRESULT STDMETHODCALLTYPE
      get_Content(IStream** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override STANDIN_UNSUPPORTED(put_Content) HRESULT STDMETHODCALLTYPE
      get_Headers(ICoreWebView2HttpRequestHeaders** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    headers_->AddRef();
    *value = headers_;
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2WebResourceRequest; }
  std::wstring uri_;
  RequestHeaders* headers_;
};

// A response made for the host by create_web_resource_response. It holds the body as a stream and
// does not read it until describe().
class Response final : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, std::wstring reason, std::wstring headers)
      : ComObject("web-resource-response"),
        content_(content),
        status_(status),
        reason_(std::move(reason)),
        headers_(std::move(headers)) {
    // content may be null for a response without a body, hence the checks wherever it is used.
    if (content_) content_->AddRef();
  }
  ~Response() override {
    if (content_) content_->Release();
  }

  // What the browser would receive: the status line, the headers and the
  // body read from the stream's position to its end.
  Line describe(Line line) const {
    line.add("status", std::to_string(status_)).add("reason", to_utf8(reason_)).add("headers", to_utf8(headers_));
    std::string body;
    // Without a stream the report carries bytes 0 and an empty body_hex.
    if (content_) {
      char chunk[4096];
      // Reads in pieces of up to 4096 bytes until a read fails or gives nothing; a failure keeps
      // what came before it. The stream's position moves along, so a second describe() would
      // continue from there.
      for (ULONG got = 0; SUCCEEDED(content_->Read(chunk, sizeof chunk, &got)) && got > 0;) body.append(chunk, got);
    }
    std::string hex;
    // unsigned char matters: a plain char of 0xff could be negative and would print as more than
    // two digits.
    for (unsigned char c : body) {
      // Two hex digits and the terminating zero. The byte 10 becomes "0a", so body_hex is always
      // twice as long as bytes.
      char two[3];
      std::snprintf(two, sizeof two, "%02x", c);
      hex += two;
    }
    return line.add("bytes", std::to_string(body.size())).add("body_hex", hex);
  }

  HRESULT STDMETHODCALLTYPE get_Content(IStream** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    if (content_) content_->AddRef();
    *value = content_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override STANDIN_UNSUPPORTED(put_Content) HRESULT STDMETHODCALLTYPE
      get_Headers(ICoreWebView2HttpResponseHeaders**) override
      STANDIN_UNSUPPORTED(get_Headers) HRESULT STDMETHODCALLTYPE get_StatusCode(int* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int) override STANDIN_UNSUPPORTED(put_StatusCode) HRESULT STDMETHODCALLTYPE
      get_ReasonPhrase(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(reason_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override STANDIN_UNSUPPORTED(put_ReasonPhrase)

      private : bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2WebResourceResponse;
  }
  IStream* content_;
  int status_;
  std::wstring reason_, headers_;
};

// Takes over the reference to request, and holds at most one response, the last one the host put.
class ResourceRequestedArgs final : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  ResourceRequestedArgs(Request* request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
      : ComObject("web-resource-requested-args"), request_(request), context_(context) {}
  ~ResourceRequestedArgs() override {
    request_->Release();
    if (response_) response_->Release();
  }
  // A borrowed pointer, valid while the arguments live and no other response is put; null when the
  // host gave none.
  const Response* response() const { return response_; }

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    request_->AddRef();
    *value = request_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    // No response yet is a success with null, not an error.
    if (response_) response_->AddRef();
    *value = response_;
    return S_OK;
  }
  // Only the stand-in's own responses can be read back.
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // Taking the new reference first makes it harmless to put the same response twice. Null
    // withdraws the earlier response.
    if (value) value->AddRef();
    if (response_) response_->Release();
    response_ = static_cast<Response*>(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override
      STANDIN_UNSUPPORTED(GetDeferral) HRESULT STDMETHODCALLTYPE
      get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = context_;
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2WebResourceRequestedEventArgs; }
  Request* request_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  Response* response_ = nullptr;
};

// The runtime's filter match: '*' stands for any run of characters, letters
// compare without case.
bool wildcard_match(const wchar_t* pattern, const wchar_t* text) {
  // The whole text has to match, not just its start: a finished pattern accepts only a finished
  // text.
  if (*pattern == L'\0') return *text == L'\0';
  // A star first tries to stand for nothing, then swallows one character and stays. For "A*"
  // against "ab", the star meets "b": the rest of the pattern is empty and fails, so it takes the
  // "b" and then matches the empty end.
  if (*pattern == L'*') return wildcard_match(pattern + 1, text) || (*text && wildcard_match(pattern, text + 1));
  return *text && std::towlower(*pattern) == std::towlower(*text) && wildcard_match(pattern + 1, text + 1);
}

int g_download_numbers = 0;  // per process, UI thread only

}  // namespace

// Gives up the hold that begin_download took on each operation; one the host still references
// lives on.
RequestEvents::~RequestEvents() {
  for (auto& [number, operation] : downloads_) operation->release_from_queued_work();
}

void RequestEvents::add_filter(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  filters_.emplace_back(uri, context);
}

void RequestEvents::remove_filter(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  // Drops every entry equal to the pair, so a filter added twice is gone after one call. The
  // address must be the same text here, case included, unlike in matching.
  std::erase(filters_, std::make_pair(uri, context));
}

bool RequestEvents::filtered(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const {
  // One fitting filter is enough, and with no filters nothing passes. Both parts have to fit: the
  // context, unless the filter wants all of them, and the address.
  for (const auto& [pattern, wanted] : filters_)
    if ((wanted == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || wanted == context) &&
        wildcard_match(pattern.c_str(), uri.c_str()))
      return true;
  return false;
}

// Finds the download a control line names. A line without the field looks for 0, which is never
// given out because numbers start at 1, so it is reported as unknown-download like any stale
// number.
DownloadOperation* RequestEvents::operation(const Line& line) {
  auto it = downloads_.find(std::atoi(line.get("download", "0").c_str()));
  if (it != downloads_.end()) return it->second;
  report(Line{"unknown-download", {}}
             .add("view", std::to_string(host_.view_number()))
             .add("download", line.get("download")));
  return nullptr;
}

// Returns whether the keyword belongs here, not whether it worked: a line for an unknown download
// still counts as taken.
bool RequestEvents::control(const Line& line) {
  if (line.keyword == "download") {
    // No callback: the test learns the host's decision from the report alone.
    begin_download(to_utf16(line.get("uri")), to_utf16(line.get("path")), nullptr);
  } else if (line.keyword == "download-progress") {
    if (DownloadOperation* op = operation(line))
      op->progress(std::strtoll(line.get("bytes", "0").c_str(), nullptr, 10),
                   std::strtoll(line.get("total", "0").c_str(), nullptr, 10));
  } else if (line.keyword == "download-state") {
    // The final true makes a completed download write its own file, as no browser stands behind
    // one started by a control line.
    if (DownloadOperation* op = operation(line))
      op->change_state(static_cast<COREWEBVIEW2_DOWNLOAD_STATE>(std::atoi(line.get("state", "2").c_str())),
                       static_cast<COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON>(std::atoi(line.get("reason", "0").c_str())),
                       true);
  } else if (line.keyword == "resource-request") {
    resource_request(line);
  } else {
    // Left for the caller to handle; nothing is reported.
    return false;
  }
  return true;
}

// DownloadStarting; reports download-starting (number, handled, cancel, path)
// once the host has decided, after its deferral when it took one
// (download-deferred meanwhile).
int RequestEvents::begin_download(const std::wstring& uri, const std::wstring& path, Decided decided) {
  const int number = ++g_download_numbers;
  auto* operation = new DownloadOperation(number, host_.view_number(), uri, path);
  // Taken before the creating reference is released, so that the operation survives and belongs to
  // downloads_ from here on.
  operation->hold_for_queued_work();
  operation->Release();
  // The entry stays for the life of this object, even when the host cancels, so later lines can
  // still address the download.
  downloads_[number] = operation;
  auto* args = new DownloadStartingArgs(operation);
  const Line outcome = Line{"download-starting", {}}
                           .add("view", std::to_string(host_.view_number()))
                           .add("download", std::to_string(number));
  // args is captured without a reference. The callback is stored inside args itself, and a counted
  // one would keep the object alive for good.
  args->set_completed([args, outcome, decided = std::move(decided)] {
    report(args->outcome(outcome));
    if (decided) decided(args->cancelled() != FALSE, args->result_path());
  });
  // Each handler comes with a reference to give back after its call, and the next one sees what
  // the one before decided.
  for (IUnknown* handler : host_.handlers_of("DownloadStarting")) {
    static_cast<ICoreWebView2DownloadStartingEventHandler*>(handler)->Invoke(host_.as_sender(), args);
    handler->Release();
  }
  // Exactly one of the two branches runs: with a deferral the decision is reported by Complete,
  // otherwise decide() reports it now.
  if (args->deferred())
    report(Line{"download-deferred", {}}
               .add("view", std::to_string(host_.view_number()))
               .add("download", std::to_string(number)));
  else
    args->decide();
  // Destroys the arguments unless the host or a deferral still holds them.
  args->Release();
  return number;
}

// Unlike control lines, a number that is not known is passed over silently here.
void RequestEvents::download_progress(int number, INT64 bytes, INT64 total) {
  auto it = downloads_.find(number);
  if (it != downloads_.end()) it->second->progress(bytes, total);
}

// write tells who provides the file: true has the operation fill it, false only checks that it is
// at the result path.
void RequestEvents::download_state(int number, COREWEBVIEW2_DOWNLOAD_STATE state,
                                   COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason, bool write) {
  auto it = downloads_.find(number);
  if (it != downloads_.end()) it->second->change_state(state, reason, write);
}

// resource-request uri= [range=] [context=]: WebResourceRequested when a
// filter takes the address; reports resource-response with what the host put.
void RequestEvents::resource_request(const Line& line) {
  const std::wstring uri = to_utf16(line.get("uri"));
  const auto context = static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(std::atoi(line.get("context", "1").c_str()));
  Line result =
      Line{"resource-response", {}}.add("view", std::to_string(host_.view_number())).add("uri", line.get("uri"));
  // A request no filter takes does not reach the handlers, and its report has filtered 0 and no
  // answered field.
  if (!filtered(uri, context)) {
    report(result.add("filtered", "0"));
    return;
  }
  std::vector<std::pair<std::wstring, std::wstring>> headers;
  // Range is the only header a request can carry; without the field the header list is empty.
  if (line.has("range")) headers.emplace_back(L"Range", to_utf16(line.get("range")));
  // Each new object passes its creating reference inwards: the request owns the headers and the
  // arguments own the request, so one Release of args below frees the chain unless the host kept a
  // part.
  auto* args = new ResourceRequestedArgs(new Request(uri, new RequestHeaders(std::move(headers))), context);
  for (IUnknown* handler : host_.handlers_of("WebResourceRequested")) {
    static_cast<ICoreWebView2WebResourceRequestedEventHandler*>(handler)->Invoke(host_.as_sender(), args);
    handler->Release();
  }
  result.add("filtered", "1");
  // Read only after the last handler, since a later one may replace an earlier response.
  if (const Response* response = args->response())
    report(response->describe(result.add("answered", "1")));
  else
    report(result.add("answered", "0"));
  // Comes after describe(), because the response belongs to the arguments.
  args->Release();
}

// On success the caller owns the one reference to the new response. A null reason or headers
// becomes an empty text, a null content means no body, and status is taken as given, without a
// check.
HRESULT create_web_resource_response(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                     ICoreWebView2WebResourceResponse** response) {
  if (!response) return E_POINTER;
  *response = new Response(content, status, reason ? reason : L"", headers ? headers : L"");
  return S_OK;
}

}  // namespace mirelo::standin
