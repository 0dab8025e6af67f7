// Secrets, capture, thumbnails, audio tap, user verification and speech
// through the real launcher without a main window: what Windows (and Wine)
// offers of each, and the failure paths where Wine has nothing.
#include <windows.h>

#include <objidl.h>
// gdiplus.h needs objidl.h first
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "services/gdiplus_win.h"
#include "testsupport/peer/backend_peer.h"
#include "wire/json_quote.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using testsupport::BackendPeer;
using testsupport::LineResult;
using namespace std::chrono_literals;

class MediaServices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.ready()) << peer_.error();
    peer_.set_env("MIRELO_NO_MAIN_WINDOW", "1");
    // With every diagnostic on, so that a secret reaching one would show.
    peer_.set_env("MIRELO_LAUNCHER_DEBUG", "1");
    ASSERT_TRUE(peer_.launch({"index.html", "{pipe}"})) << peer_.error();
    const LineResult first = peer_.expect_line("SYS theme");
    ASSERT_TRUE(first) << first.error;
  }
  void TearDown() override {
    if (peer_.send("QUIT")) (void)peer_.wait_exit();
  }
  // The JSON of the GOT line answering `id`.
  std::string answer(const std::string& id, testsupport::Duration deadline = testsupport::kLineDeadline) {
    const LineResult got = peer_.expect_line("GOT " + id + " ", deadline);
    EXPECT_TRUE(got) << got.error;
    return got ? got.line.substr(4 + id.size() + 1) : std::string();
  }
  // The "path" string of an answer (no escapes in temporary-folder paths but backslashes).
  static std::string path_of(const std::string& json) {
    const size_t start = json.find("\"path\":\"");
    if (start == std::string::npos) return {};
    const size_t end = json.find('"', start + 8);
    std::string quoted = json.substr(start + 8, end - start - 8), path;
    for (size_t i = 0; i < quoted.size(); ++i) {
      if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
      path += quoted[i];
    }
    return path;
  }

  BackendPeer peer_;
};

// Backslash-escaped as a wire field carries it.
std::string escape_field(const std::string& raw) {
  std::string out;
  for (char c : raw) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

TEST_F(MediaServices, SecretsRoundTripAtTheSizeLimit) {
  const std::string service = "mirelo-test-" + std::to_string(GetCurrentProcessId());
  std::string value = "line\nnext\ttab\\slash \xc3\xa9 ";
  value.append(2560 - value.size(), 'x');
  ASSERT_EQ(value.size(), 2560u);

  ASSERT_TRUE(peer_.send("SECRET s1 get\t" + service + "\tme"));
  EXPECT_EQ(answer("s1"), R"({"ok":true,"value":null})");
  ASSERT_TRUE(peer_.send("SECRET s2 set\t" + service + "\tme\t" + escape_field(value)));
  EXPECT_EQ(answer("s2"), R"({"ok":true})");
  ASSERT_TRUE(peer_.send("SECRET s3 get\t" + service + "\tme"));
  EXPECT_EQ(answer("s3"), "{\"ok\":true,\"value\":" + json_quote(value) + "}");

  // One byte over: refused, and the stored secret stays as it was.
  ASSERT_TRUE(peer_.send("SECRET s4 set\t" + service + "\tme\t" + escape_field(value + "y")));
  EXPECT_EQ(answer("s4"),
            R"x({"ok":false,"error":"secret too large: 2561 bytes (Windows Credential Manager allows 2560)"})x");
  ASSERT_TRUE(peer_.send("SECRET s5 get\t" + service + "\tme"));
  EXPECT_EQ(answer("s5"), "{\"ok\":true,\"value\":" + json_quote(value) + "}");

  ASSERT_TRUE(peer_.send("SECRET s6 del\t" + service + "\tme"));
  EXPECT_EQ(answer("s6"), R"({"ok":true})");
  ASSERT_TRUE(peer_.send("SECRET s7 del\t" + service + "\tme"));  // already gone
  EXPECT_EQ(answer("s7"), R"({"ok":true})");
  ASSERT_TRUE(peer_.send("SECRET s8 get\t" + service + "\tme"));
  EXPECT_EQ(answer("s8"), R"({"ok":true,"value":null})");
  ASSERT_TRUE(peer_.send("SECRET s9 list\t" + service + "\tme"));
  EXPECT_EQ(answer("s9"), R"({"ok":false,"error":"unknown op"})");
  // Nothing of the secret reaches standard error.
  ASSERT_TRUE(peer_.send("QUIT"));
  (void)peer_.wait_exit();
  EXPECT_EQ(peer_.stderr_text().find("next"), std::string::npos) << peer_.stderr_text();
  EXPECT_EQ(peer_.stderr_text().find("xxxxxxxx"), std::string::npos);
}

struct Pixel {
  unsigned width = 0, height = 0;
  Gdiplus::ARGB colour = 0;
};
// The size of a PNG file and the colour at (x, y); width 0 when it cannot be read.
Pixel read_png(const std::string& path, int x, int y) {
  Pixel out;
  if (!ensure_gdiplus()) return out;
  Gdiplus::GpBitmap* bitmap = nullptr;
  if (Gdiplus::DllExports::GdipCreateBitmapFromFile(widen(path).c_str(), &bitmap) != Gdiplus::Ok) return out;
  Gdiplus::DllExports::GdipGetImageWidth(bitmap, &out.width);
  Gdiplus::DllExports::GdipGetImageHeight(bitmap, &out.height);
  Gdiplus::DllExports::GdipBitmapGetPixel(bitmap, x, y, &out.colour);
  Gdiplus::DllExports::GdipDisposeImage(bitmap);
  return out;
}

LRESULT CALLBACK solid_window(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HBRUSH brush = CreateSolidBrush(RGB(220, 30, 40));
    FillRect(dc, &paint.rcPaint, brush);
    DeleteObject(brush);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

TEST_F(MediaServices, CaptureOfAPaintedWindowAndBadDisplays) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = solid_window;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"MireloCaptureProbe";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 10, 10, 200, 150, nullptr,
                                nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  UpdateWindow(window);
  // Let the X server show it: wait until the screen itself has the colour
  // (a loaded machine maps the window late).
  HDC screen = GetDC(nullptr);
  for (int i = 0; i < 250 && GetPixel(screen, 110, 80) != RGB(220, 30, 40); ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(20);
  }
  ReleaseDC(nullptr, screen);
  MONITORINFO info{sizeof(info)};
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);

  ASSERT_TRUE(peer_.send("CAPTURE c1"));
  const std::string json = answer("c1");
  const std::string path = path_of(json);
  ASSERT_FALSE(path.empty()) << json;
  const unsigned width = info.rcMonitor.right - info.rcMonitor.left;
  const unsigned height = info.rcMonitor.bottom - info.rcMonitor.top;
  EXPECT_NE(json.find(",\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}"),
            std::string::npos)
      << json;
  const Pixel inside = read_png(path, 110 - info.rcMonitor.left, 80 - info.rcMonitor.top);
  EXPECT_EQ(inside.width, width);
  EXPECT_EQ(inside.height, height);
  EXPECT_EQ(inside.colour & 0xFFFFFF, 0xDC1E28u) << std::hex << inside.colour;
  DestroyWindow(window);
  DeleteFileW(widen(path).c_str());

  const int monitors = GetSystemMetrics(SM_CMONITORS);
  for (const std::string& index : {std::to_string(monitors), std::string("-1")}) {
    ASSERT_TRUE(peer_.send("CAPTURE c2 " + index));
    EXPECT_EQ(answer("c2"), R"({"ok":false,"error":"no such display"})") << index;
  }
}

// Every capture gets a file of its own: none is taken over by a later one.
TEST_F(MediaServices, RapidCapturesGiveDistinctIntactFiles) {
  constexpr int kCaptures = 100;
  for (int i = 0; i < kCaptures; ++i) ASSERT_TRUE(peer_.send(std::string("CAPTURE r").append(std::to_string(i))));
  std::set<std::string> paths;
  for (int i = 0; i < kCaptures; ++i) {
    const std::string json = answer(std::string("r").append(std::to_string(i)), 60s);
    const std::string path = path_of(json);
    ASSERT_FALSE(path.empty()) << json;
    paths.insert(path);
  }
  EXPECT_EQ(paths.size(), static_cast<size_t>(kCaptures));
  for (const std::string& path : paths) {
    EXPECT_GT(read_png(path, 0, 0).width, 0u) << path;
    DeleteFileW(widen(path).c_str());
  }
}

TEST_F(MediaServices, ThumbnailOfAMissingFile) {
  ASSERT_TRUE(peer_.send("THUMB t1 C:\\\\no\\\\such\\\\file.txt\t64"));
  EXPECT_EQ(answer("t1"), R"({"ok":false,"error":"no thumbnail"})");
}

TEST_F(MediaServices, AudioTapWithoutAPlaybackDevice) {
  ASSERT_TRUE(peer_.send("AUDIOTAP a1 window"));
  EXPECT_EQ(answer("a1"), R"({"ok":false,"code":"unsupported","message":"unknown audioTap scope"})");
  ASSERT_TRUE(peer_.send("AUDIOTAP a2"));
  const std::string json = answer("a2");
  if (json.rfind(R"({"ok":true)", 0) == 0) GTEST_SKIP() << "this system has a playback device: " << json;
  EXPECT_EQ(json, R"({"ok":false,"code":"failed","message":"no default render device"})");
  // A stop with no tap, and a new tap after a failed one, both work; no data line ever comes.
  ASSERT_TRUE(peer_.send("AUDIOTAP STOP"));
  ASSERT_TRUE(peer_.send("AUDIOTAP a3 app\t1\t5"));
  EXPECT_EQ(answer("a3"), R"({"ok":false,"code":"failed","message":"no default render device"})");
  EXPECT_TRUE(peer_.expect_no_line("AUDIOTAP ", 300ms));
}

// A running tap is replaced by the next AUDIOTAP: its last data line comes
// before the new answer, and the interval is held to 20..500 ms.
TEST_F(MediaServices, ASecondAudioTapEndsTheFirst) {
  ASSERT_TRUE(peer_.send("AUDIOTAP b1 system\t0\t5"));
  const std::string first = answer("b1");
  if (first.rfind(R"({"ok":true)", 0) != 0) GTEST_SKIP() << "Core Audio: no playback device to tap (" << first << ")";
  const LineResult data = peer_.expect_line("AUDIOTAP ");
  ASSERT_TRUE(data) << data.error;
  ASSERT_TRUE(peer_.send("AUDIOTAP b2 system\t0\t2000"));
  EXPECT_EQ(answer("b2").rfind(R"({"ok":true)", 0), 0u);
  ASSERT_TRUE(peer_.send("AUDIOTAP STOP"));
}

TEST_F(MediaServices, AuthAnswersFalseOncePerRequest) {
  ASSERT_TRUE(peer_.send("AUTH u1 Unlock the vault"));
  ASSERT_TRUE(peer_.send("AUTH u2"));
  EXPECT_EQ(answer("u1"), R"({"ok":false})");
  EXPECT_EQ(answer("u2"), R"({"ok":false})");
  EXPECT_TRUE(peer_.expect_no_line("GOT u", 500ms));
}

TEST_F(MediaServices, SpeechWithoutASpeakingVoice) {
  ASSERT_TRUE(peer_.send("VOICES v1"));
  const std::string voices = answer("v1");
  EXPECT_EQ(voices.rfind(R"({"ok":true,"voices":[)", 0), 0u) << voices;
  // Wine's voice refuses to speak: each SAY is answered false, once.
  ASSERT_TRUE(peer_.send("SAY y1 hello <b>there</b>\t\t1"));
  ASSERT_TRUE(peer_.send("SAYSTOP"));
  const std::string said = answer("y1");
  EXPECT_TRUE(said == R"({"ok":false})" || said == R"({"ok":false,"error":"speech unavailable"})") << said;
  EXPECT_TRUE(peer_.expect_no_line("GOT y1 ", 300ms));
}

// Wine's only voice token carries no name: reading it fails, and that
// failure ends the list where it is, so no voice is listed.
TEST_F(MediaServices, VoicesEndAtATokenWithoutAName) {
  HKEY wine_voice = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\Wine Default Voice", 0, KEY_READ,
                    &wine_voice) != ERROR_SUCCESS)
    GTEST_SKIP() << "SAPI: no Wine Default Voice token";
  const bool unnamed = RegQueryValueExW(wine_voice, nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS;
  RegCloseKey(wine_voice);
  if (!unnamed) GTEST_SKIP() << "SAPI: the Wine Default Voice token has a name here";
  ASSERT_TRUE(peer_.send("VOICES v2"));
  EXPECT_EQ(answer("v2"), R"({"ok":true,"voices":[]})");
}

}  // namespace
}  // namespace mirelo
