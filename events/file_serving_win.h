#pragma once
// Files on network shares (file://server/share/...) answered by the launcher
// itself, with byte ranges so that media elements can seek. Local file URLs
// (file:///...) are left to the browser.

struct ICoreWebView2;

namespace mirelo {

// Adds the file://* request filter and its handler to a web view (main or
// secondary). UI thread only.
void install_file_serving(ICoreWebView2* webview);

}  // namespace mirelo
