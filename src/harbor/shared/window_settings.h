// The record of one window, as the framework creates it and as window options name it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "harbor/shared/json.h"
#include "harbor/support/result.h"
#include "harbor/support/url.h"

namespace harbor {

/// A page address: a path inside the application's assets, or an absolute URL.
struct WindowUrl {
  struct AppPath {
    std::string path;
    friend bool operator==(const AppPath&, const AppPath&) = default;
  };
  std::variant<AppPath, support::Url> value = AppPath{"index.html"};
  friend bool operator==(const WindowUrl&, const WindowUrl&) = default;
};

struct PreventOverflowMargin {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PreventOverflowMargin&, const PreventOverflowMargin&) = default;
};
/// On/off, or a margin.
using PreventOverflow = std::variant<bool, PreventOverflowMargin>;

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

using Uuid = std::array<std::uint8_t, 16>;

/// Every field holds the framework's default unless the application sets it.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "harbor app";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  bool no_redirection_bitmap = false;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<JsonValue> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<support::Url> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool browser_accelerator_keys = true;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<Uuid> data_store_identifier;
  std::optional<Uuid> profile_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
  bool limit_navigations_to_app_bound_domains = false;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;
  std::optional<JsonValue> on_new_window;

  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

/// One field of WindowSettings as window options name it.
struct WindowSettingsKey {
  std::string camel;                 // the declaration name, e.g. "minWidth"
  std::vector<std::string> aliases;  // kebab case ("min-width") and any other accepted spelling
};

/// The 66 keys, in declaration order.
const std::vector<WindowSettingsKey>& window_settings_keys();

/// Reads window options over the framework defaults. Accepts each key in camel case
/// and in its alias; an unknown key is ignored, an ill-typed value is an error that
/// names the key.
Result<WindowSettings> window_settings_from_json(const JsonValue& options);

}  // namespace harbor
