// The process plugin: exit and restart offered to the pages. Both only ask the event loop
// to end; the process ends on the main thread, at the exit event.
#include "harbor/bridge/bridge.h"
#include "harbor/modules/command_table.h"
#include "harbor/platform/os.h"
#include "harbor/plugins/plugins.h"
#include "harbor/support/log.h"

namespace harbor::plugins {
namespace {

constexpr char kLogTarget[] = "harbor::process";

void exit_command(bridge::Invoke& invoke) {
  auto code = invoke.i32_arg("code");
  if (!code) return invoke.reject(code.error().message);
  auto requested = invoke.app.exit(*code);
  if (requested) return invoke.resolve(JsonValue());
  // The loop is gone: nothing would carry the request out, so end here.
  log::write(log::Level::Error, kLogTarget, "failed to exit: " + requested.error().message);
  invoke.app.clean_up_before_exit();
  platform::exit_process(*code);
}

void restart_command(bridge::Invoke& invoke) {
  if (invoke.app.request_restart()) return invoke.resolve(JsonValue());
  invoke.app.clean_up_before_exit();
  restart_process(invoke.app);
}

constexpr modules::CommandEntry kProcessCommands[] = {
    {"exit", exit_command},
    {"restart", restart_command},
};

}  // namespace

std::span<const modules::CommandEntry> process_commands() { return kProcessCommands; }

PluginDescriptor init_process_plugin() {
  return make_plugin("process", [](ApplicationHandle& app, const JsonValue*) -> Result<void> {
    bridge::Bridge::of(app).register_module(
        "process", [](bridge::Invoke& invoke) { return modules::dispatch_command(process_commands(), invoke); });
    return {};
  });
}

}  // namespace harbor::plugins
