// The updater's configuration section and the state built from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harbor/shared/json.h"
#include "harbor/support/result.h"
#include "harbor/support/semver.h"
#include "harbor/support/url.h"

namespace harbor::plugins::updater {

enum class WindowsUpdateInstallMode : std::uint8_t { BasicUi = 0, Quiet = 1, Passive = 2 };

struct WindowsUpdateSettings {
  std::vector<std::string> installer_args;
  WindowsUpdateInstallMode install_mode = WindowsUpdateInstallMode::Passive;
};

struct UpdateSettings {
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  std::vector<support::Url> endpoints;
  std::string pubkey;
  bool require_signed_version = false;
  bool allow_downgrades = false;
  std::optional<WindowsUpdateSettings> windows;

  WindowsUpdateInstallMode install_mode() const {
    return windows ? windows->install_mode : WindowsUpdateInstallMode::Passive;
  }
};

/// Reads the section: an object by key (aliases accepted), an array by position.
Result<UpdateSettings> read_update_settings(const JsonValue* section);

/// Every endpoint must be https unless the insecure flag is set.
Result<void> validate_update_endpoints(const UpdateSettings& settings);

/// The plugin's managed state. The application's package and product names are kept
/// for the User-Agent and the temporary names.
struct UpdaterState {
  UpdateSettings settings;
  support::SemanticVersion current_version;
  std::string product_name;
};

}  // namespace harbor::plugins::updater
