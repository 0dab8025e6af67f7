/*
 * Runs engine_base against a fake browser that records what it is asked to do. Calls such as eval
 * and navigation go straight to a log, while dispatched closures sit in a queue until the test
 * runs them, which lets a test look at the state before and after the deferred part. Script ids
 * count upwards, so the log shows when a script was registered anew. The window count and the list
 * of recent messages are shared across engines, so the tests that use them have to leave them
 * empty.
 */
#include "webview/detail/engine_base.hh"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "webview/detail/recent_web_messages.hh"

namespace webview::detail {

// The fake browser side: script ids are handed out in order, every call is
// logged, and dispatched closures wait until the test runs them.
class user_script::impl {
 public:
  // Identifies one registration, not the script text: the same code added again gets a new id.
  std::string id;
};

namespace {

// Overrides the platform side of engine_base with calls that succeed at once, except the handle
// getters, which report bad_state because there is no window.
class fake_engine : public engine_base {
 public:
  explicit fake_engine(bool owns_window, bool init_scripts_added = true) : engine_base(owns_window) {
    // Set by hand because no real start-up runs here. Passing false reproduces an engine whose
    // bridge scripts are not in place yet.
    init_scripts_added_ = init_scripts_added;
  }
  // The cleanup has to start here: by the time the base destructor runs, virtual calls no longer
  // reach the overrides of this class, and the log is gone.
  ~fake_engine() override { drop_scripts_and_bindings(); }

  noresult navigate_impl(const std::string& url) override {
    log.push_back("navigate " + url);
    return {};
  }
  result<void*> window_handle() const override { return error_info(error_code::bad_state, ""); }
  result<void*> widget_handle() const override { return error_info(error_code::bad_state, ""); }
  result<void*> controller_handle() const override { return error_info(error_code::bad_state, ""); }
  noresult run() override { return {}; }
  // Only counted, so a test can go on after termination was requested.
  noresult terminate() override {
    ++terminations;
    return {};
  }
  // Never runs the closure itself, so whatever the engine defers stays visible in the queue.
  noresult dispatch(std::function<void()> closure) override {
    queue.push_back(std::move(closure));
    return {};
  }
  noresult set_title(const std::string&) override { return {}; }
  noresult set_size_impl(int width, int height, int hint) override {
    log.push_back("size " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(hint));
    return {};
  }
  noresult set_html(const std::string&) override { return {}; }
  noresult eval(const std::string& js) override {
    log.push_back("eval " + js);
    return {};
  }
  // The returned user_script owns the impl through a pointer that carries its own deleter.
  user_script add_user_script_impl(const std::string& js) override {
    auto* script_impl = new user_script::impl{"id" + std::to_string(next_id++)};
    log.push_back("add " + script_impl->id + " " + js);
    return user_script(js, user_script::impl_ptr(script_impl, [](user_script::impl* p) { delete p; }));
  }
  void remove_all_user_scripts(const std::list<user_script>& scripts) override {
    for (const auto& s : scripts) log.push_back("remove " + s.get_impl()->id);
  }
  // Compares ids, since two scripts may hold the same code.
  bool same_user_script(const user_script& a, const user_script& b) override {
    return a.get_impl()->id == b.get_impl()->id;
  }
  // Also stops when the queue is empty. Otherwise a predicate that stays true would loop forever,
  // as nothing else adds work here.
  void run_event_loop_while(std::function<bool()> predicate) override {
    while (predicate() && !queue.empty()) run_one();
  }

  // The queue must not be empty. The closure is moved out and popped before it runs, so it can
  // dispatch further closures without disturbing its own entry.
  void run_one() {
    auto closure = std::move(queue.front());
    queue.pop_front();
    closure();
  }
  // Includes closures that were queued by the ones being run.
  void run_all() {
    while (!queue.empty()) run_one();
  }
  using engine_base::deplete_run_loop_event_queue;
  using engine_base::dispatch_size_default;

  std::vector<std::string> log;
  std::deque<std::function<void()>> queue;
  int next_id = 1;
  int terminations = 0;
};

// The bind script is this head, a JSON array of the bound names, and the tail.
const char* const kBindScriptHead = "(function() {\n  'use strict';\n  var methods = ";
const char* const kBindScriptTail =
    ";\n  methods.forEach(function(name) {\n    window.__webview__.onBind(name);\n  });\n})()";

// A bind has two effects: the script announces the name in pages loaded later, and the eval does
// so in the page already open, guarded in case the bridge object is not there yet.
TEST(EngineBind, RegistersTheBindScriptAndAnnouncesTheName) {
  fake_engine engine(true);
  ASSERT_TRUE(engine.bind("__invoke", [](const std::string&, const std::string&, void*) {}, nullptr).ok());
  const std::vector<std::string> expected = {
      std::string("add id1 ") + kBindScriptHead + "[\"__invoke\"]" + kBindScriptTail,
      "eval if (window.__webview__) {\nwindow.__webview__.onBind(\"__invoke\")\n}",
  };
  EXPECT_EQ(engine.log, expected);
}

// The duplicate is refused before any script is removed or evaluated, so the first binding stays
// as it was. The null callbacks are fine here because no message is sent.
TEST(EngineBind, SecondBindOfANameChangesNothing) {
  fake_engine engine(true);
  ASSERT_TRUE(engine.bind("f", nullptr, nullptr).ok());
  engine.log.clear();
  const noresult again = engine.bind("f", nullptr, nullptr);
  ASSERT_TRUE(again.has_error());
  EXPECT_EQ(again.error().code(), error_code::already_bound);
  EXPECT_EQ(again.error().message(), "");
  EXPECT_TRUE(engine.log.empty());
  EXPECT_EQ(engine.user_scripts().size(), 1u);
}

// All names share one script, so a new name changes its text. Every script is removed and added
// again, not just that one, which keeps the order in which they were added. Here ids 1 to 3 become
// 4 to 6. Names in the array are sorted, so "a" precedes "b" although it was bound later.
TEST(EngineBind, NewNameReRegistersEveryScriptInListOrder) {
  fake_engine engine(true);
  engine.add_init_script("first");
  ASSERT_TRUE(engine.bind("b", nullptr, nullptr).ok());
  engine.add_init_script("last");
  engine.log.clear();
  ASSERT_TRUE(engine.bind("a", nullptr, nullptr).ok());
  const std::string both = std::string(kBindScriptHead) + "[\"a\",\"b\"]" + kBindScriptTail;
  const std::vector<std::string> expected = {
      "remove id1", "remove id2", "remove id3",
      "add id4 first", "add id5 " + both, "add id6 last",
      "eval if (window.__webview__) {\nwindow.__webview__.onBind(\"a\")\n}",
  };
  EXPECT_EQ(engine.log, expected);
  // The bind script kept its place, so a third name replaces the same entry.
  engine.log.clear();
  ASSERT_TRUE(engine.bind("c", nullptr, nullptr).ok());
  ASSERT_GE(engine.log.size(), 6u);
  // The log starts with three removals, then adds id7 for "first" and id8 for the bind script,
  // hence index 4.
  EXPECT_EQ(engine.log[4], "add id8 " + std::string(kBindScriptHead) + "[\"a\",\"b\",\"c\"]" + kBindScriptTail);
  std::vector<std::string> codes;
  for (const auto& s : engine.user_scripts()) codes.push_back(s.get_code().substr(0, 5));
  EXPECT_EQ(codes, (std::vector<std::string>{"first", "(func", "last"}));
}

// The names end up inside JavaScript source, where a raw quote or line break would break the whole
// script.
TEST(EngineBind, NamesAreEscapedInTheBindScript) {
  std::map<std::string, binding_ctx> bindings;
  bindings["q\"uote"] = {};
  bindings["new\nline"] = {};
  EXPECT_EQ(bind_script_text(bindings),
            std::string(kBindScriptHead) + "[\"new\\nline\",\"q\\\"uote\"]" + kBindScriptTail);
}

TEST(EngineMessages, BoundCallRunsLaterFromTheQueueWithIdAndParams) {
  struct Case {
    const char* name;
    std::string message;
    bool runs;
    std::string id, params;
  } cases[] = {
      {"bound", R"({"id":"ab12","method":"f","params":[1,"x"]})", true, "ab12", R"([1,"x"])"},
      {"empty params", R"({"id":"z","method":"f","params":[]})", true, "z", "[]"},
      {"unbound method", R"({"id":"z","method":"g","params":[]})", false, "", ""},
      {"no method", R"({"id":"z","params":[]})", false, "", ""},
      {"not JSON", "hello", false, "", ""},
      {"method name escaped", R"({"id":"z","method":"\u0066","params":[]})", false, "", ""},
      // A string stays a string (quotes and escapes kept), so that it cannot pass for an array.
      {"string params", R"({"id":"z","method":"f","params":"[\"a\"]"})", true, "z", R"("[\"a\"]")"},
      {"no params", R"({"id":"z","method":"f"})", true, "z", ""},
  };
  for (const auto& c : cases) {
    fake_engine engine(true);
    std::vector<std::string> calls;
    // Its address is the user argument given to bind, which must reach the callback unchanged.
    int marker = 7;
    ASSERT_TRUE(engine
                    .bind(
                        "f",
                        [&calls, &marker, &engine](const std::string& id, const std::string& request, void* arg) {
                          EXPECT_EQ(arg, &marker);
                          calls.push_back(id + "|" + request + "|" + engine.call_source());
                        },
                        &marker)
                    .ok());
    engine.on_message(c.message, "https://sender.test/page");
    EXPECT_TRUE(calls.empty()) << c.name << ": ran inside the message event";
    // A message that matches no binding is dropped on arrival and queues nothing.
    EXPECT_EQ(engine.queue.size(), c.runs ? 1u : 0u) << c.name;
    engine.run_all();
    if (c.runs) {
      EXPECT_EQ(calls, std::vector<std::string>{c.id + "|" + c.params + "|https://sender.test/page"}) << c.name;
    } else {
      EXPECT_TRUE(calls.empty()) << c.name;
    }
  }
}

// Messages that all arrive before the first call runs still hand each call
// the source of its own message; outside a call there is none.
TEST(EngineMessages, EachCallCarriesTheSourceOfItsOwnMessage) {
  fake_engine engine(true);
  std::vector<std::string> sources;
  auto record = [&](const std::string&, const std::string&, void*) { sources.push_back(engine.call_source()); };
  ASSERT_TRUE(engine.bind("f", record, nullptr).ok());
  // All hundred messages are in before the first call runs, so a single "last source" field would
  // give each call the address of p99. It is also more than the 64 entries that
  // recent_web_messages() keeps.
  for (int i = 0; i < 100; ++i) {
    engine.on_message(R"({"id":"a","method":"f","params":[]})", "https://p" + std::to_string(i) + ".test/");
  }
  engine.run_all();
  ASSERT_EQ(sources.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(sources[i], "https://p" + std::to_string(i) + ".test/");
  EXPECT_EQ(engine.call_source(), "");
}

// The id and the result are embedded as quoted strings, so their quotes and line breaks need
// escaping, while the status goes in as a bare number. An empty result becomes undefined rather
// than an empty string.
TEST(EngineMessages, ResolveEvaluatesTheReplyFromTheQueue) {
  struct Case {
    std::string id;
    int status;
    std::string result, js;
  } cases[] = {
      {"ab", 0, "", "window.__webview__.onReply(\"ab\", 0, undefined)"},
      {"ab", 0, "{\"x\":1}", "window.__webview__.onReply(\"ab\", 0, \"{\\\"x\\\":1}\")"},
      {"w:3", -1, "\"err\"", "window.__webview__.onReply(\"w:3\", -1, \"\\\"err\\\"\")"},
      {"a\"b", 2, "line\nbreak", "window.__webview__.onReply(\"a\\\"b\", 2, \"line\\nbreak\")"},
  };
  for (const auto& c : cases) {
    fake_engine engine(true);
    ASSERT_TRUE(engine.resolve(c.id, c.status, c.result).ok());
    // Nothing is evaluated inside resolve() itself; the reply waits for the queue.
    EXPECT_TRUE(engine.log.empty());
    engine.run_all();
    EXPECT_EQ(engine.log, std::vector<std::string>{"eval " + c.js});
  }
}

TEST(EngineSize, DefaultSizeOnlyWhenNothingElseSetIt) {
  struct Case {
    const char* name;
    bool owns_window, init_scripts_added, explicit_size;
    std::vector<std::string> log;
  } cases[] = {
      {"owned, nothing set", true, true, false, {"size 640x480 0"}},
      {"explicit size wins", true, true, true, {"size 800x600 3"}},
      {"parent window", false, true, false, {}},
      {"before the bridge scripts", true, false, false, {}},
  };
  for (const auto& c : cases) {
    fake_engine engine(c.owns_window, c.init_scripts_added);
    // The default is requested before the explicit size is set, yet the explicit one wins. The
    // decision therefore has to fall when the queue runs, not at the time of this call.
    engine.dispatch_size_default();
    if (c.explicit_size) {
      ASSERT_TRUE(engine.set_size(800, 600, hint_fixed).ok());
    }
    engine.run_all();
    EXPECT_EQ(engine.log, c.log) << c.name;
  }
}

// An empty address is replaced before it reaches navigate_impl.
TEST(EngineNavigate, EmptyUrlLoadsAboutBlank) {
  fake_engine engine(true);
  (void)engine.navigate("");
  (void)engine.navigate("https://example.test/");
  EXPECT_EQ(engine.log, (std::vector<std::string>{"navigate about:blank", "navigate https://example.test/"}));
}

// The call returns only after the earlier closures have run, in the order they were dispatched,
// and leaves nothing of its own in the queue.
TEST(EngineQueue, DepleteRunsEveryClosureQueuedBefore) {
  fake_engine engine(true);
  std::vector<int> ran;
  for (int i = 0; i < 3; ++i) (void)engine.dispatch([&ran, i]() { ran.push_back(i); });
  engine.deplete_run_loop_event_queue();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(engine.queue.empty());
}

TEST(EngineWindowCount, LastWindowTerminatesUnlessSkipped) {
  fake_engine engine(true);
  // The count belongs to the class, not to one engine, so a test that left it above zero would
  // spoil the steps below.
  ASSERT_EQ(engine_base::window_count(), 0);
  engine.increment_window_count();
  engine.increment_window_count();
  engine.decrement_window_count(false);
  EXPECT_EQ(engine.terminations, 0);
  EXPECT_EQ(engine_base::window_count(), 1);
  // Reaching zero with the skip flag set lowers the count but requests no termination.
  engine.decrement_window_count(true);
  EXPECT_EQ(engine.terminations, 0);
  EXPECT_EQ(engine_base::window_count(), 0);
  // Already zero: stays zero and terminates.
  engine.decrement_window_count(false);
  EXPECT_EQ(engine.terminations, 1);
  EXPECT_EQ(engine_base::window_count(), 0);
  engine.increment_window_count();
  // From 1 to 0 without the flag is the ordinary last window, which brings the total to two
  // terminations.
  engine.decrement_window_count(false);
  EXPECT_EQ(engine.terminations, 2);
}

TEST(RecentWebMessages, The65thEvictsTheOldest) {
  // The list outlives each test, so it is emptied before use and again at the end.
  recent_web_messages().clear();
  for (int i = 0; i < 65; ++i) {
    std::string message = "m";
    message += std::to_string(i);
    record_web_message(message, L"https://a.test/" + std::to_wstring(i));
  }
  const auto& queue = recent_web_messages();
  // Messages m0 to m64 make 65, one above the limit, so m0 drops out and m1 becomes the oldest.
  // Text and source must leave together.
  ASSERT_EQ(queue.size(), 64u);
  EXPECT_EQ(queue.front().message, "m1");
  EXPECT_EQ(queue.back().message, "m64");
  EXPECT_EQ(queue.back().source, L"https://a.test/64");
  recent_web_messages().clear();
}

}  // namespace
}  // namespace webview::detail
