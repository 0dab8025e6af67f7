#pragma once
// Downloads and web resource requests of one stand-in web view, driven by the
// test's control lines (the table in README.md): DownloadStarting with its
// deferral, download operations whose bytes and state the test sets, and
// WebResourceRequested for the request filters the host added, reporting the
// response the host gave.
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/webview2/standin_lines.h"
#include "webview/detail/backends/webview2_api_win.h"

namespace mirelo::standin {

// What the request events need of their web view.
class RequestHost {
 public:
  virtual int view_number() const = 0;
  virtual ICoreWebView2* as_sender() = 0;
  // One reference to each handler registered for event; the caller releases them.
  virtual std::vector<IUnknown*> handlers_of(const char* event) = 0;

 protected:
  ~RequestHost() = default;
};

class DownloadOperation;

// UI thread only.
class RequestEvents {
 public:
  explicit RequestEvents(RequestHost& host) : host_(host) {}
  ~RequestEvents();
  RequestEvents(const RequestEvents&) = delete;
  RequestEvents& operator=(const RequestEvents&) = delete;

  // True when the line was one of ours.
  bool control(const Line& line);
  // A download the page's browser began: DownloadStarting as for a download
  // line; `decided` runs once with the host's decision (cancel, result path),
  // after its deferral when it took one. Returns the download's number.
  using Decided = std::function<void(bool cancel, const std::wstring& path)>;
  int begin_download(const std::wstring& uri, const std::wstring& path, Decided decided);
  void download_progress(int number, INT64 bytes, INT64 total);
  // `write` leaves `bytes` bytes at the result path on completion (the
  // browser writes its own files).
  void download_state(int number, COREWEBVIEW2_DOWNLOAD_STATE state, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason,
                      bool write);
  void add_filter(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
  void remove_filter(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);

 private:
  void resource_request(const Line& line);
  DownloadOperation* operation(const Line& line);
  bool filtered(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const;

  RequestHost& host_;
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters_;
  std::map<int, DownloadOperation*> downloads_;  // by download number; one queued-work reference each
};

// The environment's CreateWebResourceResponse.
HRESULT create_web_resource_response(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                     ICoreWebView2WebResourceResponse** response);

}  // namespace mirelo::standin
