// The single-instance plugin: one running client per user; a second start hands its
// working directory and arguments to the running one and ends with 0.
#include <chrono>
#include <memory>
#include <thread>

#include "harbor/platform/os.h"
#include "harbor/platform/paths.h"
#include "harbor/plugins/plugins.h"
#include "harbor/plugins/single_instance_payload.h"
#include "harbor/runtime/application.h"
#include "harbor/support/log.h"

namespace harbor::plugins {
namespace {

constexpr char kLogTarget[] = "harbor::single_instance";
constexpr int kSearchAttempts = 40;
constexpr auto kSearchPause = std::chrono::milliseconds(25);
constexpr unsigned kSendTimeoutMs = 10000;

platform::SingleInstanceNames single_instance_names(const std::string& identifier) {
  return {identifier + "-sim", identifier + "-sic", identifier + "-siw"};
}

[[noreturn]] void hand_over_and_exit(ApplicationHandle& app, platform::SingleInstanceClaim& claim) {
  bool found = false;
  for (int attempt = 0; attempt < kSearchAttempts && !found; ++attempt) {
    found = claim.find_running();
    if (!found) std::this_thread::sleep_for(kSearchPause);
  }
  if (!found) {
    log::warn(kLogTarget,
              "single_instance detected an existing instance mutex, but the target window was not found within 1000ms");
  } else {
    claim.allow_foreground();
    const std::vector<std::string> args = platform::process_arguments();
    // An unreadable directory is handed over as an empty one.
    auto cwd = platform::current_directory();
    const std::string payload = build_hand_over_payload(cwd ? *cwd : std::string(), args);
    const auto outcome = claim.send(kHandOverForm, payload, kSendTimeoutMs);
    if (!outcome.delivered)
      log::warn(kLogTarget, "single_instance failed to forward arguments to the running instance within " +
                                std::to_string(kSendTimeoutMs) + "ms (error " + std::to_string(outcome.error) + ")");
  }
  app.clean_up_before_exit();
  platform::exit_process(0);
}

std::intptr_t receive_hand_over(ApplicationHandle& app, const SecondInstanceHandler& handler,
                                const platform::HandOverMessage& message) {
  const auto* data = message.payload ? message.payload->data() : nullptr;
  auto hand_over = read_hand_over(message.form, data, message.payload ? message.payload->size() : 0);
  if (hand_over && handler) handler(app, hand_over->args, hand_over->cwd);
  return 1;
}

Result<void> claim_single_instance(ApplicationHandle& app, std::shared_ptr<SecondInstanceHandler> handler) {
  std::shared_ptr<platform::SingleInstanceClaim> claim =
      app.app().backend().claim_single_instance(single_instance_names(app.config().identifier));
  if (claim->already_running()) hand_over_and_exit(app, *claim);

  // The receiver holds the application weakly: the application holds the receiver.
  std::weak_ptr<Application> weak = app.shared_app();
  claim->listen([weak, handler](const platform::HandOverMessage& message) -> std::intptr_t {
    auto strong = weak.lock();
    if (!strong) return 1;
    ApplicationHandle handle(std::move(strong));
    try {
      return receive_hand_over(handle, *handler, message);
    } catch (const FatalStop&) {
      // Inside the system's message dispatch nothing may unwind; the line is written.
      platform::exit_process(kFatalExitCode);
    }
  });
  // The guard: released by clean_up_before_exit, before a restarted process starts.
  app.app().add_exit_cleanup([claim]() mutable { claim.reset(); });
  return {};
}

}  // namespace

PluginDescriptor init_single_instance_plugin(SecondInstanceHandler handler) {
  auto shared = std::make_shared<SecondInstanceHandler>(std::move(handler));
  return make_plugin("single-instance",
                     [shared](ApplicationHandle& app, const JsonValue*) { return claim_single_instance(app, shared); });
}

}  // namespace harbor::plugins
