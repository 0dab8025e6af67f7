/*
 * Passes the browser's download events to the web view of the page that started them, and carries
 * the host's decision back. The first page added starts one listener and points the browser at a
 * folder of this process, where files are saved under their guid. Each download is then tracked by
 * guid until it finishes or is cancelled. The host's decision and the browser's completion can
 * come in either order, and the later one triggers the move to the host's path. The state is
 * shared without locks, so everything has to run on the UI thread.
 */
#include "testsupport/webview2/browser_downloads.h"

#include <windows.h>

#include <cstdlib>
#include <map>

#include "testsupport/webview2/cdp_connection.h"
#include "testsupport/webview2/page_model.h"
#include "testsupport/webview2/request_events.h"
#include "testsupport/webview2/standin_runtime.h"
#include "testsupport/webview2/wine_paths.h"
#include "wire/json_quote.h"

namespace mirelo::standin {
namespace {

// `host` is a plain pointer, so `*alive` has to be checked before it is used, as events_of does.
struct Page {
  PageHost* host;
  std::shared_ptr<bool> alive;
};

struct Download {
  std::string target;
  int number = 0;
  bool decided = false, cancelled = false, completed = false;
  std::wstring result;
};

struct Downloads {
  std::map<std::string, Page> pages;        // by target id
  std::map<std::string, Download> by_guid;  // in flight
  std::wstring folder;                      // where the browser saves, as guid-named files
  bool watching = false;
};

Downloads& downloads() {
  static Downloads d;  // UI thread only
  return d;
}

// Null when the page was removed or its web view is gone. Callers then skip the report.
RequestEvents* events_of(const std::string& target) {
  auto it = downloads().pages.find(target);
  if (it == downloads().pages.end() || !*it->second.alive) return nullptr;
  return it->second.host->request_events();
}

void finish(const std::string& guid) {
  Downloads& d = downloads();
  auto it = d.by_guid.find(guid);
  if (it == d.by_guid.end()) return;
  // Copied because the erase below destroys the entry, which goes before the host is told.
  const Download download = it->second;
  d.by_guid.erase(it);
  // The source is the guid-named file, and the folder already ends in a backslash. COPY_ALLOWED
  // lets the host choose a path on another volume. The move comes before the COMPLETED report, so
  // a host reacting to it looks in the final place.
  MoveFileExW((d.folder + to_utf16(guid)).c_str(), download.result.c_str(),
              MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
  if (RequestEvents* events = events_of(download.target))
    events->download_state(download.number, COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED,
                           COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE, false);
}

void decided(CdpConnection& cdp, const std::string& guid, bool cancel, const std::wstring& path) {
  auto it = downloads().by_guid.find(guid);
  if (it == downloads().by_guid.end()) return;
  Download& download = it->second;
  download.decided = true;
  download.cancelled = cancel;
  download.result = path;
  if (cancel) {
    cdp.send("Browser.cancelDownload",
             "{\"guid\":" + json_quote(guid) + ",\"browserContextId\":" + json_quote(cdp.browser_context()) + "}", {},
             nullptr);
    // With the entry gone, the browser's own "canceled" event finds nothing and is not reported
    // again.
    downloads().by_guid.erase(it);
  } else if (download.completed) {
    // The browser finished first, and progress left the file waiting for this decision.
    finish(guid);
  }
}

void will_begin(CdpConnection& cdp, const Json& params) {
  const std::string target = params.string_at("frameId"), guid = params.string_at("guid");
  RequestEvents* events = events_of(target);
  if (!events) return;
  Downloads& d = downloads();
  d.by_guid[guid] = Download{target};
  // The path proposed to the host uses the suggested name, while the file on disk is named by guid
  // until finish moves it.
  const std::wstring path = d.folder + to_utf16(params.string_at("suggestedFilename"));
  // The decision may come inside begin_download: act on it once the number is known.
  const int number = events->begin_download(
      to_utf16(params.string_at("url")), path, [&cdp, guid](bool cancel, const std::wstring& result) {
        post_to_ui([&cdp, guid, cancel, result] { decided(cdp, guid, cancel, result); });
      });
  d.by_guid[guid].number = number;
}

void progress(const Json& params) {
  const std::string guid = params.string_at("guid");
  auto it = downloads().by_guid.find(guid);
  if (it == downloads().by_guid.end()) return;
  Download& download = it->second;
  RequestEvents* events = events_of(download.target);
  if (!events) return;
  // A missing count is passed on as 0.
  const Json* received = params.get("receivedBytes");
  const Json* total = params.get("totalBytes");
  events->download_progress(download.number, received ? std::atoll(received->text.c_str()) : 0,
                            total ? std::atoll(total->text.c_str()) : 0);
  const std::string state = params.string_at("state");
  if (state == "completed") {
    download.completed = true;
    if (download.decided) finish(guid);
  } else if (state == "canceled") {
    // Saved first, because `download` refers to the entry being erased.
    const int number = download.number;
    downloads().by_guid.erase(it);
    events->download_state(number, COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                           COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED, false);
  }
}

void watch(CdpConnection& cdp) {
  Downloads& d = downloads();
  if (d.watching) return;
  d.watching = true;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps the folders of processes running side by side apart.
  d.folder = std::wstring(temp) + L"mirelo-standin-downloads-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(d.folder.c_str(), nullptr);
  // A browser running on Linux needs the Unix form of the path. If there is none, the Windows path
  // is sent as it is.
  std::string linux_folder = wine_unix_path(d.folder);
  if (linux_folder.empty()) linux_folder = to_utf8(d.folder);
  // Listens before events are switched on below, so that none is missed.
  cdp.listen({}, [&cdp](const std::string& method, const Json& params) {
    if (method == "Browser.downloadWillBegin") will_begin(cdp, params);
    if (method == "Browser.downloadProgress") progress(params);
  });
  // "allowAndName" makes the browser name each file by its guid, which finish depends on.
  cdp.send("Browser.setDownloadBehavior",
           "{\"behavior\":\"allowAndName\",\"browserContextId\":" + json_quote(cdp.browser_context()) +
               ",\"downloadPath\":" + json_quote(linux_folder) + ",\"eventsEnabled\":true}",
           {}, [](const Json*, const std::string& error) {
             if (!error.empty()) report(Line{"browser-failed", {}}.add("error", "setDownloadBehavior: " + error));
           });
}

}  // namespace

void add_download_page(CdpConnection& cdp, const std::string& target, PageHost& host, std::shared_ptr<bool> alive) {
  watch(cdp);
  downloads().pages[target] = Page{&host, std::move(alive)};
}

// Downloads in flight keep their entries, but events_of now returns null for them, so later
// progress is ignored.
void remove_download_page(const std::string& target) { downloads().pages.erase(target); }

}  // namespace mirelo::standin
