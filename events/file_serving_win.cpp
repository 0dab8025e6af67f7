/*
 * Answers a web view's requests for files on shares from the launcher's own process. For each
 * request, UncHandler turns the URL into a UNC path, reads the Range header and lets
 * build_response open the file and prepare status, headers and body. The environment then makes
 * the response object that is put into the event arguments. Wherever a step fails, no response is
 * put and the browser handles the request itself. The body is the file's own stream where
 * possible, and a copy in memory when the range stops before the end of the file.
 */
#include "events/file_serving_win.h"

#include <windows.h>

#include <shlwapi.h>

#include <new>
#include <string>

#include "events/file_serving.h"
#include "services/com_callback_win.h"
#include "services/com_ptr_win.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

// Takes over a string the runtime allocated: the caller must not use or free it afterwards.
std::string take_string(LPWSTR text) {
  if (!text) return {};
  std::string out = narrow(text);
  CoTaskMemFree(text);
  return out;
}

// Exactly `length` bytes from the stream's position, or false.
bool read_exactly(IStream* stream, BYTE* into, int64_t length) {
  while (length > 0) {
    // Read takes a 32-bit count, so a long range is read in pieces of at most 256 MiB.
    const ULONG chunk = length > 0x10000000 ? 0x10000000 : static_cast<ULONG>(length);
    ULONG got = 0;
    // A read may return fewer bytes than asked for, which the loop makes up; zero bytes means the
    // file ended before the range did.
    if (FAILED(stream->Read(into, chunk, &got)) || got == 0) return false;
    into += got;
    length -= got;
  }
  return true;
}

// A bounded range copied into memory: a stream of exactly the range's bytes.
bool copy_range(IStream* file, int64_t length, ComPtr<IStream>* body) {
  // CreateStreamOnHGlobal needs movable memory, hence the lock around the reading.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(length));
  if (!memory) return false;
  void* bytes = GlobalLock(memory);
  const bool read = bytes && read_exactly(file, static_cast<BYTE*>(bytes), length);
  if (bytes) GlobalUnlock(memory);
  // TRUE makes the stream the owner of the memory, so it is freed by hand only when no stream came
  // into being.
  if (!read || FAILED(CreateStreamOnHGlobal(memory, TRUE, body->out())) || !*body) {
    if (!*body) GlobalFree(memory);
    body->reset();
    return false;
  }
  // The allocation may be larger than asked for; the stream must not be.
  ULARGE_INTEGER size{};
  size.QuadPart = static_cast<ULONGLONG>(length);
  return SUCCEEDED((*body)->SetSize(size));
}

// Status, reason, headers and body of a share file; false leaves the request
// to the browser (a missing or unreadable file).
struct Response {
  ComPtr<IStream> body;
  int status = 200;
  const wchar_t* reason = L"OK";
  std::string headers;
};

// On false, out may already hold headers; serve then drops the whole Response.
bool build_response(const std::string& path, const std::string& range_header, Response* out) {
  const std::wstring wide = widen(path);
  WIN32_FILE_ATTRIBUTE_DATA facts{};
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &facts)) return false;
  // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
  const int64_t size = static_cast<int64_t>((static_cast<uint64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow);
  ComPtr<IStream> file;
  if (FAILED(SHCreateStreamOnFileEx(wide.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL, FALSE,
                                    nullptr, file.out())) ||
      !file)
    return false;
  const ByteRange range = parse_byte_range(range_header, size);
  out->headers = range_response_headers(range, size);
  if (!range.partial) {
    *out->body.out() = file.release();
    return true;
  }
  LARGE_INTEGER at{};
  at.QuadPart = range.start;
  if (FAILED(file->Seek(at, STREAM_SEEK_SET, nullptr))) return false;
  // A range that reaches the last byte, such as "bytes=500-" of 1000, needs no copy: the file
  // stream, already moved to the start, ends where the range does.
  if (range.end < size - 1) {
    // The announced length is all the body may carry: without the copy there is no answer.
    if (!copy_range(file.get(), range.length(), &out->body)) return false;
  } else {
    *out->body.out() = file.release();
  }
  out->status = 206;
  out->reason = L"Partial Content";
  return true;
}

// Counted on the UI thread, where the runtime raises and releases it.
class UncHandler final : public ComUnknown<ICoreWebView2WebResourceRequestedEventHandler, ULONG> {
 public:
  static UncHandler* create(ICoreWebView2Environment* environment) {
    return new (std::nothrow) UncHandler(environment);
  }
  HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) override {
    try {
      if (args) serve(args);
    } catch (...) {
    }
    return S_OK;
  }

 private:
  // The handler outlives install_file_serving and needs the environment at each later request, so
  // it holds its own reference until destroyed.
  explicit UncHandler(ICoreWebView2Environment* environment) : environment_(environment) {
    if (environment_) environment_->AddRef();
  }
  ~UncHandler() override {
    if (environment_) environment_->Release();
  }

  void serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.out())) || !request) return;
    LPWSTR uri = nullptr;
    const std::string url = SUCCEEDED(request->get_Uri(&uri)) ? take_string(uri) : std::string();
    const std::optional<std::string> path = share_path_for_url(url);
    if (!path) return;
    // Stays empty when the request has no Range header, which parse_byte_range takes as the whole
    // file with status 200.
    std::string range;
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    if (SUCCEEDED(request->get_Headers(headers.out())) && headers) {
      LPWSTR value = nullptr;
      if (SUCCEEDED(headers->GetHeader(L"Range", &value))) range = take_string(value);
    }
    Response response;
    if (!environment_ || !build_response(*path, range, &response)) return;
    ComPtr<ICoreWebView2WebResourceResponse> answer;
    if (SUCCEEDED(environment_->CreateWebResourceResponse(response.body.get(), response.status, response.reason,
                                                          widen(response.headers).c_str(), answer.out())) &&
        answer)
      args->put_Response(answer.get());
  }

  ICoreWebView2Environment* environment_;
};

}  // namespace

void install_file_serving(ICoreWebView2* webview) {
  if (!webview) return;
  // The environment, which alone can create responses, is reached through this newer interface;
  // without it nothing is registered.
  ComPtr<ICoreWebView2_2> webview2;
  if (FAILED(webview->QueryInterface(IID_ICoreWebView2_2, webview2.out_void())) || !webview2) return;
  ComPtr<ICoreWebView2Environment> environment;
  webview2->get_Environment(environment.out());
  UncHandler* handler = UncHandler::create(environment.get());
  if (!handler) return;
  // WebResourceRequested is raised only for URLs that match a filter, so the handler would stay
  // silent without this.
  webview->AddWebResourceRequestedFilter(L"file://*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  EventRegistrationToken token{};
  webview->add_WebResourceRequested(handler, &token);
  handler->Release();
}

}  // namespace mirelo
