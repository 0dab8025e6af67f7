#include "launcher/diag.h"

#include <gtest/gtest.h>

#include <string>

namespace mirelo {
namespace {

TEST(Diag, WritesTheWholeLineHoweverLongItsText) {
  // A pipe path far longer than any fixed line buffer: the message keeps its
  // end, the line break included.
  for (const size_t length : {size_t(0), size_t(40), size_t(5000), size_t(70000)}) {
    const std::string path = "\\\\.\\pipe\\" + std::string(length, 'p');
    testing::internal::CaptureStderr();
    diag("PIPELOCK %s failed (%lu)\n", path.c_str(), 5ul);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "launcher: PIPELOCK " + path + " failed (5)\n") << length;
  }
}

TEST(Diag, DebugLinesOnlyWithTheSwitch) {
  for (const bool on : {false, true}) {
    set_launcher_debug(on);
    testing::internal::CaptureStderr();
    debug_diag("navigate %s\n", "https://x/");
    drag_trace("secwin '%s' transparent=%d", "w1", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              on ? "launcher: navigate https://x/\ndragdbg: secwin 'w1' transparent=1\n" : "")
        << on;
  }
  set_launcher_debug(false);
}

}  // namespace
}  // namespace mirelo
