// The web view host in a real window: first page from a local server, page scripts at
// document start, the "ipc" scheme, posted messages, script evaluation, new-window
// requests and a page's window.close. One page walks through every step; the cases read
// what the run recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "gui_support.h"
#include "harbor/platform/backend.h"
#include "harbor/shared/json.h"
#include "harbor/support/log.h"
#include "local_http_server.h"
#include "x11_probe.h"

namespace harbor::e2e {
namespace {

// Loads one page into a real window and has page and host drive each other forward. SetUpTestSuite
// does this once: the page posts its result, the ticker answers with a script whose message it
// then awaits, closes the page, and quits once the view is gone. What the run saw goes into
// s_recorded, which the cases read without changing it. Two cases open an application of their own
// with a changed XDG_DATA_HOME and must put it back, since the environment is shared by the whole
// process.
constexpr char kTitle[] = "harbor web view test";

// The page's own first script fails unless the init script ran before it.
constexpr char kPage[] = R"html(<!doctype html>
<html><head><title>page</title>
<script>window.__order.push('page');</script>
</head><body>
<a id="blank" href="/popup-link" target="_blank">new window</a>
<script>
const post = (o) => window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(o));
(async () => {
  const result = {kind: 'result', order: (window.__order || []).join(','), origin: location.origin};
  const r = await fetch('ipc://localhost/probe/path?q=1', {
    method: 'POST', headers: {'Content-Type': 'text/plain', 'X-Probe': 'yes'}, body: 'ping-body'});
  result.status = r.status;
  result.reply = await r.text();
  result.replyHeader = r.headers.get('X-Reply');
  const w = window.open('/popup-open', '_blank');
  result.openReturned = w === null ? 'null' : typeof w;
  document.getElementById('blank').click();
  post(result);
})().catch((e) => post({kind: 'result', error: String(e)}));
</script></body></html>)html";

// The defaults describe a run that got nowhere, so a run that stops early fails the cases instead
// of passing with zeros.
struct Recorded {
  std::vector<platform::PostedMessage> messages;
  std::vector<platform::SchemeRequest> ipc_requests;
  std::vector<std::string> server_paths;
  int windows_before_close = -1;
  bool view_gone = false;
  bool window_stayed = false;
  int exit_code = -1;
};

// Header names are compared without regard to case. The first match wins, and a missing header
// gives an empty string.
std::string header(const platform::HeaderList& headers, const std::string& name) {
  for (const auto& [key, value] : headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return {};
}

// The result points into storage, so storage must outlive it and must not be reused for another
// search meanwhile. Null means no message of that kind.
const JsonValue* find_message(const Recorded& r, const std::string& kind, JsonValue& storage) {
  for (const auto& m : r.messages) {
    // Parsing without exceptions matters here: the message evaluated:page is not JSON and comes
    // back as a value that is no object, so it is passed over.
    storage = JsonValue::parse(m.body, nullptr, false);
    if (storage.is_object() && storage.value("kind", "") == kind) return &storage;
  }
  return nullptr;
}

class WebViewHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prepare_engine_environment();
    s_data_home = new std::string(use_fresh_data_home("webview"));
    s_server = new LocalHttpServer(std::map<std::string, std::string>{{"/", kPage}});
    s_recorded = new Recorded;
    run_once(*s_server, *s_recorded);
  }
  static void TearDownTestSuite() {
    delete s_recorded;
    delete s_server;
    delete s_data_home;
  }

  static void run_once(LocalHttpServer& server, Recorded& recorded) {
    X11Probe probe;
    auto backend = platform::make_backend();
    ASSERT_TRUE(backend) << backend.error().message;
    ApplicationContext context;
    context.config.identifier = "com.quorvane.e2e";
    context.config.build.frontend_dist = FrontendLocation{support::Url::parse(server.origin() + "/").value()};
    auto app = std::make_shared<Application>(std::move(context), "key", std::move(backend).value());

    std::mutex lock;  // scheme handlers may answer from other threads; these run on the loop
    app->set_webview_options([&](const WindowSettings&) {
      platform::WebViewOptions options;
      options.init_scripts = {"window.__order = ['init'];"};
      options.on_posted_message = [&](platform::PostedMessage message) {
        std::lock_guard guard(lock);
        recorded.messages.push_back(std::move(message));
      };
      options.schemes["ipc"] = [&](platform::SchemeRequest request, platform::SchemeResponder respond) {
        {
          // The lock covers the recording alone and is released before the answer is built. The
          // request is copied, since its method is still read below.
          std::lock_guard guard(lock);
          recorded.ipc_requests.push_back(request);
        }
        platform::SchemeResponse response;
        // The page's http origin differs from the ipc scheme and it sends the custom header
        // X-Probe, so the engine may ask with OPTIONS first. That gets 204 without a body; the
        // POST gets 202, the status the page reports back.
        response.status = request.method == "OPTIONS" ? 204 : 202;
        // Allow-Headers admits X-Probe; without Expose-Headers the page's script would read null
        // for X-Reply.
        response.headers = {{"Access-Control-Allow-Origin", "*"},
                            {"Access-Control-Allow-Headers", "*"},
                            {"Access-Control-Expose-Headers", "X-Reply"},
                            {"Content-Type", "text/plain"},
                            {"X-Reply", "from-host"}};
        if (request.method != "OPTIONS") response.body = {'p', 'o', 'n', 'g'};
        // Answer from another thread, as asynchronous commands do.
        std::thread([respond, response] { respond(response); }).detach();
      };
      return options;
    });

    WindowSettings settings;
    settings.title = kTitle;
    settings.decorations = false;
    settings.width = 640;
    settings.height = 480;

    // Matches in two ways: evaluated: as the start of a plain text, result as the kind inside
    // JSON, which JSON.stringify writes without spaces. It takes the lock, so callers must not
    // hold it.
    auto has_message = [&](const std::string& prefix) {
      std::lock_guard guard(lock);
      for (const auto& m : recorded.messages)
        if (m.body.rfind(prefix, 0) == 0 || m.body.find("\"kind\":\"" + prefix + "\"") != std::string::npos)
          return true;
      return false;
    };
    // 0 waits for the page's result, 1 for the evaluated script's message, 2 for the view to go.
    // Moving on at once keeps each script from being sent again at the next tick.
    int phase = 0;
    Ticker ticker([&] {
      auto window = app->get_window("main");
      if (!window) return true;
      // Fetched anew at every tick, because it turns null after the page closes itself; a pointer
      // kept from before would not show that.
      platform::WebView* view = window->native()->webview();
      if (phase == 0 && has_message("result")) {
        view->evaluate_script("window.webkit.messageHandlers.ipc.postMessage('evaluated:' + document.title)");
        phase = 1;
      } else if (phase == 1 && has_message("evaluated:")) {
        // Counted after the page's two attempts to open a window and before it closes.
        recorded.windows_before_close = probe.titled_windows();
        view->evaluate_script("window.close()");
        phase = 2;
      } else if (phase == 2 && !view) {
        recorded.view_gone = true;
        auto facts = probe.find(kTitle);
        // The window must still be known to the host and shown by the X server; only the view may
        // be gone.
        recorded.window_stayed = facts && facts->viewable && app->get_window("main");
        app->backend().quit(0);
        return false;
      }
      return true;
    });
    RunLimit limit(app->backend(), std::chrono::seconds(40));
    recorded.exit_code = app->backend().run([&] {
      auto window = app->create_window(settings);
      ASSERT_TRUE(window) << window.error().message;
    });
    recorded.server_paths = server.requested_paths();
  }

  static LocalHttpServer* s_server;
  static Recorded* s_recorded;
  static std::string* s_data_home;
};

std::string* WebViewHost::s_data_home = nullptr;
LocalHttpServer* WebViewHost::s_server = nullptr;
Recorded* WebViewHost::s_recorded = nullptr;

TEST_F(WebViewHost, FirstPageIsTheFrontEndLocationAndItsMessagesCarryThePageAddress) {
  ASSERT_EQ(s_recorded->exit_code, 0) << "the run did not reach its end";
  JsonValue storage;
  const JsonValue* result = find_message(*s_recorded, "result", storage);
  ASSERT_NE(result, nullptr);
  // The page reports a failed step under the same kind with an error field, so this comes before
  // the other fields are judged.
  ASSERT_FALSE(result->contains("error")) << result->dump();
  EXPECT_EQ(result->value("origin", ""), s_server->origin());
  ASSERT_FALSE(s_recorded->server_paths.empty());
  EXPECT_EQ(s_recorded->server_paths.front(), "/");
  for (const auto& m : s_recorded->messages) EXPECT_EQ(m.source_url, s_server->origin() + "/") << m.body;
}

TEST_F(WebViewHost, UserDataFolderIsTheIdentifierInTheDataHomeMadeWithItsParents) {
  EXPECT_TRUE(std::filesystem::is_directory(*s_data_home + "/com.quorvane.e2e"));
}

// A data folder that cannot be made fails the window, and nothing is left open.
TEST_F(WebViewHost, UnmakeableUserDataFolderFailsTheWindow) {
  const std::string blocker = *s_data_home + "-file";
  { std::ofstream(blocker) << "not a folder"; }
  // The parent of share is a regular file, so creating the folder fails with ENOTDIR, the message
  // checked below.
  setenv("XDG_DATA_HOME", (blocker + "/share").c_str(), 1);
  auto backend = platform::make_backend();
  ASSERT_TRUE(backend);
  ApplicationContext context;
  context.config.identifier = "com.quorvane.e2e";
  auto app = std::make_shared<Application>(std::move(context), "key", std::move(backend).value());
  std::optional<Error> failure;
  RunLimit limit(app->backend(), std::chrono::seconds(20));
  const int code = app->backend().run([&] {
    auto window = app->create_window(WindowSettings{});
    if (!window) failure = window.error();
    // 7 comes from nowhere else here, so it shows that the callback ran to its end.
    app->backend().quit(7);
  });
  // Put back before the assertions: a failed ASSERT leaves the function, and the later cases share
  // this environment.
  setenv("XDG_DATA_HOME", s_data_home->c_str(), 1);
  EXPECT_EQ(code, 7);
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->message.find("Not a directory"), std::string::npos) << failure->message;
  EXPECT_EQ(app->get_window("main"), nullptr);
}

// Without a data home the engine keeps its own default folder, after one warning.
TEST_F(WebViewHost, UnresolvableDataHomeWarnsAndTheWindowStillOpens) {
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("XDG_DATA_HOME", "", 1);
  // HOME has to go as well, because the XDG rules fall back to .local/share below it.
  unsetenv("HOME");
  std::vector<std::string> warnings;
  auto old_sink = log::set_sink([&](log::Level level, std::string_view, std::string_view message) {
    if (level == log::Level::Warn) warnings.emplace_back(message);
  });
  auto backend = platform::make_backend();
  ASSERT_TRUE(backend);
  ApplicationContext context;
  context.config.identifier = "com.quorvane.e2e";
  auto app = std::make_shared<Application>(std::move(context), "key", std::move(backend).value());
  bool created = false;
  RunLimit limit(app->backend(), std::chrono::seconds(20));
  app->backend().run([&] {
    auto window = app->create_window(WindowSettings{});
    created = window.ok() && (*window)->native()->webview() != nullptr;
    app->backend().quit(0);
  });
  // The sink writes into the local warnings, so it is replaced before this function can return.
  log::set_sink(std::move(old_sink));
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", s_data_home->c_str(), 1);
  EXPECT_TRUE(created);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("failed to resolve the app local data directory, the webview falls back to its default "
                              "data directory: ",
                              0),
            0u)
      << warnings[0];
}

TEST_F(WebViewHost, InitScriptRunsBeforeThePagesOwnScripts) {
  JsonValue storage;
  const JsonValue* result = find_message(*s_recorded, "result", storage);
  ASSERT_NE(result, nullptr);
  // The init script creates the list as ['init'] and the page appends to it. In the wrong order
  // the push would throw on the undefined list, and page would be missing.
  EXPECT_EQ(result->value("order", ""), "init,page");
}

TEST_F(WebViewHost, IpcRequestReachesTheHostAndTheAnswerReachesThePage) {
  const platform::SchemeRequest* post = nullptr;
  for (const auto& r : s_recorded->ipc_requests)
    if (r.method == "POST") post = &r;
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->url, "ipc://localhost/probe/path?q=1");
  EXPECT_EQ(header(post->headers, "X-Probe"), "yes");
  EXPECT_EQ(header(post->headers, "Origin"), s_server->origin());
  EXPECT_EQ(header(post->headers, "Content-Type").rfind("text/plain", 0), 0u);
  EXPECT_EQ(std::string(post->body.begin(), post->body.end()), "ping-body");

  JsonValue storage;
  const JsonValue* result = find_message(*s_recorded, "result", storage);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->value("status", 0), 202);
  EXPECT_EQ(result->value("reply", ""), "pong");
  EXPECT_EQ(result->value("replyHeader", ""), "from-host");
}

TEST_F(WebViewHost, EvaluatedScriptRunsInThePage) {
  bool found = false;
  for (const auto& m : s_recorded->messages) found = found || m.body == "evaluated:page";
  EXPECT_TRUE(found);
}

TEST_F(WebViewHost, NewWindowRequestsOpenNothing) {
  JsonValue storage;
  const JsonValue* result = find_message(*s_recorded, "result", storage);
  ASSERT_NE(result, nullptr);
  // The page reports the string null when window.open returned null, and the type name otherwise.
  EXPECT_EQ(result->value("openReturned", ""), "null");
  EXPECT_EQ(s_recorded->windows_before_close, 1) << "only the host's own window is on screen";
  // Neither /popup-link, behind the clicked anchor, nor /popup-open may ever have been asked for.
  for (const auto& path : s_recorded->server_paths) EXPECT_EQ(path.find("/popup"), std::string::npos) << path;
}

TEST_F(WebViewHost, PageWindowCloseRemovesOnlyTheWebView) {
  EXPECT_TRUE(s_recorded->view_gone);
  EXPECT_TRUE(s_recorded->window_stayed);
}

}  // namespace
}  // namespace harbor::e2e
