#pragma once
// Downloads that pages in the real browser start, handed to their web view
// as DownloadStarting: the browser saves into a folder of the stand-in's
// (Browser.setDownloadBehavior), a download the host cancels is cancelled in
// the browser, and a completed one is moved to the result path the host set.
// UI thread only.
#include <memory>
#include <string>

namespace mirelo::standin {

class CdpConnection;
class PageHost;

// The pages' downloads in this browser context reach the web view of their
// page (its target id is its main frame's id) while it lives.
void add_download_page(CdpConnection& cdp, const std::string& target, PageHost& host, std::shared_ptr<bool> alive);
void remove_download_page(const std::string& target);

}  // namespace mirelo::standin
