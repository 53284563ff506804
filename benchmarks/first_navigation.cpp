// Time from process start to the first navigation's request, for a harbor window
// (application, GTK backend, web view host) and for a bare WebKitGTK window built the
// same way (same size, no frame, own data folder, the same custom scheme). Each
// iteration starts one process of each kind; the counters give both means and their
// ratio. Run under a display: `xvfb-run -a build/linux/benchmarks/bench_first_navigation`.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "harbor/platform/backend.h"
#include "harbor/runtime/application.h"
#include "quorvane/context/build_context.h"

// Handed to posix_spawn in time_child, so the child inherits what setenv stored, the report
// descriptor's number among it.
extern char** environ;

namespace {

constexpr char kFirstUrl[] = "harbor://localhost/";
constexpr char kReportFd[] = "HARBOR_BENCH_REPORT_FD";

// The child tells the parent that the first request has arrived, then ends.
void report_and_exit() {
  // Relies on time_child having put the pipe's write end in the environment; the descriptor keeps
  // its number across the exec.
  const int fd = std::atoi(std::getenv(kReportFd));
  const char byte = 1;
  if (::write(fd, &byte, 1) != 1) std::_Exit(3);
  // Ends the process from inside the scheme callback, without destructors or exit handlers.
  std::_Exit(0);
}

std::string data_folder(const char* kind) {
  // Named after the parent's process id, so all children of one run share the folder and main can
  // remove it by its own id. Later iterations find what earlier ones left there.
  auto folder = std::filesystem::temp_directory_path() / ("harbor-bench-" + std::to_string(::getppid())) / kind;
  return folder.string();
}

int run_harbor_child() {
  // Has to come before the backend is made: GLib reads this variable once and keeps the result.
  setenv("XDG_DATA_HOME", data_folder("harbor").c_str(), 1);
  auto backend = harbor::platform::make_backend();
  if (!backend) return 2;
  harbor::ApplicationContext context = quorvane::build_application_context({});
  context.config.build.frontend_dist = harbor::FrontendLocation{harbor::support::Url::parse(kFirstUrl).value()};
  auto app = std::make_shared<harbor::Application>(std::move(context), "key", std::move(backend).value());
  app->set_webview_options([](const harbor::WindowSettings&) {
    harbor::platform::WebViewOptions options;
    // The request is never answered: the handler ends the process, so the measured span stops at
    // the request and includes no page load.
    options.schemes["harbor"] = [](harbor::platform::SchemeRequest, harbor::platform::SchemeResponder) {
      report_and_exit();
    };
    return options;
  });
  return app->backend().run([&] {
    // Exiting here closes the pipe without a byte, which time_child returns as -1.
    if (!app->create_window(app->context().config.app.windows.at(0))) std::_Exit(2);
  });
}

int run_bare_child() {
  if (!gtk_init_check(nullptr, nullptr)) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Quorvane");
  // Size and missing frame have to match the harbor window's, or the ratio compares different
  // work.
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  const std::string folder = data_folder("bare") + "/com.quorvane.app";
  std::filesystem::create_directories(folder);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", folder.c_str(),
                                                                   "base-cache-directory", folder.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The scheme must be known to the context before the view loads kFirstUrl, or the callback that
  // reports would not run.
  webkit_web_context_register_uri_scheme(
      context, "harbor", [](WebKitURISchemeRequest*, gpointer) { report_and_exit(); }, nullptr, nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  gtk_container_add(GTK_CONTAINER(window), overlay);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), kFirstUrl);
  gtk_widget_show_all(window);
  // Nothing here calls gtk_main_quit; a successful child leaves through report_and_exit during
  // this loop.
  gtk_main();
  return 0;
}

// Starts this program as a child of `kind` and returns the seconds until it reports.
double time_child(const char* self, const char* kind) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
  setenv(kReportFd, std::to_string(pipe_fds[1]).c_str(), 1);
  char* argv[] = {const_cast<char*>(self), const_cast<char*>("--child"), const_cast<char*>(kind), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return -1;
  ::close(pipe_fds[1]);
  char byte = 0;
  // Blocks until the byte arrives. Since the parent has closed its own write end, a child that
  // dies without reporting gives end of file, read returns 0 and the wait ends.
  const bool reported = ::read(pipe_fds[0], &byte, 1) == 1;
  // Taken before waitpid, so the child's exit is not timed.
  const auto end = std::chrono::steady_clock::now();
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!reported) return -1;
  return std::chrono::duration<double>(end - start).count();
}

const char* g_self = nullptr;

void BM_FirstNavigation(benchmark::State& state) {
  double harbor_total = 0, bare_total = 0;
  for (auto _ : state) {
    const double bare = time_child(g_self, "bare");
    const double harbor = time_child(g_self, "harbor");
    // One failed child ends the whole benchmark before the counters are computed, so a -1 never
    // enters the totals.
    if (bare < 0 || harbor < 0) {
      state.SkipWithError("a child did not report its first request");
      return;
    }
    bare_total += bare;
    harbor_total += harbor;
    // Only the harbor time becomes the benchmark's own time; the bare window shows up in the
    // counters alone.
    state.SetIterationTime(harbor);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["harbor_ms"] = harbor_total / n * 1000;
  state.counters["bare_ms"] = bare_total / n * 1000;
  // Both totals cover the same number of runs, so this equals the ratio of the means: 9 s over 6 s
  // gives 1.5.
  state.counters["ratio"] = harbor_total / bare_total;
}
BENCHMARK(BM_FirstNavigation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // Checked before the benchmark library starts, so a child opens its window instead of running
  // the benchmarks again.
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
    // The engine's own processes must not keep the report pipe open.
    if (const char* fd = std::getenv(kReportFd)) fcntl(std::atoi(fd), F_SETFD, FD_CLOEXEC);
    return std::strcmp(argv[2], "harbor") == 0 ? run_harbor_child() : run_bare_child();
  }
  if (geteuid() == 0) setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
  // Static, because g_self points into this string while the benchmarks run.
  static std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  g_self = self.c_str();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("harbor-bench-" + std::to_string(::getpid())));
  return 0;
}
