// A small client for the single-instance tests: the framework's run on this build's
// backend with the single-instance and process plugins and no window. It writes what happens to
// the file named by HARBOR_PROBE_RECORD, one line per event:
//   start <pid> <cwd> <args...>     once set up (first instance)
//   handover <pid> <cwd> <args...>  for each hand-over received
// Fields are separated by 0x1f. With HARBOR_PROBE_RESTART=1 the first start of a record
// asks for a restart through the process plugin's command; with HARBOR_PROBE_HANDOVERS=N
// the probe ends with 0 after N hand-overs.
// On Linux, HARBOR_PROBE_PEER=<socket> makes it a bare peer instead: one form-1543
// message to that socket, then "answered" or "refused" on standard output.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "harbor/app/run.h"
#include "harbor/bridge/bridge.h"
#include "harbor/modules/command_table.h"
#include "harbor/platform/os.h"
#include "harbor/platform/paths.h"
#include "harbor/plugins/plugins.h"

namespace {

unsigned long process_id() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

void record(const std::string& kind, const std::string& cwd, const std::vector<std::string>& args) {
  std::ofstream out(std::getenv("HARBOR_PROBE_RECORD"), std::ios::app);
  out << kind << '\x1f' << process_id() << '\x1f' << cwd;
  for (const auto& arg : args) out << '\x1f' << arg;
  out << '\n';
}

bool record_has_start() {
  std::ifstream in(std::getenv("HARBOR_PROBE_RECORD"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("start\x1f", 0) == 0) return true;
  return false;
}

#ifndef _WIN32
int run_peer(const char* path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::printf("no connection: %s\n", std::strerror(errno));
    return 2;
  }
  const std::string payload("/peer\0/peer/quorvane", 20);
  unsigned char header[12] = {0x07, 0x06};  // 1543, little-endian
  header[8] = static_cast<unsigned char>(payload.size());
  std::string message(reinterpret_cast<char*>(header), sizeof header);
  message += payload;
  (void)send(fd, message.data(), message.size(), MSG_NOSIGNAL);
  char answer[8];
  const ssize_t n = recv(fd, answer, sizeof answer, MSG_WAITALL);
  std::printf(n == 8 ? "answered\n" : "refused\n");
  return 0;
}
#endif

void request_restart(harbor::ApplicationHandle& app) {
  auto resolver = std::make_shared<harbor::bridge::CommandResolver>(
      "plugin:process|restart", 1, 2, [](const std::string&, harbor::bridge::BridgeResponse, auto, auto) {});
  harbor::bridge::Invoke invoke{app, "main", "main", "plugin:process|restart", "restart", {}, {}, {}, nullptr, resolver};
  harbor::modules::dispatch_command(harbor::plugins::process_commands(), invoke);
}

}  // namespace

int main() {
#ifndef _WIN32
  if (const char* peer = std::getenv("HARBOR_PROBE_PEER")) return run_peer(peer);
#endif

  const char* limit = std::getenv("HARBOR_PROBE_HANDOVERS");
  const int handovers = limit ? std::atoi(limit) : 0;
  auto seen = std::make_shared<int>(0);
  auto builder = harbor::new_application_builder();
  builder.add_plugin(harbor::plugins::init_single_instance_plugin(
      [handovers, seen](harbor::ApplicationHandle& app, const std::vector<std::string>& args, const std::string& cwd) {
        record("handover", cwd, args);
        if (++*seen == handovers) (void)app.exit(0);
      }));
  builder.set_setup_hook([](harbor::ApplicationHandle& app) -> harbor::Result<void> {
    if (auto r = app.register_plugin(harbor::plugins::init_process_plugin()); !r) return r;
    const bool restart = std::getenv("HARBOR_PROBE_RESTART") && !record_has_start();
    record("start", harbor::platform::current_directory().value(), harbor::platform::process_arguments());
    if (restart) request_restart(app);
    return {};
  });
  harbor::ApplicationContext context;
  context.config.identifier = "com.quorvane.app";
  context.assets = std::make_shared<const harbor::FrontendAssets>();
  auto run = harbor::run_application(std::move(builder), std::move(context));
  std::fprintf(stderr, "probe: %s\n", run.error().message.c_str());
  return 3;
}
