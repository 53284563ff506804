// The updater plugin: release check, download, signature check and installation.
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "harbor/bridge/bridge.h"
#include "harbor/modules/command_table.h"
#include "harbor/platform/os.h"
#include "harbor/platform/update_host.h"
#include "harbor/plugins/plugins.h"
#include "harbor/plugins/updater/updater.h"
#include "harbor/runtime/installer_kind.h"
#include "harbor/support/log.h"

namespace harbor::plugins {

using namespace updater;

namespace {

constexpr std::string_view kLogTarget = "harbor::updater";

HostFacts host_facts() {
  HostFacts host;
#ifdef _WIN32
  host.target = "windows";
#else
  host.target = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  host.arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  host.arch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  host.arch = "x86";
#else
  host.arch = "arm";
#endif
  host.bundle_type = installer_kind_name(installer_kind_marker());
  host.executable = platform::running_executable_path();
  host.arguments = platform::process_arguments();
  if (!host.arguments.empty()) host.arguments.erase(host.arguments.begin());  // the program path
  return host;
}

// Update commands run off the dispatching thread; each answers once through its resolver.
template <class Work>
void run_task(bridge::Invoke& invoke, Work work) {
  std::thread([invoke, work = std::move(work)]() mutable {
    try {
      work(invoke);
    } catch (const std::exception& e) {
      invoke.reject(e.what());
    }
  }).detach();
}

// The optional "headers" and "timeout" of a call; false when the call was rejected.
bool read_request_args(const bridge::Invoke& invoke, platform::HttpHeaders& headers, std::optional<std::uint64_t>& timeout) {
  if (auto value = invoke.optional_arg("headers")) {
    std::string fault;
    auto pairs = read_header_pairs(*value, &fault);
    if (!pairs) {
      if (!fault.empty()) invoke.reject(invoke.invalid_arg("headers", fault).message);
      else invoke.reject(pairs.error().message);
      return false;
    }
    headers = std::move(pairs).value();
  }
  if (auto value = invoke.optional_arg("timeout")) {
    if (!value->is_number_unsigned()) {
      invoke.reject(invoke.invalid_arg("timeout", "expected an unsigned integer of milliseconds").message);
      return false;
    }
    timeout = value->get<std::uint64_t>();
  }
  return true;
}

std::optional<std::string> read_optional_string(const bridge::Invoke& invoke, std::string_view name, bool& ok) {
  ok = true;
  auto value = invoke.optional_arg(name);
  if (!value) return std::nullopt;
  if (!value->is_string()) {
    ok = false;
    invoke.reject(invoke.invalid_arg(name, "expected a string").message);
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<bool> read_restart(const bridge::Invoke& invoke, bool& ok) {
  ok = true;
  auto value = invoke.optional_arg("restartAfterInstall");
  if (!value) return std::nullopt;
  if (!value->is_boolean()) {
    ok = false;
    invoke.reject(invoke.invalid_arg("restartAfterInstall", "expected a boolean").message);
    return std::nullopt;
  }
  return value->get<bool>();
}

void check(bridge::Invoke& invoke) {
  CallOptions options;
  if (!read_request_args(invoke, options.headers, options.timeout_ms)) return;
  bool ok = true;
  auto proxy = read_optional_string(invoke, "proxy", ok);
  if (!ok) return;
  options.target = read_optional_string(invoke, "target", ok);
  if (!ok) return;
  if (proxy) {
    auto url = support::Url::parse(*proxy);
    if (!url) return invoke.reject(url.error().message);
    options.proxy = std::move(url).value();
  }
  auto state = invoke.app.app().state<UpdaterState>();
  run_task(invoke, [state, options = std::move(options)](bridge::Invoke& call) {
    auto release = check_for_update(*state, options, host_facts());
    if (!release) return call.reject(release.error().message);
    if (!*release) return call.resolve(JsonValue(nullptr));
    const ResourceId rid = resource_table(call.app, call.window_label)->add(*release);
    call.resolve(describe_release(**release, rid));  // its members in their stated order
  });
}

// Shared by "download" and "download_and_install": the release, the channel and the
// request settings; the download itself runs on the task.
struct DownloadCall {
  std::shared_ptr<KeptRelease> release;
  std::shared_ptr<bridge::PageChannel> channel;
  platform::HttpHeaders headers;
  std::optional<std::uint64_t> timeout;
};

std::optional<DownloadCall> read_download_call(const bridge::Invoke& invoke) {
  auto rid = invoke.u32_arg("rid");
  if (!rid) return invoke.reject(rid.error().message), std::nullopt;
  auto channel = invoke.channel_arg("onEvent");
  if (!channel) return invoke.reject(channel.error().message), std::nullopt;
  DownloadCall call;
  if (!read_request_args(invoke, call.headers, call.timeout)) return std::nullopt;
  auto release = resource_table(invoke.app, invoke.window_label)->get<KeptRelease>(*rid);
  if (!release) return invoke.reject(release.error().message), std::nullopt;
  call.release = *release;
  call.channel = *channel;
  return call;
}

Result<platform::PackageBuffer> run_download(const DownloadCall& call) {
  return download_release(*call.release, call.headers, call.timeout, [&](const AnswerJson& event) {
    // A progress event the page can no longer take does not stop the download.
    (void)call.channel->send(bridge::BridgeBody(event));
  });
}

// Starts the installer and ends the process; returns only with the failure.
Error install_and_exit(const KeptRelease& release, std::span<const std::uint8_t> bytes, bool verify) {
  auto launch = prepare_install(release, bytes, verify);
  if (!launch) return launch.take_error();
  log::write(log::Level::Info, kLogTarget,
             "Executing updater " + launch->program + " with parameters: " + launch->parameters);
  if (auto r = platform::shell_start_installer(launch->program, launch->parameters); !r) return r.take_error();
  std::fflush(nullptr);
  std::_Exit(0);
}

void download(bridge::Invoke& invoke) {
  auto call = read_download_call(invoke);
  if (!call) return;
  run_task(invoke, [call = std::move(*call)](bridge::Invoke& task) {
    auto bytes = run_download(call);
    if (!bytes) return task.reject(bytes.error().message);
    auto kept = std::make_shared<KeptPackage>(std::move(bytes).value());
    task.resolve(JsonValue(resource_table(task.app, task.window_label)->add(std::move(kept))));
  });
}

void install(bridge::Invoke& invoke) {
  auto update_rid = invoke.u32_arg("updateRid");
  if (!update_rid) return invoke.reject(update_rid.error().message);
  auto bytes_rid = invoke.u32_arg("bytesRid");
  if (!bytes_rid) return invoke.reject(bytes_rid.error().message);
  bool ok = true;
  auto restart = read_restart(invoke, ok);
  if (!ok) return;
  auto table = resource_table(invoke.app, invoke.window_label);
  auto release = table->get<KeptRelease>(*update_rid);
  if (!release) return invoke.reject(release.error().message);
  auto package = table->get<KeptPackage>(*bytes_rid);
  if (!package) return invoke.reject(package.error().message);
  if (restart) (*release)->restart_after_install = *restart;
  run_task(invoke, [release = *release, package = *package](bridge::Invoke& task) {
    task.reject(install_and_exit(*release, package->bytes, true).message);
  });
}

void download_and_install(bridge::Invoke& invoke) {
  bool ok = true;
  auto restart = read_restart(invoke, ok);
  if (!ok) return;
  auto call = read_download_call(invoke);
  if (!call) return;
  if (restart) call->release->restart_after_install = *restart;
  run_task(invoke, [call = std::move(*call)](bridge::Invoke& task) {
    auto bytes = run_download(call);
    if (!bytes) return task.reject(bytes.error().message);
    task.reject(install_and_exit(*call.release, *bytes, false).message);
  });
}

constexpr modules::CommandEntry kCommands[] = {
    {"check", check},
    {"download", download},
    {"install", install},
    {"download_and_install", download_and_install},
};

Result<void> build_updater_state(ApplicationHandle& app, const JsonValue* section) {
  const std::string prefix = "error deserializing 'plugins.updater' within the application's configuration: ";
  auto settings = read_update_settings(section);
  if (!settings) return make_error(prefix + settings.error().message);
  if (auto r = validate_update_endpoints(*settings); !r) return make_error(prefix + r.error().message);
  auto state = std::make_shared<UpdaterState>();
  state->settings = std::move(settings).value();
  state->current_version = app.context().package.version;
  state->product_name = app.context().package.name;
  app.app().manage(std::move(state));
  bridge::Bridge::of(app).register_module("updater", [](bridge::Invoke& invoke) {
    return modules::dispatch_command(kCommands, invoke);
  });
  return {};
}

}  // namespace

std::span<const modules::CommandEntry> updater_commands() { return kCommands; }

PluginDescriptor init_updater_plugin() { return make_plugin("updater", build_updater_state); }

}  // namespace harbor::plugins
