// The dialog test hook in a program of its own (autodlg_probe), so that its
// thread, which never ends, cannot touch the dialogs of other tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo::testsupport {
namespace {

using standin_test::ProgramResult;
using standin_test::ScopedEnv;

ProgramResult run_probe(const std::optional<std::wstring>& mode, const wchar_t* dialog, Duration deadline) {
  std::optional<ScopedEnv> env;
  if (mode) env.emplace(L"MIRELO_TEST_AUTODLG", *mode);
  // A value left over from the test's own environment must not arm the hook.
  if (!mode) SetEnvironmentVariableW(L"MIRELO_TEST_AUTODLG", nullptr);
  return standin_test::run_program(beside_this_program(L"autodlg_probe.exe"), {dialog}, {}, deadline);
}

TEST(DialogTestHook, ConfirmsOrCancelsEachKindOfDialog) {
  const struct {
    const wchar_t* mode;
    const wchar_t* dialog;
    const char* output;
  } cases[] = {
      // "ok" confirms: OK when there is one, else Cancel, else WM_CLOSE.
      {L"ok", L"box-okcancel", "result 1\n"},
      {L"ok", L"box-ok", "result 1\n"},
      {L"ok", L"dialog-cancel", "result 2 handle 1\n"},
      {L"ok", L"dialog-none", "result 99 handle 0\n"},
      // Any other value cancels: Cancel when there is one, else OK.
      {L"no", L"box-okcancel", "result 2\n"},
      {L"OK", L"box-okcancel", "result 2\n"},
      {L"ok ", L"box-okcancel", "result 2\n"},
      {L"cancel", L"box-ok", "result 1\n"},
      {L"123456789012345", L"dialog-cancel", "result 2 handle 1\n"},  // 15 characters still arm it
      {L"x", L"dialog-none", "result 99 handle 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode, c.mode + wcslen(c.mode)) + " / " +
                 std::string(c.dialog, c.dialog + wcslen(c.dialog)));
    const ProgramResult result = run_probe(std::wstring(c.mode), c.dialog, Duration(20000));
    ASSERT_TRUE(result.finished) << "the dialog was never answered";
    EXPECT_EQ(result.exit_code, 0u);
    EXPECT_EQ(result.output, c.output);
  }
}

TEST(DialogTestHook, StaysOffWhenUnsetOrLongerThanFifteenCharacters) {
  // The armed cases above end within a few hundred milliseconds; here the
  // dialog must still be open when the test stops waiting.
  for (const std::optional<std::wstring>& mode :
       {std::optional<std::wstring>(L"1234567890123456"), std::optional<std::wstring>()}) {
    SCOPED_TRACE(mode ? "16 characters" : "unset");
    const ProgramResult result = run_probe(mode, L"box-okcancel", Duration(2000));
    EXPECT_FALSE(result.finished) << result.output;
  }
}

}  // namespace
}  // namespace mirelo::testsupport
