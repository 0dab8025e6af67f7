#include "menus/tray_presence.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

TEST(TrayPresence, AFailedAddIsNotShownAndIsAddedAgainOnTheNextBlockOrTaskbar) {
  TrayPresence tray;
  ASSERT_EQ(tray.apply(), TrayCall::add);
  tray.result(TrayCall::add, false);  // no taskbar yet
  EXPECT_FALSE(tray.shown());
  EXPECT_EQ(tray.apply(), TrayCall::add);  // not a modify of an icon that is not there
  tray.result(TrayCall::add, false);
  EXPECT_TRUE(tray.taskbar_created());  // the taskbar came: add it
  tray.result(TrayCall::add, true);
  EXPECT_TRUE(tray.shown());
  EXPECT_EQ(tray.apply(), TrayCall::modify);
  tray.result(TrayCall::modify, true);
  EXPECT_TRUE(tray.shown());
  // A restarted taskbar loses every icon.
  EXPECT_TRUE(tray.taskbar_created());
  EXPECT_FALSE(tray.shown());
  tray.result(TrayCall::add, true);
  // Removed: deleted once, not brought back by the taskbar, added by a new block.
  EXPECT_TRUE(tray.remove());
  EXPECT_FALSE(tray.remove());
  EXPECT_FALSE(tray.taskbar_created());
  EXPECT_EQ(tray.apply(), TrayCall::add);
}

TEST(TrayPresence, AFailedModifyMeansTheIconIsGone) {
  TrayPresence tray;
  tray.result(tray.apply(), true);
  tray.result(tray.apply(), false);
  EXPECT_FALSE(tray.shown());
  EXPECT_EQ(tray.apply(), TrayCall::add);
}

}  // namespace
}  // namespace mirelo
