// Share files through the real launcher: a folder of the Wine prefix mapped as
// the UNC share \\<host>\share, requests raised by the stand-in runtime on the
// main and a secondary web view, and the responses the launcher gave, byte
// for byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/wine/main_window_launcher.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"
#include "testsupport/webview2/whole_files.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using standin::Line;

// Goes through unsigned char because a plain char of 0x80 or more may be negative and would index
// before the table; the byte 0xfa gives "fa". The digits are lower case, as in the body_hex
// reports this is compared with.
std::string hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Wine maps \\host\share\... to dosdevices/unc/host/share/... of the prefix.
class UncShare {
 public:
  // Each early return leaves ready_ false, which the fixture turns into a skip instead of a
  // failure. The process id in the host name keeps test programs running at the same time out of
  // each other's folders.
  UncShare() : host_("mirelo-share-" + std::to_string(GetCurrentProcessId())) {
    wchar_t prefix[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
    // The call returns 0 for an unset variable and the needed size when the buffer is too short,
    // so in both cases prefix holds no usable path.
    if (n == 0 || n >= MAX_PATH) return;
    std::wstring unc = L"Z:" + std::wstring(prefix) + L"\\dosdevices\\unc\\";
    for (wchar_t& c : unc)
      if (c == L'/') c = L'\\';
    // The result is ignored because the unc folder may exist already; it is shared, so the
    // destructor leaves it in place.
    CreateDirectoryW(unc.c_str(), nullptr);
    host_folder_ = unc + widen(host_);
    folder_ = host_folder_ + L"\\share\\";
    if (!CreateDirectoryW(host_folder_.c_str(), nullptr) || !CreateDirectoryW(folder_.c_str(), nullptr)) return;
    // Asks through the UNC name rather than the Z: path just created, so ready_ means that the
    // mapping itself works.
    ready_ = GetFileAttributesW(widen("\\\\" + host_ + "\\share\\").c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // RemoveDirectoryW takes only empty folders, hence files first, then the share, then the host
  // folder around it.
  ~UncShare() {
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(folder_.c_str());
    RemoveDirectoryW(host_folder_.c_str());
  }
  bool ready() const { return ready_; }
  const std::string& host() const { return host_; }
  bool add(const std::string& name, const std::string& bytes) {
    // Recorded before the write, so that a file left half written is deleted as well.
    files_.push_back(folder_ + widen(name));
    return standin::write_whole_file(files_.back(), bytes);
  }

 private:
  std::string host_;
  std::wstring host_folder_, folder_;
  std::vector<std::wstring> files_;
  bool ready_ = false;
};

class FileServing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!share.ready()) GTEST_SKIP() << "no UNC share mapping (Wine's dosdevices\\unc) in this prefix";
    // The pattern repeats every 251 bytes, not every 256, so a body shifted by a few bytes or by a
    // 256-byte block differs from the expected one. Byte 500, for instance, is 249.
    for (int i = 0; i < 1000; ++i) thousand += static_cast<char>(i % 251);
    ASSERT_TRUE(share.add("clip.bin", thousand));
    ASSERT_TRUE(share.add("a b.txt", "spaced"));
    ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
    ASSERT_TRUE(launcher.peer.expect_line("SYS theme ")) << launcher.peer.describe_lines();
    // The tests raise their requests right after SetUp, so the filter has to be in place by then.
    ASSERT_TRUE(
        launcher.control.wait_for("resource-filter-added", {{"view", "1"}, {"uri", "file://*"}, {"context", "0"}}))
        << launcher.control.describe();
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a skipped or failed SetUp too, when there may be no launcher
    // to quit.
    if (launcher.peer.ready()) launcher.quit_and_check();
  }

  // The stand-in's report of what the launcher answered: the next
  // resource-response after this request.
  std::optional<Line> request(const std::string& uri, const std::string& range = {}, const std::string& view = "1") {
    // Responses are matched by position, not by address, so requests have to be made one at a
    // time. With two responses already reported, the predicate below passes over those two and
    // accepts the third.
    size_t earlier = 0;
    for (const Line& line : launcher.control.reports()) earlier += line.keyword == "resource-response";
    Line line{"resource-request", {{"view", view}, {"uri", uri}}};
    // An empty range leaves the field out altogether, which makes a request without a range rather
    // than one with an empty range.
    if (!range.empty()) line.add("range", range);
    if (!launcher.control.send(line)) return std::nullopt;
    size_t seen = 0;
    return launcher.control.wait_for_if(
        [&](const Line& l) { return l.keyword == "resource-response" && ++seen > earlier; });
  }
  std::string url(const std::string& path) const { return "file://" + share.host() + "/share/" + path; }

  // Declared before launcher and therefore destroyed after it, so the files outlive the launcher
  // that serves them.
  UncShare share;
  std::string thousand;
  MainWindowLauncher launcher;
};

TEST_F(FileServing, ShareFilesAreAnsweredWholeOrByRangeWithExactlyTheAnnouncedBytes) {
  struct Case {
    const char* range;
    const char* status;
    const char* headers_after_length;  // Content-Length and what follows
    size_t start, length;
  };
  // Range ends are inclusive: bytes=10-5000 is cut to 10-999, which is 999 - 10 + 1 = 990 bytes. A
  // start past the end, as in bytes=5000-, gets the whole file with status 200 and no
  // Content-Range.
  const Case cases[] = {
      {"", "200", "1000", 0, 1000},
      {"bytes=100-", "206", "900\nContent-Range: bytes 100-999/1000", 100, 900},
      {"bytes=0-99", "206", "100\nContent-Range: bytes 0-99/1000", 0, 100},
      {"bytes=5000-", "200", "1000", 0, 1000},
      {"bytes=10-5000", "206", "990\nContent-Range: bytes 10-999/1000", 10, 990},
      {"bytes=500-500", "206", "1\nContent-Range: bytes 500-500/1000", 500, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const auto answer = request(url("clip.bin"), c.range);
    ASSERT_TRUE(answer) << launcher.control.describe();
    EXPECT_EQ(answer->get("answered"), "1");
    EXPECT_EQ(answer->get("status"), c.status);
    EXPECT_EQ(answer->get("reason"), std::string(c.status) == "200" ? "OK" : "Partial Content");
    EXPECT_EQ(answer->get("headers"), std::string("Access-Control-Allow-Origin: *\nAccept-Ranges: bytes\n"
                                                  "Content-Length: ") +
                                          c.headers_after_length);
    EXPECT_EQ(answer->get("bytes"), std::to_string(c.length));
    EXPECT_EQ(answer->get("body_hex"), hex_of(thousand.substr(c.start, c.length)));
  }
}

TEST_F(FileServing, AnEscapedSpaceReachesTheFileSystemAsASpace) {
  // The file on disk is named with a real space, so a path passed on with its %20 would not find
  // it.
  const auto answer = request(url("a%20b.txt"));
  ASSERT_TRUE(answer) << launcher.control.describe();
  EXPECT_EQ(answer->get("status"), "200");
  EXPECT_EQ(answer->get("body_hex"), hex_of("spaced"));
}

TEST_F(FileServing, LocalFilesMissingFilesAndFormsThatLeaveTheShareAreLeftToTheBrowser) {
  const std::string host = share.host();
  // The escapes stand for characters that change the path once decoded: %3F is a question mark,
  // %2e a dot, %5c a backslash and %00 a NUL. The last two forms aim at the existing clip.bin: a C
  // string would end at the NUL, and sub\..\clip.bin collapses to clip.bin.
  const std::string cases[] = {
      "file:///C:/x",
      "file:///C:/windows/win.ini",
      "file://./C:/windows/win.ini",
      "file://?/C:/windows/win.ini",
      "file://%3F/C:/windows/win.ini",
      "file://" + host + "/share/missing.bin",
      "file://" + host + "/share/../share/clip.bin",
      "file://" + host + "/share/%2e%2e/share/clip.bin",
      "file://" + host + "/share/clip.bin%00.txt",
      "file://" + host + "/share/sub%5c..%5cclip.bin",
  };
  for (const std::string& uri : cases) {
    const auto answer = request(uri);
    ASSERT_TRUE(answer) << uri << launcher.control.describe();
    // The file://* filter sees them all; the launcher answers none.
    EXPECT_EQ(answer->get("filtered"), "1") << uri;
    EXPECT_EQ(answer->get("answered"), "0") << uri;
  }
  EXPECT_EQ(request("https://a.test/x")->get("filtered"), "0");
}

TEST_F(FileServing, SecondaryWindowsServeShareFilesToo) {
  ASSERT_TRUE(launcher.peer.send("WINOPEN w1\thttps://a.test/side.html"));
  // The second window opens some time after the command is sent; its own filter report shows that
  // view 2 is there and can take requests.
  ASSERT_TRUE(
      launcher.control.wait_for("resource-filter-added", {{"view", "2"}, {"uri", "file://*"}, {"context", "0"}}))
      << launcher.control.describe();
  const auto answer = request(url("clip.bin"), "bytes=0-99", "2");
  ASSERT_TRUE(answer) << launcher.control.describe();
  EXPECT_EQ(answer->get("status"), "206");
  EXPECT_EQ(answer->get("body_hex"), hex_of(thousand.substr(0, 100)));
}

}  // namespace
}  // namespace mirelo
