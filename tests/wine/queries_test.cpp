// GET through the real launcher, with and without a main window: each answer
// is checked against what this test reads from Windows itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/wine/main_window_launcher.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo::testsupport {
namespace {

// Sends GET queries to a launched process over its pipe and compares the answers with values read
// directly through Win32 calls. Each test launches its own peer, queries it through the helper
// here, then sends QUIT and waits for the exit. Expected JSON is built as exact text, so key order
// and number format are part of what is checked. The Win32 values are live, so the cursor, the
// windows and the focus must stay put between a query and its comparison.
std::string answer_to(BackendPeer& peer, const std::string& id, const std::string& key) {
  EXPECT_TRUE(peer.send("GET " + id + " " + key));
  LineResult got = peer.expect_line("GOT " + id + " ");
  EXPECT_TRUE(got) << got.error;
  return got.ok ? got.line.substr(5 + id.size()) : std::string("<none>");
}

std::string field(const char* name, long value) { return std::string("\"") + name + "\":" + std::to_string(value); }

TEST(Queries, WithoutAMainWindow) {
  BackendPeer peer;
  peer.set_env("MIRELO_NO_MAIN_WINDOW", "1");
  ASSERT_TRUE(peer.launch({"page.html", "{pipe}"})) << peer.error();
  HWND host = find_window_of(peer.process_id());
  ASSERT_NE(host, nullptr);

  // Absence has three forms: an empty list for the window list, null for a single window or an
  // unknown key, and an object with exists false for a menu item.
  EXPECT_EQ(answer_to(peer, "q1", "windows"), "[]");
  EXPECT_EQ(answer_to(peer, "q2", "win"), "null");
  EXPECT_EQ(answer_to(peer, "q3", "win:prefs"), "null");
  EXPECT_EQ(answer_to(peer, "q4", "item:save"), R"({"exists":false})");
  EXPECT_EQ(answer_to(peer, "q5", "item@ghost:save"), R"({"exists":false})");
  EXPECT_EQ(answer_to(peer, "q6", "traypos"), "null");  // no tray icon
  EXPECT_EQ(answer_to(peer, "q7", "no such key"), "null");
  EXPECT_EQ(answer_to(peer, "q8", "windows "), "null");  // the key is the whole rest of the line
  EXPECT_EQ(answer_to(peer, "q9", "fgscreen"), "0");
  // Only the start is compared, since the rest depends on the machine; "[{" already proves there
  // is at least one screen.
  EXPECT_EQ(answer_to(peer, "q10", "screens").substr(0, 2), "[{");

  // The mouse, relative to the host window when there is no main window.
  ASSERT_TRUE(SetCursorPos(123, 45));
  POINT in_host{123, 45};
  // Converts in place from screen to client coordinates; the result can be negative when the
  // cursor is left of or above the host.
  ScreenToClient(host, &in_host);
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  // The whole answer is compared, so this needs the cursor outside the host's client area, on a
  // primary screen with id 0, origin 0,0 and scale 1.00.
  EXPECT_EQ(answer_to(peer, "m1", "mouse:nope"),
            "{\"x\":123,\"y\":45,\"window\":{" + field("x", in_host.x) + "," + field("y", in_host.y) +
                ",\"inside\":false},\"screen\":{\"id\":0,\"x\":0,\"y\":0," + field("width", width) + "," +
                field("height", height) + ",\"scale\":1.00}}");

  const std::string idle = answer_to(peer, "i1", "idle");
  ASSERT_EQ(idle.rfind("{\"seconds\":", 0), 0u) << idle;
  // The size member must be filled in first, or GetLastInputInfo fails.
  LASTINPUTINFO input{sizeof input, 0};
  ASSERT_TRUE(GetLastInputInfo(&input));
  // {"seconds": is 11 characters long, so the number starts at index 11; stod stops at the first
  // character that is not part of it.
  const double seconds = std::stod(idle.substr(11));
  EXPECT_GE(seconds, 0.0);
  // The tick count is read after the answer, so it gives an upper bound as long as no new input
  // arrives in between. The extra 0.001 leaves room for rounding to milliseconds.
  EXPECT_LE(seconds, (GetTickCount() - input.dwTime) / 1000.0 + 0.001) << idle;

  SYSTEM_POWER_STATUS power{};
  ASSERT_TRUE(GetSystemPowerStatus(&power));
  // Bit 128 means that the system has no battery; with one present, nothing is checked here.
  if (power.BatteryFlag & 128) {
    EXPECT_EQ(answer_to(peer, "b1", "battery"), "null");
  }

  const std::string front = answer_to(peer, "f1", "frontmost");
  if (HWND fg = GetForegroundWindow()) {
    DWORD pid = 0;
    GetWindowThreadProcessId(fg, &pid);
    // The closing brace is part of the search text, so pid 12 cannot match inside 123.
    EXPECT_NE(front.find(",\"bundleId\":null,\"pid\":" + std::to_string(pid) + "}"), std::string::npos) << front;
  } else {
    EXPECT_EQ(front, "null");
  }

  ASSERT_TRUE(peer.send("QUIT"));
  ExitResult exited = peer.wait_exit();
  ASSERT_TRUE(exited) << exited.error;
}

TEST(Queries, TheMainWindowsRecordAndTheMouseOverIt) {
  MainWindowLauncher launcher;
  ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate")) << launcher.control.describe();
  BackendPeer& peer = launcher.peer;
  HWND main = find_window_of(peer.process_id(), L"webview");
  ASSERT_NE(main, nullptr);

  EXPECT_EQ(answer_to(peer, "w1", "windows"), R"(["main"])");
  RECT w{}, c{};
  GetWindowRect(main, &w);
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  GetClientRect(main, &c);
  const std::string record = answer_to(peer, "w2", "win");
  // The position is the outer window's corner while width and height are the client area's; the
  // frame's size is under "outer". rfind from position 0 makes this a prefix check.
  EXPECT_EQ(record.rfind("{" + field("x", w.left) + "," + field("y", w.top) + "," + field("width", c.right) + "," +
                             field("height", c.bottom) + ",\"outer\":{" + field("width", w.right - w.left) + "," +
                             field("height", w.bottom - w.top) + "},\"fullscreen\":false,\"minimized\":false,",
                         0),
            0u)
      << record;
  EXPECT_NE(record.find("\"visible\":" + std::string(IsWindowVisible(main) ? "true" : "false")), std::string::npos);
  EXPECT_NE(record.find(R"("resizable":true,"clickThrough":false,"level":"normal","allSpaces":false,)"
                        R"("chrome":{"frame":true,"windowControls":["close","minimize","maximize"],)"),
            std::string::npos)
      << record;
  // Local and pixel positions equal the screen position only because screen 0 starts at 0,0 and
  // has scale 1.
  EXPECT_NE(record.find("\"screenId\":0,\"local\":{" + field("x", w.left) + "," + field("y", w.top) + "},\"pixels\":{" +
                        field("x", w.left) + "," + field("y", w.top) + "," + field("width", c.right) + "," +
                        field("height", c.bottom) + "}}"),
            std::string::npos)
      << record;
  // "win", "win:main" and "win:" must all give the same record, character for character.
  EXPECT_EQ(answer_to(peer, "w3", "win:main"), record);
  EXPECT_EQ(answer_to(peer, "w4", "win:"), record);
  EXPECT_EQ(answer_to(peer, "w5", "win:prefs"), "null");
  EXPECT_EQ(answer_to(peer, "w6", "item@main:save"), R"({"exists":false})");

  // A cursor inside the client area; a window that does not exist means the host (here the main) window.
  POINT inside{10, 10};
  ClientToScreen(main, &inside);
  ASSERT_TRUE(SetCursorPos(inside.x, inside.y));
  const std::string mouse = answer_to(peer, "m1", "mouse");
  EXPECT_EQ(mouse.rfind("{" + field("x", inside.x) + "," + field("y", inside.y) +
                            ",\"window\":{\"x\":10,\"y\":10,\"inside\":true}",
                        0),
            0u)
      << mouse;
  EXPECT_EQ(answer_to(peer, "m2", "mouse:nope"), mouse);

  // Windows may refuse to give the new window the focus, so the exact answer is checked only when
  // it has it.
  if (GetForegroundWindow() == main) {
    EXPECT_EQ(answer_to(peer, "f1", "frontmost"),
              "{\"name\":\"launcher\",\"bundleId\":null,\"pid\":" + std::to_string(peer.process_id()) + "}");
  }

  ASSERT_TRUE(peer.send("QUIT"));
  auto exit = peer.wait_exit();
  ASSERT_TRUE(exit) << exit.error;
  EXPECT_EQ(exit.code, 0u);
}

// What the window operations and the menus hold shows in GET: each switch of
// the main window in its record, each item's current state in its record.
TEST(Queries, TheMainWindowsSwitchesAndTheMenuItemsAsTheyNowAre) {
  MainWindowLauncher launcher;
  ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate")) << launcher.control.describe();
  BackendPeer& peer = launcher.peer;

  struct Case {
    const char* op;
    const char* shown;
  };
  // The cases run in order on one window: "fullscreen 0" proves something only because "fullscreen
  // 1" came just before it.
  const Case cases[] = {
      {"clickthrough 1", R"("clickThrough":true)"},
      {"level floating", R"("level":"floating")"},
      {"fullscreen 1", R"("fullscreen":true)"},
      {"fullscreen 0", R"("fullscreen":false)"},
  };
  int n = 100;
  for (const Case& c : cases) {
    ASSERT_TRUE(peer.send(std::string("WINOP ") + c.op));
    // No reply to WINOP is awaited, so the GET sent right after it must already show the change.
    // The ids run from 101 to 104, as n is raised before use.
    const std::string record = answer_to(peer, std::to_string(++n), "win");
    EXPECT_NE(record.find(c.shown), std::string::npos) << c.op << ": " << record;
  }

  // One send carries five lines; a tab parts each item's id from its label.
  ASSERT_TRUE(peer.send("MENUBEGIN\nMENU File\nITEM save\tSave\nITEM quit\tQuit\nMENUEND"));
  EXPECT_EQ(answer_to(peer, "i1", "item:save"), R"({"exists":true,"label":"Save","checked":false,"enabled":true})");
  // After the label come checked and enabled, so 1 and 0 must turn the item from unchecked and
  // enabled into checked and disabled.
  ASSERT_TRUE(peer.send("MENUUPD save\tSave all\t1\t0"));
  EXPECT_EQ(answer_to(peer, "i2", "item@main:save"),
            R"({"exists":true,"label":"Save all","checked":true,"enabled":false})");
  EXPECT_EQ(answer_to(peer, "i3", "item:open"), R"({"exists":false})");

  ASSERT_TRUE(peer.send("QUIT"));
  auto exit = peer.wait_exit();
  ASSERT_TRUE(exit) << exit.error;
  EXPECT_EQ(exit.code, 0u);
}

}  // namespace
}  // namespace mirelo::testsupport
