// Downloads through the real launcher: the stand-in runtime raises
// DownloadStarting on the main web view and drives each download's bytes and
// state; the backend hears every step as a DOWNLOAD line.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/wine/main_window_launcher.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"
#include "testsupport/webview2/whole_files.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;
using standin::Line;

// Asks the shell for the user's Downloads folder and returns it as a narrow string. A failed
// lookup gives an empty string, which start() turns into a test failure.
std::string downloads_folder() {
  PWSTR known = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &known)) && known) folder = narrow(known);
  // The shell hands over memory the caller must free, also when the call failed; freeing a null
  // pointer does nothing.
  CoTaskMemFree(known);
  return folder;
}

// Counts a folder as existing too, and takes a failed attribute query as absence, whatever the
// reason.
bool exists(const std::string& path) { return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Doubles backslashes and nothing else, which is enough for the Windows paths used here: C:\a
// becomes C:\\a, as it stands inside a JSON string.
std::string quoted(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

// Fixture that drives one launcher from both ends: browser events go in through launcher.control,
// and the resulting DOWNLOAD lines are read from launcher.peer. Paths handed out by in_downloads()
// are remembered and deleted after the test.
class Downloads : public ::testing::Test {
 protected:
  // A name no other run uses, so the user's Downloads folder only ever holds
  // what this test made (and removes).
  Downloads() : stem_("mirelo-dl-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64())) {}

  // Must come before in_downloads(), since it fills folder_. The environment is a flat list of
  // names and values in turn. Returning only after the DownloadStarting handler is reported keeps
  // a test from raising a download nobody listens to.
  void start(std::vector<std::string> env = {}) {
    folder_ = downloads_folder();
    ASSERT_FALSE(folder_.empty());
    ASSERT_TRUE(launcher.launch(std::move(env))) << launcher.peer.error();
    ASSERT_TRUE(launcher.peer.expect_line("SYS theme ")) << launcher.peer.describe_lines();
    ASSERT_TRUE(launcher.control.wait_for("handler-added", {{"view", "1"}, {"event", "DownloadStarting"}}))
        << launcher.control.describe();
  }
  // Ends the launcher before deleting, so that it is no longer working on the files. Paths that
  // were handed out but never written simply fail to delete, and that result is ignored.
  void TearDown() override {
    if (launcher.peer.ready()) launcher.quit_and_check();
    for (const std::string& path : made_) DeleteFileW(widen(path).c_str());
  }

  // Registers the path for removal as well as building it, so a test calls it even for a file it
  // expects not to appear.
  std::string in_downloads(const std::string& name) {
    made_.push_back(folder_ + "\\" + name);
    return made_.back();
  }
  bool raise(Line line) { return launcher.control.send(line); }
  // The proposed path lies in C:\browser, outside Downloads, so an expected path under Downloads
  // shows that the launcher replaced the browser's choice.
  bool download(const std::string& name) {
    return raise(Line{"download", {{"uri", "https://a.test/get/" + name}, {"path", "C:\\browser\\" + name}}});
  }
  std::string next_download_line() {
    const auto line = launcher.peer.expect_line("DOWNLOAD ");
    EXPECT_TRUE(line) << line.error << launcher.peer.describe_lines();
    return line.line;
  }
  // Builds the whole expected line, so field order and spacing count. An empty path becomes null.
  // The rest is raw JSON that starts with the state's value and may add fields:
  // "progress","bytes":10,"total":-1 ends up as "state":"progress","bytes":10,"total":-1 before
  // the closing brace.
  std::string line(int id, const std::string& name, const std::string& filename, const std::string& path,
                   const std::string& rest) {
    std::string out = "DOWNLOAD {\"id\":" + std::to_string(id);
    out += ",\"url\":\"https://a.test/get/" + name + "\"";
    out += ",\"filename\":\"" + filename + "\"";
    out += ",\"path\":";
    if (path.empty()) {
      out += "null";
    } else {
      out += '"';
      out += quoted(path);
      out += '"';
    }
    out += ",\"state\":" + rest + "}";
    return out;
  }

  std::string stem_, folder_;
  std::vector<std::string> made_;
  MainWindowLauncher launcher;
};

TEST_F(Downloads, AutomaticSavesIntoDownloadsUnderNamesThatOverwriteNothingAndReportsEveryStep) {
  start();
  const std::string name = stem_ + "-report.pdf";
  // Occupies the plain name on disk, which forces the first download to a numbered one. Numbering
  // starts at 2 and goes before the extension.
  ASSERT_TRUE(standin::write_whole_file(widen(in_downloads(name)), "already here"));
  const std::string second = in_downloads(stem_ + "-report (2).pdf"), third = in_downloads(stem_ + "-report (3).pdf");

  ASSERT_TRUE(download(name));
  EXPECT_EQ(next_download_line(), line(1, name, stem_ + "-report (2).pdf", second, "\"started\""));
  // The browser's side of the same decision: the event was marked handled, not cancelled, and
  // given the path that the DOWNLOAD line announced.
  EXPECT_TRUE(launcher.control.wait_for("download-starting",
                                        {{"download", "1"}, {"handled", "1"}, {"cancel", "0"}, {"path", second}}))
      << launcher.control.describe();
  // The same name again while the first is still coming: a name of its own.
  ASSERT_TRUE(download(name));
  EXPECT_EQ(next_download_line(), line(2, name, stem_ + "-report (3).pdf", third, "\"started\""));

  // An unknown total is -1; a second change within 250 ms is not reported.
  // The UI thread is held while both are raised, so that they run back to
  // back however loaded the machine is.
  ASSERT_TRUE(launcher.hold_ui_thread()) << launcher.control.describe();
  ASSERT_TRUE(raise(Line{"download-progress", {{"download", "1"}, {"bytes", "10"}, {"total", "0"}}}));
  ASSERT_TRUE(raise(Line{"download-progress", {{"download", "1"}, {"bytes", "20"}, {"total", "0"}}}));
  ASSERT_TRUE(launcher.release_ui_thread());
  ASSERT_TRUE(raise(Line{"download-state", {{"download", "1"}, {"state", "2"}}}));
  EXPECT_EQ(next_download_line(),
            line(1, name, stem_ + "-report (2).pdf", second, "\"progress\",\"bytes\":10,\"total\":-1"));
  // That this line follows the 10-byte progress directly shows the 20-byte change was dropped,
  // while the end of a download is reported without waiting for the interval.
  EXPECT_EQ(next_download_line(), line(1, name, stem_ + "-report (2).pdf", second, "\"done\""));
  EXPECT_TRUE(launcher.control.wait_for("download-state", {{"download", "1"}, {"written", "1"}, {"path", second}}));
  EXPECT_TRUE(exists(second));

  ASSERT_TRUE(raise(Line{"download-progress", {{"download", "2"}, {"bytes", "5"}, {"total", "900"}}}));
  EXPECT_EQ(next_download_line(),
            line(2, name, stem_ + "-report (3).pdf", third, "\"progress\",\"bytes\":5,\"total\":900"));
  ASSERT_TRUE(raise(Line{"download-state", {{"download", "2"}, {"state", "1"}, {"reason", "12"}}}));
  // State 1 covers both failure and cancel; the reason decides. Here 12 gives "failed" with the
  // number in the text, while 26 below gives "cancelled".
  EXPECT_EQ(next_download_line(),
            line(2, name, stem_ + "-report (3).pdf", third, "\"failed\",\"error\":\"download interrupted (12)\""));

  // A name given back when its download ended is free again; a user cancel
  // carries no path.
  ASSERT_TRUE(download(stem_ + "-notes"));
  const std::string notes = in_downloads(stem_ + "-notes");
  EXPECT_EQ(next_download_line(), line(3, stem_ + "-notes", stem_ + "-notes", notes, "\"started\""));
  ASSERT_TRUE(raise(Line{"download-state", {{"download", "3"}, {"state", "1"}, {"reason", "26"}}}));
  EXPECT_EQ(next_download_line(), line(3, stem_ + "-notes", stem_ + "-notes", "", "\"cancelled\""));
  ASSERT_TRUE(download(name));
  // The plain name and (2) exist on disk, but download 2 failed and gave (3) back, so (3) is
  // chosen again. The id still moves on to 4.
  EXPECT_EQ(next_download_line(), line(4, name, stem_ + "-report (3).pdf", third, "\"started\""));
}

TEST_F(Downloads, DenyCancelsBeforeAnythingIsWritten) {
  start({"MIRELO_DOWNLOADS", "deny"});
  const std::string name = stem_ + ".zip";
  ASSERT_TRUE(download(name));
  // The first line for a denied download is already its last state; no "started" comes before it.
  EXPECT_EQ(next_download_line(), line(1, name, name, "", "\"denied\""));
  EXPECT_TRUE(launcher.control.wait_for("download-starting", {{"download", "1"}, {"handled", "1"}, {"cancel", "1"}}))
      << launcher.control.describe();
  EXPECT_FALSE(exists(in_downloads(name)));
}

TEST_F(Downloads, AskHoldsTheDownloadUntilTheSaveDialogIsCancelled) {
  // MIRELO_TEST_AUTODLG answers the save dialog, so the test needs no user.
  start({"MIRELO_DOWNLOADS", "ask", "MIRELO_TEST_AUTODLG", "cancel"});
  const std::string name = stem_ + ".bin";
  ASSERT_TRUE(download(name));
  ASSERT_TRUE(launcher.control.wait_for("download-deferred", {{"download", "1"}})) << launcher.control.describe();
  EXPECT_EQ(next_download_line(), line(1, name, name, "", "\"cancelled\""));
  // The deferral is completed after the cancel, so the browser sees it.
  EXPECT_TRUE(launcher.control.wait_for("download-starting", {{"download", "1"}, {"handled", "1"}, {"cancel", "1"}}))
      << launcher.control.describe();
}

TEST_F(Downloads, AskSavesWhereTheDialogSays) {
  start({"MIRELO_DOWNLOADS", "ask", "MIRELO_TEST_AUTODLG", "ok"});
  const std::string name = stem_ + "-chosen.txt";
  const std::string path = in_downloads(name);
  ASSERT_TRUE(download(name));
  // Accepting the dialog unchanged gives the plain name in Downloads, the same path automatic
  // saving would pick.
  EXPECT_EQ(next_download_line(), line(1, name, name, path, "\"started\""));
  EXPECT_TRUE(launcher.control.wait_for("download-starting", {{"download", "1"}, {"cancel", "0"}, {"path", path}}))
      << launcher.control.describe();
}

TEST_F(Downloads, AnyOtherPolicyWordSavesAutomatically) {
  // The word is neither "deny" nor "ask", so the outcome must match a run without the variable.
  start({"MIRELO_DOWNLOADS", "download"});
  const std::string name = stem_ + ".txt";
  const std::string path = in_downloads(name);
  ASSERT_TRUE(download(name));
  EXPECT_EQ(next_download_line(), line(1, name, name, path, "\"started\""));
}

}  // namespace
}  // namespace mirelo
