// CLIPWRITE, CLIPWATCH and the clipboard snapshot through the real launcher
// (without a main window): what it places is read back here with the
// clipboard functions, and what this test places is what it must report.
// Wine's clipboard is the display's: these tests must not run beside others
// that use it.
#include <gtest/gtest.h>
#include <windows.h>
// After <windows.h>, whose declarations they need.
#include <shellapi.h>
#include <wincrypt.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/dialog_driver.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo::testsupport {
namespace {

// 2 x 2: red, green / blue, white, all opaque.
constexpr char kPngBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEklEQVR4nGP4z8DwHwyBNBgAAEnICff5q7YNAAAAAElFTkSuQmCC";

// Builds the exact CF_DIB bytes wanted for the test image: a 40-byte BITMAPINFOHEADER, then 2 x 2
// pixels of 4 bytes, 56 in all. The fields are little-endian and their values fit in one byte, so
// setting the low byte is enough. The bytes left at zero are compared too, so the compression,
// image size and resolution fields must be zero in what the launcher places.
std::vector<uint8_t> expected_dib() {
  std::vector<uint8_t> dib(40 + 16, 0);
  dib[0] = 40;
  dib[4] = 2;
  dib[8] = 2;
  dib[12] = 1;
  dib[14] = 32;
  // Each pixel is blue, green, red, alpha, so 255, 0, 0, 255 is opaque blue. The positive height
  // in the header means bottom row first, and a row of 8 bytes needs no padding to a multiple of
  // four.
  const uint8_t rows[16] = {255, 0, 0,   255, 255, 255, 255, 255,   // bottom row first: blue, white
                            0,   0, 255, 255, 0,   255, 0,   255};  // then red, green
  std::copy(rows, rows + 16, dib.begin() + 40);
  return dib;
}

// The first call has no buffer and only asks for the decoded size; the second fills a buffer of
// that size.
std::vector<uint8_t> decode(const char* base64) {
  DWORD size = 0;
  CryptStringToBinaryA(base64, 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr);
  std::vector<uint8_t> out(size);
  CryptStringToBinaryA(base64, 0, CRYPT_STRING_BASE64, out.data(), &size, nullptr, nullptr);
  return out;
}

// The clipboard, opened by this test for as long as it lives.
class OpenedClipboard {
 public:
  OpenedClipboard() {
    // Opening fails while another window has the clipboard open, which the launcher may for a
    // moment. 50 tries 20 ms apart give it about a second; after that open() stays false.
    for (int i = 0; i < 50 && !(open_ = OpenClipboard(nullptr)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The launcher cannot open the clipboard while this object has it, so tests end its scope before
  // they send the next command.
  ~OpenedClipboard() {
    if (open_) CloseClipboard();
  }
  bool open() const { return open_; }

  // Copies the data out, because the handle belongs to the clipboard and must be neither freed nor
  // used after closing. An absent format gives nullopt. GlobalSize may exceed the size that was
  // asked for, so at_most cuts the copy where the exact length matters.
  std::optional<std::vector<uint8_t>> bytes(UINT format, size_t at_most = SIZE_MAX) const {
    HANDLE data = GetClipboardData(format);
    if (data == nullptr) return std::nullopt;
    const void* p = GlobalLock(data);
    if (p == nullptr) return std::nullopt;
    const size_t size = std::min(GlobalSize(data), at_most);
    std::vector<uint8_t> out(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
    GlobalUnlock(data);
    return out;
  }
  std::optional<std::wstring> text() const {
    auto b = bytes(CF_UNICODETEXT);
    if (!b) return std::nullopt;
    std::wstring t(reinterpret_cast<const wchar_t*>(b->data()), b->size() / 2);
    // The block may be longer than the text, so everything from the first terminator on is
    // dropped.
    return t.substr(0, t.find(L'\0'));
  }

 private:
  bool open_ = false;
};

// Plays the other program. The block has room for the terminator: "theirs" takes (6 + 1) * 2 = 14
// bytes. Once SetClipboardData succeeds the system owns the block, so it is not freed here.
bool place_text(const std::wstring& text) {
  OpenedClipboard clip;
  if (!clip.open() || !EmptyClipboard()) return false;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * 2);
  GlobalUnlock(block);
  return SetClipboardData(CF_UNICODETEXT, block) != nullptr;
}

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    peer.set_env("MIRELO_NO_MAIN_WINDOW", "1");
    ASSERT_TRUE(peer.launch({"page.html", "{pipe}"})) << peer.error() << peer.stderr_text();
  }
  void TearDown() override {
    ASSERT_TRUE(peer.send("QUIT"));
    ExitResult exited = peer.wait_exit();
    ASSERT_TRUE(exited) << exited.error;
    EXPECT_EQ(exited.code, 0u) << peer.stderr_text();
  }

  // Commands run in order on the UI thread: once this query is answered,
  // everything sent before it has been carried out.
  std::string query(const std::string& key) {
    // Each query has a fresh id (c1, c2, ...), so an answer cannot be taken for that of another
    // query. "GOT c1 " is 5 + 2 characters long, and what follows it is the value returned; a
    // failed wait records a failure and returns an empty string.
    std::string id = std::to_string(++queries_);
    id.insert(0, 1, 'c');
    EXPECT_TRUE(peer.send("GET " + id + " " + key));
    LineResult got = peer.expect_line("GOT " + id + " ");
    EXPECT_TRUE(got) << got.error;
    return got.ok ? got.line.substr(5 + id.size()) : std::string();
  }
  // Fields are separated by tabs: text, HTML, image, fallback text, then file paths. The query
  // makes this return only after the write has been carried out, so a test may open the clipboard
  // at once.
  void write(const std::string& fields) {
    ASSERT_TRUE(peer.send("CLIPWRITE " + fields));
    query("clipboard:count");
  }

  BackendPeer peer;
  int queries_ = 0;
};

TEST_F(Clipboard, TextAndHtmlArePlacedAndReportedBack) {
  // The doubled backslash sends an escaped tab inside the text field; the plain \t after it ends
  // the field.
  write("a\\tb\t<b>x</b>");
  {
    OpenedClipboard clip;
    ASSERT_TRUE(clip.open());
    EXPECT_EQ(clip.text(), L"a\tb");
    const auto html = clip.bytes(RegisterClipboardFormatW(L"HTML Format"));
    ASSERT_TRUE(html);
    const std::string block(html->begin(), html->end());
    // The offsets count bytes from the start of the block: the header is 105 long, 32 bytes of
    // opening markup lead to 137, the 8 bytes of the fragment to 145, and 32 closing bytes to 177.
    // Changing the header or the markup moves them all.
    EXPECT_EQ(block.substr(0, block.find('\0') + 1),
              "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000177\r\nStartFragment:0000000137\r\n"
              "EndFragment:0000000145\r\n<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>" +
                  std::string(1, '\0'));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
  }
  // Reading leaves the sequence number alone, so the launcher must report this same number as its
  // changeCount.
  const std::string n = std::to_string(GetClipboardSequenceNumber());
  EXPECT_EQ(query("clipboard"), R"({"kind":"text","changeCount":)" + n +
                                    R"(,"text":"a\tb","html":"<b>x</b>","paths":[],"image":null,"imageSize":null,)"
                                    R"("color":null,"concealed":false,"sourceApp":null,"sourceURL":null})");
  EXPECT_EQ(query("clipboard:count"), R"({"changeCount":)" + n + "}");

  // The fallback stands in for an empty text; all fields empty clear the clipboard.
  write("\t\t\tplain");
  {
    OpenedClipboard clip;
    EXPECT_EQ(clip.text(), L"plain");
    EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormatW(L"HTML Format")));
  }
  write("");
  EXPECT_EQ(query("clipboard").substr(0, 16), R"({"kind":"empty",)");
}

TEST_F(Clipboard, OneImageGivenThreeWaysGivesTheSameDib) {
  standin_test::ScratchFolder folder;
  const std::wstring png = folder.path() + L"dot.png";
  const std::vector<uint8_t> bytes = decode(kPngBase64);
  HANDLE f = CreateFileW(png.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
  std::string png_field = json_string_of(png);  // a wire field escapes its backslashes too
  // Strips the quotes of the JSON string; the wire field has none.
  png_field = png_field.substr(1, png_field.size() - 2);

  for (const std::string& image :
       {png_field, std::string("data:image/png;base64,") + kPngBase64, std::string(kPngBase64)}) {
    SCOPED_TRACE(image.substr(0, 30));
    write("\t\t" + image);
    OpenedClipboard clip;
    ASSERT_TRUE(clip.open());
    // 56 is the header plus the pixels; any padding after them is ignored.
    EXPECT_EQ(clip.bytes(CF_DIB, 56), expected_dib());
  }
  write("\t\tnot base64 at all!\tstill text");  // a bad image leaves the other formats alone
  {
    OpenedClipboard clip;
    EXPECT_EQ(clip.text(), L"still text");
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  }
}

TEST_F(Clipboard, AnImageSnapshotIsOnePngFileReusedWhileTheClipboardStays) {
  write(std::string("\t\t") + kPngBase64);
  const std::string first = query("clipboard");
  // Skips only if the system offers no bitmap either. With CF_BITMAP there, a snapshot without an
  // image goes on and fails below.
  if (first.find(R"("kind":"image")") == std::string::npos && !IsClipboardFormatAvailable(CF_BITMAP))
    GTEST_SKIP() << "Wine offers no CF_BITMAP for a CF_DIB here";
  const size_t at = first.find(R"("image":")");
  ASSERT_NE(at, std::string::npos) << first;
  // The searched key with its opening quote is 9 characters long, so the path begins at + 9 and
  // runs to the next quote. A null image has no such quote and is not found.
  const std::string path = first.substr(at + 9, first.find('"', at + 9) - at - 9);
  EXPECT_NE(path.find("mirelo-clip-" + std::to_string(peer.process_id()) + "-" +
                      std::to_string(GetClipboardSequenceNumber()) + ".png"),
            std::string::npos)
      << path;
  EXPECT_NE(first.find(R"("imageSize":{"width":2,"height":2})"), std::string::npos) << first;
  std::wstring wide_path;
  // Undoes the JSON escaping of backslashes, keeping the second of each pair; enough for an ASCII
  // path.
  for (size_t i = 0; i < path.size(); ++i) wide_path.push_back(path[i] == '\\' ? path[++i] : path[i]);
  ASSERT_NE(GetFileAttributesW(wide_path.c_str()), INVALID_FILE_ATTRIBUTES);

  // Mark the file: an unchanged clipboard must not write it again.
  HANDLE f = CreateFileW(wide_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, "mark", 4, &written, nullptr);
  CloseHandle(f);
  EXPECT_EQ(query("clipboard"), first);
  WIN32_FILE_ATTRIBUTE_DATA info{};
  ASSERT_TRUE(GetFileAttributesExW(wide_path.c_str(), GetFileExInfoStandard, &info));
  // Still the 4 bytes of "mark", so the second query reused the file.
  EXPECT_EQ(info.nFileSizeLow, 4u);

  // A new image replaces the file.
  write(std::string("\t\tdata:,") + kPngBase64);
  const std::string second = query("clipboard");
  EXPECT_NE(second, first);
  EXPECT_NE(second.find(R"("kind":"image")"), std::string::npos) << second;
  EXPECT_EQ(GetFileAttributesW(wide_path.c_str()), INVALID_FILE_ATTRIBUTES) << "the old file stays";
}

TEST_F(Clipboard, FileListsKeepLongPathsAndOutrankText) {
  // 3 + 280 + 10 = 293 characters, beyond the 260 of MAX_PATH.
  const std::wstring long_path = L"C:\\" + std::wstring(280, L'd') + L"\\notes.txt";
  std::string long_field = json_string_of(long_path);
  long_field = long_field.substr(1, long_field.size() - 2);
  // The empty field between the two paths must be skipped: the list below holds 2 files, not 3.
  write("also text\t\t\t\tC:\\\\a b.txt\t\t" + long_field);
  {
    OpenedClipboard clip;
    ASSERT_TRUE(clip.open());
    HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
    ASSERT_NE(drop, nullptr);
    // Index 0xFFFFFFFF asks for the number of files instead of a name.
    ASSERT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    std::wstring name(400, L'\0');
    name.resize(DragQueryFileW(drop, 1, name.data(), 400));
    EXPECT_EQ(name, long_path);
  }
  const std::string snapshot = query("clipboard");
  EXPECT_EQ(snapshot.substr(0, 16), R"({"kind":"files",)") << snapshot;
  EXPECT_NE(snapshot.find(R"("text":"also text")"), std::string::npos) << snapshot;
  EXPECT_NE(snapshot.find(R"("paths":["C:\\a b.txt",)" + json_string_of(long_path) + "]"), std::string::npos)
      << snapshot;
  EXPECT_NE(snapshot.find(R"("image":null)"), std::string::npos) << snapshot;
}

TEST_F(Clipboard, AWriteWaitsForAClipboardAnotherProgramHoldsForAMoment) {
  {
    OpenedClipboard clip;
    ASSERT_TRUE(clip.open());
    // Sent without write(), whose query would wait for an answer while this test itself still
    // holds the clipboard.
    ASSERT_TRUE(peer.send("CLIPWRITE held"));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));  // the holder's moment
  }
  query("clipboard:count");
  OpenedClipboard clip;
  EXPECT_EQ(clip.text(), L"held");
}

TEST_F(Clipboard, TheWatchReportsOwnWritesAndOthersAndNothingElse) {
  // Placed before the watch starts, so it must not be reported as a change.
  ASSERT_TRUE(place_text(L"before the watch"));
  ASSERT_TRUE(peer.send("CLIPWATCH 50"));
  query("clipboard:count");
  LineResult quiet = peer.expect_no_line("CLIPCHANGE", Duration(400));
  EXPECT_TRUE(quiet) << "a change reported with no change: " << quiet.line;

  write("ours");
  LineResult own = peer.expect_line("CLIPCHANGE ");
  ASSERT_TRUE(own) << own.error;
  // The last field is 1 for the launcher's own write and 0 for a change by another program.
  EXPECT_EQ(own.line, "CLIPCHANGE " + std::to_string(GetClipboardSequenceNumber()) + " 1");

  ASSERT_TRUE(place_text(L"theirs"));
  const std::string theirs = std::to_string(GetClipboardSequenceNumber());
  // Waits for this very number, so a report of an earlier one is not taken for it.
  LineResult other = peer.expect_line("CLIPCHANGE " + theirs + " ");
  ASSERT_TRUE(other) << other.error;
  EXPECT_EQ(other.line, "CLIPCHANGE " + theirs + " 0");

  ASSERT_TRUE(peer.send("CLIPWATCH 0"));
  query("clipboard:count");
  ASSERT_TRUE(place_text(L"unwatched"));
  // Looks only for the number of the last change, so a late report of an earlier one does not fail
  // the test.
  quiet = peer.expect_no_line("CLIPCHANGE " + std::to_string(GetClipboardSequenceNumber()), Duration(300));
  EXPECT_TRUE(quiet) << quiet.line;
}

}  // namespace
}  // namespace mirelo::testsupport
