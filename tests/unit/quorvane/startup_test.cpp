// The start: builder assembly, the context thread, and the order of run_application.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "harbor/app/run.h"
#include "harbor/platform/os.h"
#include "harbor/platform/test_double/test_backend.h"
#include "harbor/runtime/application.h"
#include "harbor/runtime/thread.h"
#include "harbor/support/z85.h"
#include "quorvane/context/build_context.h"
#include "quorvane/start.h"

namespace {

using harbor::ApplicationHandle;
using harbor::FatalStop;
using harbor::Result;

std::vector<std::string> names_of(const std::vector<harbor::PluginDescriptor>& plugins) {
  std::vector<std::string> names;
  for (const auto& p : plugins) names.push_back(p.name);
  return names;
}

// The whole vector is compared, so an extra plugin fails the test just as a missing or moved one
// does.
TEST(Builder, HoldsTheThreePluginsInOrder) {
  auto builder = quorvane::assemble_builder();
  EXPECT_EQ(names_of(builder.plugins()), (std::vector<std::string>{"single-instance", "deep-link", "opener"}));
}

// Z85 writes each 4 bytes as 5 characters, so a key of 16 random bytes is 16 / 4 * 5 = 20
// characters long. Decoding it back also proves that every character belongs to the Z85 alphabet.
TEST(Builder, CallKeyIsTwentyZ85CharactersFromTheRandomSource) {
  // A set drops duplicates, so it ends with four entries only if all four builders drew different
  // keys.
  std::set<std::string> keys;
  for (int i = 0; i < 4; ++i) {
    auto builder = harbor::new_application_builder();
    const auto& key = builder.call_key();
    ASSERT_EQ(key.size(), 20u);
    auto bytes = harbor::support::z85_decode(key);
    ASSERT_TRUE(bytes.has_value()) << key;
    EXPECT_EQ(bytes->size(), 16u);
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 4u) << "every run draws its own key";
}

// The later plugin does not take over the earlier one's place: the list goes from a, to a b, to b
// a.
TEST(Builder, AddPluginReplacesAnEarlierPluginOfTheSameName) {
  auto builder = harbor::new_application_builder();
  builder.add_plugin(harbor::make_plugin("a")).add_plugin(harbor::make_plugin("b")).add_plugin(harbor::make_plugin("a"));
  EXPECT_EQ(names_of(builder.plugins()), (std::vector<std::string>{"b", "a"}));
}

TEST(Builder, ReservedOrMalformedPluginNamesAreAFatalStop) {
  for (const char* name : {"core", "harbor", "", "Upper", "has space"}) {
    // ADD_FAILURE records the failure without leaving the test, so one accepted name does not hide
    // the result for the names after it.
    try {
      (void)harbor::make_plugin(name);
      ADD_FAILURE() << "accepted plugin name '" << name << "'";
    } catch (const FatalStop& stop) {
      // Searching backwards from position 0 can only match at the very start, so a result of 0
      // means the message begins with these words.
      EXPECT_EQ(stop.message.rfind("valid plugin", 0), 0u) << stop.message;
    }
  }
}

TEST(ContextThread, RunsWithItsNameAndAnEightMebibyteStack) {
  harbor::ThreadOptions options;
  options.set_name(quorvane::kContextThreadName).set_stack_size(quorvane::kContextThreadStack);
  struct Seen {
    std::string name, os_name;
    std::size_t stack = 0;
  };
  // The body runs on the new thread, so all three readings describe that thread and not the one
  // running the test.
  auto thread = harbor::spawn_thread<Seen>(options, [] {
    return Seen{harbor::current_thread_name(), harbor::platform::current_thread_os_name(),
                harbor::platform::current_thread_stack_size()};
  });
  ASSERT_TRUE(thread.ok()) << thread.error().message;
  auto outcome = thread->join();
  // The join yields one of two alternatives: index 0 holds the value the body returned, index 1
  // the FatalStop that ended it.
  ASSERT_EQ(outcome.index(), 0u);
  const Seen& seen = std::get<0>(outcome);
  EXPECT_EQ(seen.name, "harbor-generated-context-builder");
  // Linux keeps 15 bytes of a thread's name; Windows keeps the whole description.
  EXPECT_EQ(std::string(quorvane::kContextThreadName).rfind(seen.os_name, 0), 0u) << seen.os_name;
  // The prefix check above would also accept an empty name. This minimum rules that out and still
  // admits the cut Linux form, "harbor-generate", which is exactly 15 bytes.
  EXPECT_GE(seen.os_name.size(), 15u);
  // The stack is checked as a range, from 8 MiB up to but not including 9 MiB, which leaves room
  // for a system that rounds the size up or adds to it.
  EXPECT_GE(seen.stack, 8u * 1024 * 1024);
  EXPECT_LT(seen.stack, 9u * 1024 * 1024);
}

TEST(ContextThread, AThreadThatCannotBeStartedReportsTheSystemError) {
  // A reservation larger than the address space: the system refuses the thread.
  bool ran = false;
  // The shift starts from a std::size_t because shifting a plain int by 50 bits is undefined.
  auto thread = harbor::spawn_thread<int>(harbor::ThreadOptions{}.set_name("huge").set_stack_size(std::size_t{1} << 50),
                                          [&] {
                                            ran = true;
                                            return 0;
                                          });
  ASSERT_FALSE(thread.ok());
  // Only the fixed part of the text is matched, as the number and wording that go with it depend
  // on the system.
  EXPECT_NE(thread.error().message.find("os error "), std::string::npos) << thread.error().message;
  EXPECT_FALSE(ran);
}

// An exception that escapes a thread's function ends the process, so the stop has to be caught on
// the worker and carried over as a value. The join returns it as the second alternative and does
// not throw it again.
TEST(ContextThread, AFatalStopOnTheThreadIsHandedToTheJoin) {
  // The return type is spelled out because the body has no return statement: it would be deduced
  // as void and not fit a thread that yields int.
  auto thread = harbor::spawn_thread<int>(harbor::ThreadOptions{}.set_name("worker"), []() -> int {
    harbor::fatal_stop("broken constant");
  });
  ASSERT_TRUE(thread.ok());
  auto outcome = thread->join();
  ASSERT_EQ(outcome.index(), 1u);
  EXPECT_EQ(std::get<1>(outcome).message, "broken constant");
}

// Two routes lead to the stop: a std::exception passes on its what() text, and anything else gets
// a fixed message.
TEST(ContextThread, AnyOtherExceptionOnTheThreadEndsAsAFatalStopToo) {
  auto thrown = harbor::spawn_thread<int>(harbor::ThreadOptions{}.set_name("worker"), []() -> int {
    throw std::runtime_error("bad table");
  });
  ASSERT_TRUE(thrown.ok());
  auto outcome = thrown->join();
  ASSERT_EQ(outcome.index(), 1u);
  EXPECT_EQ(std::get<1>(outcome).message, "bad table");

  // An int has no what() to read, so this takes the route with the fixed message.
  auto odd = harbor::spawn_thread<int>(harbor::ThreadOptions{}.set_name("worker"), []() -> int { throw 7; });
  ASSERT_TRUE(odd.ok());
  outcome = odd->join();
  ASSERT_EQ(outcome.index(), 1u);
  EXPECT_EQ(std::get<1>(outcome).message, "the thread ended with an unknown exception");
}

// A context with one window "main" and no rules, for runs on the test double.
harbor::ApplicationContext test_context() {
  harbor::ApplicationContext context;
  context.config.identifier = "com.example.test";
  harbor::WindowSettings main;
  main.label = "main";
  main.title = "Test";
  context.config.app.windows.push_back(main);
  // Of the plugins in the order test only "second" has a section, so that test sees both a plugin
  // with settings and plugins without.
  context.config.plugins.insert_plugin_setting("second", harbor::JsonValue{{"key", "value"}});
  // The updater registered by the setup hook needs its section.
  context.config.plugins.insert_plugin_setting("updater", harbor::JsonValue{{"pubkey", "K"}});
  context.assets = std::make_shared<const harbor::FrontendAssets>();
  return context;
}

// Shared by pointer, so that the callbacks, which move into the run with the builder, write to the
// same list the test reads afterwards.
struct Recorder {
  std::vector<std::string> events;
};

TEST(Run, InitialisesPluginsInOrderWithTheirSettingsThenSetsUpOnceAfterTheWindow) {
  auto rec = std::make_shared<Recorder>();
  auto backend = std::make_unique<harbor::platform::TestBackend>();
  // The run takes ownership of the backend. This plain pointer is for use inside the callbacks,
  // while the backend is alive; the journal taken below is what gets read after the run.
  auto* test_backend = backend.get();
  auto created = backend->journal();

  auto builder = harbor::new_application_builder();
  for (const char* name : {"first", "second", "third"}) {
    // The settings pointer is null for a plugin without a section, so "first" records its bare
    // name while "second" records its name, an equals sign and the JSON.
    builder.add_plugin(harbor::make_plugin(name, [rec, name](ApplicationHandle& app, const harbor::JsonValue* settings) {
      EXPECT_EQ(app.get_window("main"), nullptr) << "plugins are initialised before any window";
      rec->events.push_back(std::string(name) + (settings ? "=" + settings->dump() : ""));
      return Result<void>{};
    }));
  }
  builder.set_setup_hook([rec, test_backend](ApplicationHandle& app) -> Result<void> {
    rec->events.push_back(app.get_window("main") ? "setup with main" : "setup without main");
    test_backend->request_close(0);
    return {};
  });

  auto code = harbor::run_application_loop(std::move(builder), test_context(), std::move(backend));
  ASSERT_TRUE(code.ok()) << code.error().message;
  EXPECT_EQ(*code, 0) << "the last window closed ends the loop with 0";
  // An exact match also shows that the setup hook ran once and after all three plugins.
  EXPECT_EQ(rec->events,
            (std::vector<std::string>{"first", "second={\"key\":\"value\"}", "third", "setup with main"}));
  ASSERT_EQ(created->size(), 1u);
  EXPECT_EQ((*created)[0].settings.title, "Test");
}

TEST(Run, SetupHookRegistersUpdaterThenProcess) {
  auto backend = std::make_unique<harbor::platform::TestBackend>();
  auto* test_backend = backend.get();
  auto builder = quorvane::assemble_builder();
  std::vector<std::string> seen;
  // This wraps the client's own hook in order to read the plugin list right after it has
  // registered its plugins. Its result is handed on, so a failure in it would still stop the run.
  builder.set_setup_hook([&](ApplicationHandle& app) {
    auto r = quorvane::setup_hook(app);
    seen = app.app().plugin_names();
    test_backend->request_close(0);
    return r;
  });
  // The updater needs its section: the compiled-in one.
  auto context = test_context();
  const auto compiled = quorvane::build_application_context({});
  // The lookup gives a pointer that is null when there is no section, so it is checked before
  // being dereferenced.
  ASSERT_NE(compiled.config.plugins.find("updater"), nullptr);
  context.config.plugins.insert_plugin_setting("updater", *compiled.config.plugins.find("updater"));
  auto code = harbor::run_application_loop(std::move(builder), std::move(context), std::move(backend));
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(seen, (std::vector<std::string>{"single-instance", "deep-link", "opener", "updater", "process"}));
}

// A setup error does not come back as the run's Result: it is thrown as a FatalStop with a prefix
// before the hook's own message. A failing plugin of the builder, by contrast, is returned as an
// error.
TEST(Run, AFailingSetupHookIsAFatalStopNamingTheError) {
  auto builder = harbor::new_application_builder();
  builder.set_setup_hook([](ApplicationHandle&) -> Result<void> { return harbor::make_error("no updater"); });
  try {
    (void)harbor::run_application_loop(std::move(builder), test_context(), std::make_unique<harbor::platform::TestBackend>());
    FAIL() << "the run returned";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.message, "Failed to setup app: no updater");
  }
}

// Windows are created before the setup hook is called, so a failure there throws while hook_ran is
// still false.
TEST(Run, AWindowThatCannotBeCreatedFailsTheSetupBeforeTheHook) {
  auto backend = std::make_unique<harbor::platform::TestBackend>();
  backend->fail_window_creation("no display");
  bool hook_ran = false;
  auto builder = harbor::new_application_builder();
  builder.set_setup_hook([&](ApplicationHandle&) -> Result<void> {
    hook_ran = true;
    return {};
  });
  EXPECT_THROW((void)harbor::run_application_loop(std::move(builder), test_context(), std::move(backend)), FatalStop);
  EXPECT_FALSE(hook_ran);
}

TEST(Run, APluginFailureIsReturnedBeforeAnyWindow) {
  auto backend = std::make_unique<harbor::platform::TestBackend>();
  auto created = backend->journal();
  auto builder = harbor::new_application_builder();
  builder.add_plugin(harbor::make_plugin("broken", [](ApplicationHandle&, const harbor::JsonValue*) -> Result<void> {
    return harbor::make_error("cannot start");
  }));
  auto code = harbor::run_application_loop(std::move(builder), test_context(), std::move(backend));
  ASSERT_FALSE(code.ok());
  EXPECT_EQ(code.error().message, "failed to initialize plugin `broken`: cannot start");
  // The empty journal shows that plugins are initialised before window creation is even attempted.
  EXPECT_TRUE(created->empty());
}

TEST(Run, ARegistrationReplacesThePluginOfTheSameNameAndAFailedOneRegistersNothing) {
  auto backend = std::make_unique<harbor::platform::TestBackend>();
  auto* test_backend = backend.get();
  auto builder = harbor::new_application_builder();
  builder.add_plugin(harbor::make_plugin("first", {}, {"/* first */"}));
  builder.add_plugin(harbor::make_plugin("demo", {}, {"/* demo, old */"}));
  std::vector<std::string> names, scripts;
  std::string failure;
  builder.set_setup_hook([&](ApplicationHandle& app) -> Result<void> {
    // On success the new "demo" takes over both the name and the page script, so neither list
    // holds the old entry next to the new one.
    if (auto r = app.register_plugin(harbor::make_plugin("demo", {}, {"/* demo, new */"})); !r) return r;
    // The initialiser fails, so the "first" given to the builder must stay registered and keep its
    // script.
    auto r = app.register_plugin(harbor::make_plugin("first", [](ApplicationHandle&, const harbor::JsonValue*) {
      return Result<void>(harbor::make_error("refused"));
    }));
    // The error is kept for the check after the run and not returned, since returning it would
    // turn the setup into a fatal stop.
    if (!r) failure = r.error().message;
    names = app.app().plugin_names();
    scripts = app.app().plugin_page_scripts();
    test_backend->request_close(0);
    return {};
  });
  auto code = harbor::run_application_loop(std::move(builder), test_context(), std::move(backend));
  ASSERT_TRUE(code.ok()) << code.error().message;
  EXPECT_EQ(names, (std::vector<std::string>{"first", "demo"}));
  EXPECT_EQ(scripts, (std::vector<std::string>{"/* first */", "/* demo, new */"}));
  EXPECT_EQ(failure, "failed to initialize plugin `first`: refused");
}

TEST(Run, ACloseRefusedByTheHookKeepsTheWindow) {
  auto backend = std::make_unique<harbor::platform::TestBackend>();
  auto* test_backend = backend.get();
  auto builder = harbor::new_application_builder();
  int asked = 0;
  builder.set_setup_hook([&](ApplicationHandle& app) -> Result<void> {
    app.app().set_close_requested_hook([&](const std::string& label) {
      EXPECT_EQ(label, "main");
      // The count goes up before the comparison: the first request gives 1 > 1, false, and the
      // second 2 > 1, true.
      return ++asked > 1;  // refuse the first request, allow the second
    });
    test_backend->request_close(0);
    // The posted task runs after the first request was refused, so finding the window there proves
    // it survived. The handle is captured by copy because the hook's reference may no longer be
    // valid by then; the other captures live in the test's own frame, which outlasts the run.
    test_backend->post([&, app] {
      EXPECT_NE(app.get_window("main"), nullptr);
      test_backend->request_close(0);
    });
    return {};
  });
  auto code = harbor::run_application_loop(std::move(builder), test_context(), std::move(backend));
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(*code, 0);
}

// The exit is requested during setup with the window still open, so the 7 can only come from the
// request and not from a last window closing.
TEST(Run, ExitCodeAskedByTheApplicationEndsTheLoop) {
  auto builder = harbor::new_application_builder();
  builder.set_setup_hook([](ApplicationHandle& app) -> Result<void> {
    (void)app.exit(7);
    return {};
  });
  auto code = harbor::run_application_loop(std::move(builder), test_context(), std::make_unique<harbor::platform::TestBackend>());
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 7);
}

}  // namespace
