#include "quorvane/start.h"

#include <cstdio>

#include "harbor/app/run.h"
#include "harbor/platform/os.h"
#include "harbor/runtime/thread.h"
#include "quorvane/context/build_context.h"

namespace quorvane {

harbor::ApplicationBuilder assemble_builder() {
  auto builder = harbor::new_application_builder();
  builder.add_plugin(harbor::plugins::init_single_instance_plugin(on_second_instance));
  builder.add_plugin(harbor::plugins::init_deep_link_plugin());
  builder.add_plugin(harbor::plugins::init_opener_plugin(true));
  builder.set_setup_hook(setup_hook);
  return builder;
}

void on_second_instance(harbor::ApplicationHandle& app, const std::vector<std::string>& args, const std::string&) {
  harbor::plugins::forward_deep_link_arguments(app, args);
  // The window operations' failures are ignored.
  if (auto window = app.get_window("main")) {
    window->native()->unminimize();
    window->native()->show();
    window->native()->focus();
  }
}

harbor::Result<void> setup_hook(harbor::ApplicationHandle& app) {
  if (auto r = app.register_plugin(harbor::plugins::init_updater_plugin()); !r) return r;
  return app.register_plugin(harbor::plugins::init_process_plugin());
}

void start_application() {
  auto builder = assemble_builder();
  harbor::FrontendAssets assets;

  harbor::ThreadOptions options;
  options.set_name(kContextThreadName).set_stack_size(kContextThreadStack);
  auto thread = harbor::spawn_thread<harbor::ApplicationContext>(
      options, [assets = std::move(assets)]() mutable { return build_application_context(std::move(assets)); });
  if (!thread) harbor::fatal_stop("unable to create thread with 8MiB stack: " + thread.error().message);

  auto outcome = thread->join();
  if (outcome.index() == 1) {
    std::fputs(kContextFailureLine, stderr);
    harbor::platform::exit_process(harbor::kFatalExitCode);
  }
  auto result = harbor::run_application(std::move(builder), std::get<0>(std::move(outcome)));
  if (!result) harbor::fatal_stop(std::string(kRunFailureMessage) + ": " + result.error().message);
}

}  // namespace quorvane
