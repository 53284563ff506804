// The updater's work without the bridge: building a call's updater, the check, the
// download with its events, the signature check and the installer's preparation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "harbor/platform/http.h"
#include "harbor/platform/package_buffer.h"
#include "harbor/plugins/updater/manifest.h"
#include "harbor/plugins/updater/settings.h"
#include "harbor/bridge/resource_table.h"

namespace harbor::plugins::updater {

using Bytes = std::vector<std::uint8_t>;

/// Packages above this size are refused, whatever the server says of their length.
inline constexpr std::uint64_t kMaxPackageBytes = 1ull << 30;

/// "harbor-plugin-updater/1.0.0".
extern const char* const kUserAgent;

/// What the host is: the values of the endpoint templates and the restart arguments.
struct HostFacts {
  std::string target = "windows";  // operating-system name
  std::string arch = "x86_64";
  std::string bundle_type = "nsis";  // the installer kind's name
  std::optional<std::filesystem::path> executable;
  std::vector<std::string> arguments;  // this process's, after the program path
};

/// The call's own request settings.
struct CallOptions {
  platform::HttpHeaders headers;
  std::optional<std::uint64_t> timeout_ms;
  std::optional<support::Url> proxy;
  std::optional<std::string> target;
};

/// Reads a "headers" argument: an array of [name, value] pairs of texts. Type faults are
/// returned as `type_fault`; a bad name or value as the header errors.
Result<platform::HttpHeaders> read_header_pairs(const JsonValue& value, std::string* type_fault);
/// "invalid HTTP header name" / "failed to parse header value", or success.
Result<void> check_header(std::string_view name, std::string_view value);

/// A proxy the client cannot use ends a check or a download before any request is sent.
Result<void> check_proxy(const std::optional<std::string>& proxy);

/// The HTTP request of a check or a download: Accept added when the headers have none.
platform::HttpRequest make_http_request(std::string url, platform::HttpHeaders headers, std::string_view accept,
                                        std::optional<std::uint64_t> timeout_ms, const std::optional<std::string>& proxy,
                                        bool accept_invalid_certs, bool accept_invalid_hostnames);

/// A release kept for download and installation.
struct KeptRelease final : Resource {
  support::SemanticVersion current_version;
  support::SemanticVersion version;
  std::optional<std::string> date;  // RFC 3339
  std::optional<std::string> notes;
  JsonValue raw_json;
  std::string download_url;
  std::string signature;
  std::string platform_key;
  platform::HttpHeaders headers;
  std::optional<std::uint64_t> timeout_ms;
  std::optional<std::string> proxy;
  bool insecure_transport = false;
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  bool require_signed_version = false;
  WindowsUpdateInstallMode install_mode = WindowsUpdateInstallMode::Passive;
  std::vector<std::string> installer_args;
  std::filesystem::path executable;
  std::filesystem::path extract_path;
  std::string pubkey;
  std::string product_name;
  std::vector<std::string> arguments;
  bool restart_after_install = true;
};

/// Verified package bytes kept for "install".
struct KeptPackage final : Resource {
  explicit KeptPackage(platform::PackageBuffer package) : bytes(std::move(package)) {}
  platform::PackageBuffer bytes;
};

/// The check: the first usable endpoint's release, or nothing when there is no update.
Result<std::shared_ptr<KeptRelease>> check_for_update(const UpdaterState& state, const CallOptions& options,
                                                      const HostFacts& host);

/// The page's description, members in their fixed order.
AnswerJson describe_release(const KeptRelease& release, ResourceId rid);

/// A download event's JSON: {"event": "Started", "data": {"contentLength": n|null}} and so on.
using DownloadEventSink = std::function<void(const AnswerJson&)>;

/// Fetches the package, sending the events in order; the bytes are not checked yet.
Result<platform::PackageBuffer> fetch_package(const KeptRelease& release, const platform::HttpHeaders& extra_headers,
                            std::optional<std::uint64_t> timeout_ms, const DownloadEventSink& on_event);

/// Fetches the package (events in order), then checks its signature.
Result<platform::PackageBuffer> download_release(const KeptRelease& release, const platform::HttpHeaders& extra_headers,
                               std::optional<std::uint64_t> timeout_ms, const DownloadEventSink& on_event);

/// The Content-Length rule: visible ASCII digits with an optional "+", else nothing.
std::optional<std::uint64_t> read_content_length(const std::string* value);

/// The signature check and the version binding.
Result<void> verify_release(const KeptRelease& release, std::span<const std::uint8_t> bytes);

enum class InstallerKind { Nsis, Msi };
struct InstallerLaunch {
  InstallerKind kind = InstallerKind::Nsis;
  std::filesystem::path folder;     // the temporary folder
  std::filesystem::path installer;  // the written or extracted installer
  std::string program;              // what the shell starts
  std::string parameters;
};

/// The installer kind from the first bytes ("invalid updater binary format" when none).
Result<std::optional<InstallerKind>> detect_package_kind(std::span<const std::uint8_t> bytes);  // nothing: a zip

/// The command-line parameters for this kind, mode, restart request and arguments.
std::string installer_parameters(InstallerKind kind, const std::filesystem::path& installer,
                                 WindowsUpdateInstallMode mode, bool restart, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& installer_args);

/// Verifies again (unless the bytes come straight from a verified download), writes or
/// extracts the installer into a new temporary folder and builds its command line.
/// Nothing is written when the check fails.
Result<InstallerLaunch> prepare_install(const KeptRelease& release, std::span<const std::uint8_t> bytes,
                                        bool verify = true);

}  // namespace harbor::plugins::updater

#include "harbor/modules/command_table.h"

namespace harbor::plugins {
/// The update plugin's command table, for checks against the access tables.
std::span<const modules::CommandEntry> updater_commands();
}  // namespace harbor::plugins
