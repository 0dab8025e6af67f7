// Runtime discovery, through webview2_probe (a program that calls the
// launcher's discovery and prints what it found) and the stand-in runtime.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "testsupport/peer/webview2_standin.h"

namespace mirelo::standin_test {
namespace {

// The tests arrange what a machine offers (a registry record, a loader beside the program, a
// planted or given folder), start a fresh probe process against it and read the key=value lines it
// prints. Where a library should have run, its own reports, collected by StandinControl, confirm
// from the other side what the probe printed. The control is made first and its value put into the
// environment before the run, since the probe takes it from there. Records in the registry are
// made only under a RuntimeRegistryLock. A key the probe did not print reads as "<missing>", which
// no expectation accepts.
std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call only measures: with an explicit length and no buffer it returns the bytes
  // needed, without a terminator, so the string is made exactly as long as the text. A single
  // U+00E9 gives 2.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Windows paths ignore case, so the comparison does too. Separators are not evened out: a path
// with / differs from the same path with \.
bool same_path(const std::string& a, const std::wstring& b) { return _stricmp(a.c_str(), utf8(b).c_str()) == 0; }

struct ProbeOutput {
  ProgramResult run;
  std::map<std::string, std::string> values;
  // Unlike the map's own operator, this one works on a const object and adds nothing. "<missing>"
  // differs from "none", so a probe that printed nothing cannot pass a check for an absent
  // runtime.
  std::string operator[](const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? "<missing>" : it->second;
  }
};

// A copy of webview2_probe in a folder of its own, so that nothing beside it
// but what the test puts there.
class Probe {
 public:
  Probe() : program_(copy_program(folder_.path(), L"webview2_probe.exe")) {}
  const std::wstring& folder() const { return folder_.path(); }
  // An empty path is taken as a failed copy.
  bool ready() const { return !program_.empty(); }

  // Starts a new process for each call, so a library loaded in one run cannot influence the next.
  ProbeOutput run(std::vector<std::wstring> arguments, const std::wstring& working_folder = {}) const {
    ProbeOutput out;
    out.run = run_program(program_, arguments, working_folder);
    std::istringstream lines(out.run.output);
    for (std::string line; std::getline(lines, line);) {
      // getline cuts at \n only; with Windows line ends the \r would stay on the value and break
      // the exact comparisons.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t eq = line.find('=');
      // Splits at the first '=', so a value may contain more of them. emplace keeps the first
      // value of a repeated key, and a line without '=' survives only in run.output.
      if (eq != std::string::npos) out.values.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return out;
  }

 private:
  // Has to stay declared before program_: members are initialized in this order, and the copy goes
  // into this folder.
  ScratchFolder folder_;
  std::wstring program_;
};

// A macro, because ASSERT_TRUE returns from the function it stands in, which has to be the test
// itself. The probe exits with 0 even when creation fails, so another code means that the probe
// broke, not that it found no runtime.
#define ASSERT_FINISHED(probe_output) \
  ASSERT_TRUE((probe_output).run.finished && (probe_output).run.exit_code == 0) << (probe_output).run.output

TEST(WebView2Discovery, NoRuntimeAtAllIsAFailureWithoutCompletion) {
  // Taken although nothing is registered here: the expected answers depend on the registry holding
  // no runtime record.
  RuntimeRegistryLock lock;
  ASSERT_TRUE(lock.held());
  Probe probe;
  ASSERT_TRUE(probe.ready());

  ProbeOutput version = probe.run({L"version"});
  ASSERT_FINISHED(version);
  EXPECT_EQ(version["version"], "none");

  ProbeOutput create = probe.run({L"create"});
  ASSERT_FINISHED(create);
  // 0xffffffff stands for "no runtime" in these tests. No completion follows it, so a host has to
  // act on the returned value and must not wait for its handler.
  EXPECT_EQ(create["create"], "0xffffffff");
  EXPECT_EQ(create["completed"], "none");
}

TEST(WebView2Discovery, RegistryRuntimeOlderThanBuild1150CountsAsAbsent) {
  struct Case {
    const wchar_t* version;
    bool present;
  } cases[] = {
      {L"120.0.1149.99", false},
      {L"120.0.1150.0", true},
      {L"89.0.774.44", false},
      {L"121.0.2277.128", true},
  };
  RuntimeRegistryLock lock;
  ASSERT_TRUE(lock.held());
  Probe probe;
  for (const auto& c : cases) {
    SCOPED_TRACE(utf8(c.version));
    // Scoped to one round, so that a case meets only its own record.
    RegistryRuntime runtime(lock, HKEY_CURRENT_USER, c.version);
    ASSERT_TRUE(runtime.ready());
    StandinControl control;
    ScopedEnv env(L"MIRELO_STANDIN_CONTROL", control.environment_value());

    ProbeOutput version = probe.run({L"version"});
    ASSERT_FINISHED(version);
    EXPECT_EQ(version["version"], c.present ? utf8(c.version) : "none");

    ProbeOutput create = probe.run({L"create"});
    ASSERT_FINISHED(create);
    if (c.present) {
      EXPECT_EQ(create["create"], "0x00000000");
      EXPECT_EQ(create["completed"], "0x00000000");
      EXPECT_EQ(create["environment"], "1");
      // Kind 0 marks a runtime found through the registry; a folder given by the caller is
      // reported as kind 1.
      EXPECT_TRUE(control.wait_for("environment", {{"entry", "internal"}, {"kind", "0"}})) << control.describe();
    } else {
      EXPECT_EQ(create["create"], "0xffffffff");
      EXPECT_EQ(create["completed"], "none");
      // The refused library must not turn up in the probe's process either.
      EXPECT_EQ(create["client_loaded"], "none");
    }
  }
}

// The registry root decides, not the higher version: with 1150.1 for the machine and 1300.0 for
// the user, the machine's older one is expected. The user's record counts when the machine's is
// missing or, like 1149.0, too old.
TEST(WebView2Discovery, LocalMachineRuntimeWinsOverCurrentUser) {
  enum class Winner { machine, user };
  struct Case {
    const char* name;
    const wchar_t* machine;  // null: no record in HKEY_LOCAL_MACHINE
    const wchar_t* user;
    Winner winner;
  } cases[] = {
      {"both usable", L"120.0.1150.1", L"120.0.1300.0", Winner::machine},
      {"machine too old", L"120.0.1149.0", L"120.0.1300.0", Winner::user},
      {"machine only", L"120.0.1200.5", nullptr, Winner::machine},
      {"user only", nullptr, L"120.0.1201.6", Winner::user},
  };
  RuntimeRegistryLock lock;
  ASSERT_TRUE(lock.held());
  Probe probe;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Optional, so that a case can leave one of the records out.
    std::optional<RegistryRuntime> machine, user;
    if (c.machine) machine.emplace(lock, HKEY_LOCAL_MACHINE, c.machine);
    if (c.user) user.emplace(lock, HKEY_CURRENT_USER, c.user);
    ASSERT_TRUE(!machine || machine->ready());
    ASSERT_TRUE(!user || user->ready());
    // Dereferenced without a check, so a new case has to name as winner a root whose version is
    // not null.
    const RegistryRuntime& expected = c.winner == Winner::machine ? *machine : *user;
    const wchar_t* expected_version = c.winner == Winner::machine ? c.machine : c.user;

    ProbeOutput client = probe.run({L"client"});
    ASSERT_FINISHED(client);
    EXPECT_EQ(client["found"], "1");
    EXPECT_EQ(client["kind"], "0");
    EXPECT_TRUE(same_path(client["path"], expected.client_path())) << client["path"];
    EXPECT_EQ(client["version"], utf8(expected_version));

    // The library that starts the environment is the winner's.
    StandinControl control;
    ScopedEnv env(L"MIRELO_STANDIN_CONTROL", control.environment_value());
    ProbeOutput create = probe.run({L"create"});
    ASSERT_FINISHED(create);
    EXPECT_EQ(create["completed"], "0x00000000");
    EXPECT_TRUE(same_path(create["client_loaded"], expected.client_path())) << create["client_loaded"];
    auto hello = control.wait_for("hello", {{"module", "EmbeddedBrowserWebView.dll"}});
    ASSERT_TRUE(hello) << control.describe();
    // The library's own account of its path: a probe that printed the right path but started
    // another library would fail here.
    EXPECT_TRUE(same_path(hello->get("path"), expected.client_path())) << hello->get("path");
  }
}

TEST(WebView2Discovery, LoaderBesideTheProgramWinsOverTheRegistry) {
  RuntimeRegistryLock lock;
  ASSERT_TRUE(lock.held());
  // A usable runtime in the stronger root, so only the loader's precedence can explain the answers
  // below.
  RegistryRuntime runtime(lock, HKEY_LOCAL_MACHINE, L"120.0.1150.0");
  ASSERT_TRUE(runtime.ready());
  Probe probe;
  ASSERT_TRUE(install_standin_loader(probe.folder()));
  StandinControl control;
  ScopedEnv env(L"MIRELO_STANDIN_CONTROL", control.environment_value());
  // Differs from the registered 120.0.1150.0, so the version printed tells which source was asked.
  ScopedEnv loader_version(L"MIRELO_STANDIN_LOADER_VERSION", L"130.0.5000.1");

  ProbeOutput version = probe.run({L"version"});
  ASSERT_FINISHED(version);
  EXPECT_EQ(version["version"], "130.0.5000.1");
  EXPECT_TRUE(same_path(version["loader"], probe.folder() + L"WebView2Loader.dll")) << version["loader"];

  ProbeOutput create = probe.run({L"create"});
  ASSERT_FINISHED(create);
  EXPECT_EQ(create["completed"], "0x00000000");
  EXPECT_EQ(create["client_loaded"], "none");
  EXPECT_TRUE(control.wait_for("environment", {{"entry", "loader"}})) << control.describe();
  // Looks only at reports already in, which is enough once the probe has ended; waiting for
  // something that must not come would cost the full time.
  EXPECT_FALSE(control.wait_for("environment", {{"entry", "internal"}}, Duration(0))) << control.describe();

  // A loader that says no runtime exists is believed: the registry is not asked.
  ScopedEnv no_runtime(L"MIRELO_STANDIN_NO_RUNTIME", L"1");
  ProbeOutput absent = probe.run({L"version"});
  ASSERT_FINISHED(absent);
  EXPECT_EQ(absent["version"], "none");
}

TEST(WebView2Discovery, LoaderInTheCurrentDirectoryIsNotLoaded) {
  ScratchFolder planted;
  ASSERT_TRUE(install_standin_loader(planted.path()));

  // The fault this guards against is real here: a bare-name load does pick
  // the planted library up from the current directory.
  {
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(planted.path().c_str()));
    HMODULE bare = LoadLibraryW(L"WebView2Loader.dll");
    // The current directory belongs to the whole process, so it is put back before the assertion,
    // which would otherwise leave the later tests in the planted folder when it fails.
    SetCurrentDirectoryW(previous);
    ASSERT_NE(bare, nullptr) << "a bare-name load no longer searches the current directory, so this test "
                                "cannot tell a fault from a fix";
    // Windows does not delete the file of a loaded library, and the planted folder goes with this
    // test.
    FreeLibrary(bare);
  }

  RuntimeRegistryLock lock;
  ASSERT_TRUE(lock.held());
  Probe probe;
  ProbeOutput version = probe.run({L"version"}, planted.path());
  ASSERT_FINISHED(version);
  EXPECT_EQ(version["version"], "none");
  EXPECT_EQ(version["loader"], "none");

  // With a registered runtime, that runtime is used, not the planted loader.
  RegistryRuntime runtime(lock, HKEY_CURRENT_USER, L"120.0.1150.0");
  // Registered only after the run above, which had to find nothing.
  ASSERT_TRUE(runtime.ready());
  StandinControl control;
  ScopedEnv env(L"MIRELO_STANDIN_CONTROL", control.environment_value());
  ProbeOutput create = probe.run({L"create"}, planted.path());
  ASSERT_FINISHED(create);
  EXPECT_EQ(create["completed"], "0x00000000");
  EXPECT_EQ(create["loader"], "none");
  EXPECT_TRUE(control.wait_for("environment", {{"entry", "internal"}})) << control.describe();
}

// Both records name a version that is new enough, so discovery succeeds and the failure comes from
// the library. 0x8007007f wraps Win32 error 127 (0x7f), procedure not found.
TEST(WebView2Discovery, ClientLibraryThatCannotStartAnEnvironmentIsAFailure) {
  struct Case {
    const char* name;
    StandinLibrary library;
    bool garbage;  // overwrite the library with bytes that are no library at all
    const char* hr;  // expected result, null: any failure but "no runtime"
  } cases[] = {
      {"entry missing", StandinLibrary::client_without_entry, false, "0x8007007f"},
      {"not a library", StandinLibrary::client, true, nullptr},
  };
  RuntimeRegistryLock lock;
  ASSERT_TRUE(lock.held());
  Probe probe;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegistryRuntime runtime(lock, HKEY_CURRENT_USER, L"120.0.1150.0", c.library);
    ASSERT_TRUE(runtime.ready());
    if (c.garbage) {
      // Overwritten after registration, so the record still points at it. The temporary stream
      // closes at the end of the statement, before the probe opens the file.
      std::ofstream(runtime.client_path().c_str(), std::ios::binary | std::ios::trunc) << "not a library";
    }
    ProbeOutput create = probe.run({L"create"});
    ASSERT_FINISHED(create);
    if (c.hr) {
      EXPECT_EQ(create["create"], c.hr);
    } else {
      // Base 16 accepts the 0x prefix, and the cast turns the top bit into the sign that FAILED
      // tests. "<missing>" parses as 0, a success, so it fails the check too.
      unsigned long hr = std::strtoul(create["create"].c_str(), nullptr, 16);
      EXPECT_TRUE(FAILED(static_cast<HRESULT>(hr))) << create["create"];
      // This value is negative as well, so FAILED alone would let a broken runtime pass for an
      // absent one.
      EXPECT_NE(create["create"], "0xffffffff");
    }
    EXPECT_EQ(create["completed"], "none");
  }
}

// The client build of the stand-in is not pinned: a host that freed it would
// crash in the call into the environment after creation, and the library
// would report the environment it still served as it went.
TEST(WebView2Discovery, ClientLibraryStaysLoadedAfterTheEnvironmentStarts) {
  RuntimeRegistryLock lock;
  ASSERT_TRUE(lock.held());
  RegistryRuntime runtime(lock, HKEY_CURRENT_USER, L"120.0.1150.0");
  ASSERT_TRUE(runtime.ready());
  StandinControl control;
  ScopedEnv env(L"MIRELO_STANDIN_CONTROL", control.environment_value());
  Probe probe;
  ProbeOutput create = probe.run({L"create"});
  ASSERT_FINISHED(create);
  EXPECT_EQ(create["completed"], "0x00000000");
  // The result of a call into the environment, then the version it gave. That version is not the
  // registered 120.0.1150.0, so it can only come from the library answering.
  EXPECT_EQ(create["environment_version"], "0x00000000 120.0.2210.91");
  EXPECT_TRUE(same_path(create["client_loaded"], runtime.client_path())) << create["client_loaded"];
  EXPECT_TRUE(control.wait_for("leaks", {{"at", "exit"}, {"module", "EmbeddedBrowserWebView.dll"}, {"total", "0"}}))
      << control.describe();
}

// Nothing is registered for these cases, so the version has to come from the library in the
// folder. A client that is too old is still described (found 0, version 120.0.1149.0); an absent
// one has an empty version.
TEST(WebView2Discovery, ExplicitBrowserFolderIsJudgedByItsVersionResource) {
  struct Case {
    const char* name;
    std::optional<StandinLibrary> library;  // none: the folder holds no client
    const wchar_t* suffix;                  // how the folder argument ends
    bool found;
    const char* version;
  } cases[] = {
      {"build 1150", StandinLibrary::client, L"", true, "120.0.1150.0"},
      {"trailing backslash", StandinLibrary::client, L"\\", true, "120.0.1150.0"},
      {"trailing slash", StandinLibrary::client, L"/", true, "120.0.1150.0"},
      {"build 1149", StandinLibrary::client_1149, L"", false, "120.0.1149.0"},
      {"no client", std::nullopt, L"", false, ""},
  };
  Probe probe;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder browser;
    // Made for the case without a client too, so that only the library is missing there.
    std::wstring client_folder = browser.make_subfolder(L"EBWebView\\x64");
    if (c.library) {
      ASSERT_TRUE(install_standin_client(client_folder, *c.library));
    }
    std::wstring folder = browser.path();
    folder.pop_back();
    folder += c.suffix;

    ProbeOutput client = probe.run({L"client", folder});
    ASSERT_FINISHED(client);
    EXPECT_EQ(client["found"], c.found ? "1" : "0");
    EXPECT_EQ(client["kind"], "1");
    EXPECT_EQ(client["version"], c.version);
    // The folder is taken as given; a separator is added only when it has none.
    std::wstring expected_path =
        folder + (*c.suffix ? L"" : L"\\") + L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    // Checked for refused and absent clients too: the probe names the place where it looked. A
    // given slash has to survive, as in C:\t/EBWebView\x64.
    EXPECT_TRUE(same_path(client["path"], expected_path)) << client["path"];
  }

  // Finding a client does not prove that it starts, so one run creates an environment from such a
  // folder.
  ScratchFolder browser;
  ASSERT_TRUE(install_standin_client(browser.make_subfolder(L"EBWebView\\x64"), StandinLibrary::client));
  StandinControl control;
  ScopedEnv env(L"MIRELO_STANDIN_CONTROL", control.environment_value());
  ProbeOutput create = probe.run({L"create", browser.path()});
  ASSERT_FINISHED(create);
  EXPECT_EQ(create["completed"], "0x00000000");
  EXPECT_TRUE(control.wait_for("environment", {{"entry", "internal"}, {"kind", "1"}})) << control.describe();
}

}  // namespace
}  // namespace mirelo::standin_test
