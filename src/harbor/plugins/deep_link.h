// The deep-link plugin's settings, state and commands.
#pragma once

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "harbor/modules/command_table.h"
#include "harbor/runtime/application.h"
#include "harbor/support/url.h"

namespace harbor::plugins {

inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";

/// One mobile entry; read and kept, without effect on the desktop.
struct AssociatedDomain {
  std::vector<std::string> scheme{"https", "http"};
  std::optional<std::string> host;
  std::vector<std::string> path;
  std::vector<std::string> path_pattern;
  std::vector<std::string> path_prefix;
  std::vector<std::string> path_suffix;
  std::optional<bool> app_link;
  friend bool operator==(const AssociatedDomain&, const AssociatedDomain&) = default;
};

enum class DeepLinkRole { Editor, Viewer, Shell, QLGenerator, None };

/// One desktop protocol entry; only `schemes` acts on the desktop.
struct DeepLinkProtocol {
  std::vector<std::string> schemes;
  std::vector<std::string> domains;
  std::optional<std::string> name;
  DeepLinkRole role = DeepLinkRole::Editor;
  friend bool operator==(const DeepLinkProtocol&, const DeepLinkProtocol&) = default;
};

struct DeepLinkSettings {
  std::vector<AssociatedDomain> mobile;
  /// One entry, or a list of them.
  std::variant<DeepLinkProtocol, std::vector<DeepLinkProtocol>> desktop = std::vector<DeepLinkProtocol>{};
  friend bool operator==(const DeepLinkSettings&, const DeepLinkSettings&) = default;
};

/// Reads the plugin's configuration section; null or absent means no settings.
Result<std::optional<DeepLinkSettings>> read_deep_link_settings(const JsonValue* section);

/// True when `scheme` is, byte for byte, one of the desktop entries' schemes.
bool is_configured_scheme(const DeepLinkSettings& settings, std::string_view scheme);

/// True for a URL scheme name: an ASCII letter, then ASCII letters, digits, "+", "-", ".".
bool is_valid_scheme_name(std::string_view scheme);

/// The plugin's managed state; the application keeps it, so it holds the application weakly.
struct DeepLinkState {
  DeepLinkState(const ApplicationHandle& handle, std::optional<DeepLinkSettings> config)
      : app(handle.weak()), settings(std::move(config)) {}
  std::weak_ptr<Application> app;
  std::optional<DeepLinkSettings> settings;
  std::mutex lock;                                 // guards `current`
  std::optional<std::vector<support::Url>> current;  // absent until a link is taken
};

/// Takes a single link argument of a configured scheme (program path first) as the
/// current link and emits it to the pages; the lock is held across the emission.
void forward_deep_link_arguments(DeepLinkState& state, const std::vector<std::string>& args);

/// Builds the state, takes a link from `args` (the program's own command line), and only
/// then stores the state, where second starts find it.
Result<void> set_up_deep_link(ApplicationHandle& app, std::optional<DeepLinkSettings> settings,
                              const std::vector<std::string>& args);

/// "register", "unregister", "get_current", "is_registered".
std::span<const modules::CommandEntry> deep_link_commands();

}  // namespace harbor::plugins
