#include "harbor/shared/window_settings.h"

#include <functional>
#include <utility>

namespace harbor {
namespace {

using Reader = std::function<Result<void>(WindowSettings&, const JsonValue&)>;

struct FieldEntry {
  const char* camel;
  Reader read;
};

// A whole number in [0, max]; JSON parsed from text and JSON built in code differ in
// whether a positive integer is stored signed or unsigned, so accept both.
bool is_whole_in(const JsonValue& v, std::uint64_t max) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= max;
  if (v.is_number_integer()) return v.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(v.get<std::int64_t>()) <= max;
  return false;
}

Error type_error(std::string_view key, std::string_view expected) {
  return make_error("invalid type for window option `" + std::string(key) + "`: expected " +
                    std::string(expected));
}

template <class T>
Result<T> read_value(std::string_view key, const JsonValue& v);

template <>
Result<bool> read_value<bool>(std::string_view key, const JsonValue& v) {
  if (!v.is_boolean()) return type_error(key, "a boolean");
  return v.get<bool>();
}
template <>
Result<double> read_value<double>(std::string_view key, const JsonValue& v) {
  if (!v.is_number()) return type_error(key, "a number");
  return v.get<double>();
}
template <>
Result<std::string> read_value<std::string>(std::string_view key, const JsonValue& v) {
  if (!v.is_string()) return type_error(key, "a string");
  return v.get<std::string>();
}
template <>
Result<JsonValue> read_value<JsonValue>(std::string_view, const JsonValue& v) {
  return v;
}
template <>
Result<support::Url> read_value<support::Url>(std::string_view key, const JsonValue& v) {
  if (!v.is_string()) return type_error(key, "a URL string");
  auto url = support::Url::parse(v.get<std::string>());
  if (!url) return make_error("invalid URL for window option `" + std::string(key) + "`: " + url.error().message);
  return std::move(url).value();
}
template <>
Result<WindowUrl> read_value<WindowUrl>(std::string_view key, const JsonValue& v) {
  if (!v.is_string()) return type_error(key, "a path or URL string");
  const auto text = v.get<std::string>();
  // An absolute URL is external; anything else is a path inside the application.
  if (auto url = support::Url::parse(text)) return WindowUrl{std::move(url).value()};
  return WindowUrl{WindowUrl::AppPath{text}};
}
template <>
Result<PreventOverflow> read_value<PreventOverflow>(std::string_view key, const JsonValue& v) {
  if (v.is_boolean()) return PreventOverflow{v.get<bool>()};
  if (v.is_object() && v.contains("width") && v.contains("height") && is_whole_in(v["width"], UINT32_MAX) &&
      is_whole_in(v["height"], UINT32_MAX))
    return PreventOverflow{PreventOverflowMargin{v["width"].get<std::uint32_t>(), v["height"].get<std::uint32_t>()}};
  return type_error(key, "a boolean or a margin {width, height}");
}
// One of a fixed set of names; the error lists them: "a", "b" or "c".
template <class E, std::size_t N>
Result<E> read_named(std::string_view key, const JsonValue& v, const std::pair<std::string_view, E> (&names)[N]) {
  std::string expected;
  for (std::size_t i = 0; i < N; ++i) {
    if (v == names[i].first) return names[i].second;
    if (i > 0) expected += i + 1 == N ? " or " : ", ";
    expected += "\"" + std::string(names[i].first) + "\"";
  }
  return type_error(key, expected);
}
template <>
Result<Theme> read_value<Theme>(std::string_view key, const JsonValue& v) {
  return read_named<Theme>(key, v, {{"light", Theme::Light}, {"dark", Theme::Dark}});
}
template <>
Result<TitleBarStyle> read_value<TitleBarStyle>(std::string_view key, const JsonValue& v) {
  return read_named<TitleBarStyle>(
      key, v,
      {{"Visible", TitleBarStyle::Visible}, {"Transparent", TitleBarStyle::Transparent}, {"Overlay", TitleBarStyle::Overlay}});
}
template <>
Result<LogicalPosition> read_value<LogicalPosition>(std::string_view key, const JsonValue& v) {
  if (v.is_object() && v.contains("x") && v.contains("y") && v["x"].is_number() && v["y"].is_number())
    return LogicalPosition{v["x"].get<double>(), v["y"].get<double>()};
  return type_error(key, "a position {x, y}");
}
template <>
Result<Color> read_value<Color>(std::string_view key, const JsonValue& v) {
  // [r, g, b] or [r, g, b, a], each 0..255.
  if (!v.is_array() || v.size() < 3 || v.size() > 4) return type_error(key, "[r, g, b] or [r, g, b, a]");
  std::array<std::uint8_t, 4> c{0, 0, 0, 255};
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!is_whole_in(v[i], 255)) return type_error(key, "channels from 0 to 255");
    c[i] = static_cast<std::uint8_t>(v[i].get<unsigned>());
  }
  return Color{c[0], c[1], c[2], c[3]};
}
template <>
Result<BackgroundThrottling> read_value<BackgroundThrottling>(std::string_view key, const JsonValue& v) {
  return read_named<BackgroundThrottling>(key, v,
                                          {{"disabled", BackgroundThrottling::Disabled},
                                           {"suspend", BackgroundThrottling::Suspend},
                                           {"throttle", BackgroundThrottling::Throttle}});
}
template <>
Result<ScrollBarStyle> read_value<ScrollBarStyle>(std::string_view key, const JsonValue& v) {
  return read_named<ScrollBarStyle>(key, v,
                                    {{"default", ScrollBarStyle::Default}, {"fluentOverlay", ScrollBarStyle::FluentOverlay}});
}
template <>
Result<Uuid> read_value<Uuid>(std::string_view key, const JsonValue& v) {
  if (!v.is_array() || v.size() != 16) return type_error(key, "16 bytes");
  Uuid id{};
  for (std::size_t i = 0; i < 16; ++i) {
    if (!is_whole_in(v[i], 255)) return type_error(key, "16 bytes");
    id[i] = static_cast<std::uint8_t>(v[i].get<unsigned>());
  }
  return id;
}

template <class T>
struct Unwrap {
  using type = T;
  static constexpr bool optional = false;
};
template <class T>
struct Unwrap<std::optional<T>> {
  using type = T;
  static constexpr bool optional = true;
};

// Reads one member into one field; null clears an optional field.
template <auto Member>
FieldEntry field(const char* camel) {
  return {camel, [camel](WindowSettings& s, const JsonValue& v) -> Result<void> {
            auto& target = s.*Member;
            using Field = std::remove_reference_t<decltype(target)>;
            using U = Unwrap<Field>;
            if constexpr (U::optional) {
              if (v.is_null()) {
                target.reset();
                return {};
              }
            }
            auto value = read_value<typename U::type>(camel, v);
            if (!value) return value.take_error();
            target = std::move(value).value();
            return {};
          }};
}

using W = WindowSettings;

const std::vector<FieldEntry>& field_table() {
  static const std::vector<FieldEntry> table = {
      field<&W::label>("label"),
      field<&W::create>("create"),
      field<&W::url>("url"),
      field<&W::user_agent>("userAgent"),
      field<&W::drag_drop_enabled>("dragDropEnabled"),
      field<&W::center>("center"),
      field<&W::x>("x"),
      field<&W::y>("y"),
      field<&W::width>("width"),
      field<&W::height>("height"),
      field<&W::min_width>("minWidth"),
      field<&W::min_height>("minHeight"),
      field<&W::max_width>("maxWidth"),
      field<&W::max_height>("maxHeight"),
      field<&W::prevent_overflow>("preventOverflow"),
      field<&W::resizable>("resizable"),
      field<&W::maximizable>("maximizable"),
      field<&W::minimizable>("minimizable"),
      field<&W::closable>("closable"),
      field<&W::title>("title"),
      field<&W::fullscreen>("fullscreen"),
      field<&W::focus>("focus"),
      field<&W::focusable>("focusable"),
      field<&W::transparent>("transparent"),
      field<&W::maximized>("maximized"),
      field<&W::visible>("visible"),
      field<&W::decorations>("decorations"),
      field<&W::always_on_bottom>("alwaysOnBottom"),
      field<&W::always_on_top>("alwaysOnTop"),
      field<&W::visible_on_all_workspaces>("visibleOnAllWorkspaces"),
      field<&W::content_protected>("contentProtected"),
      field<&W::skip_taskbar>("skipTaskbar"),
      field<&W::window_classname>("windowClassname"),
      field<&W::no_redirection_bitmap>("noRedirectionBitmap"),
      field<&W::theme>("theme"),
      field<&W::title_bar_style>("titleBarStyle"),
      field<&W::traffic_light_position>("trafficLightPosition"),
      field<&W::hidden_title>("hiddenTitle"),
      field<&W::accept_first_mouse>("acceptFirstMouse"),
      field<&W::tabbing_identifier>("tabbingIdentifier"),
      field<&W::additional_browser_args>("additionalBrowserArgs"),
      field<&W::shadow>("shadow"),
      field<&W::window_effects>("windowEffects"),
      field<&W::incognito>("incognito"),
      field<&W::parent>("parent"),
      field<&W::proxy_url>("proxyUrl"),
      field<&W::zoom_hotkeys_enabled>("zoomHotkeysEnabled"),
      field<&W::browser_extensions_enabled>("browserExtensionsEnabled"),
      field<&W::browser_accelerator_keys>("browserAcceleratorKeys"),
      field<&W::use_https_scheme>("useHttpsScheme"),
      field<&W::devtools>("devtools"),
      field<&W::background_color>("backgroundColor"),
      field<&W::background_throttling>("backgroundThrottling"),
      field<&W::javascript_disabled>("javascriptDisabled"),
      field<&W::allow_link_preview>("allowLinkPreview"),
      field<&W::disable_input_accessory_view>("disableInputAccessoryView"),
      field<&W::data_directory>("dataDirectory"),
      field<&W::data_store_identifier>("dataStoreIdentifier"),
      field<&W::profile_identifier>("profileIdentifier"),
      field<&W::scroll_bar_style>("scrollBarStyle"),
      field<&W::limit_navigations_to_app_bound_domains>("limitNavigationsToAppBoundDomains"),
      field<&W::activity_name>("activityName"),
      field<&W::created_by_activity_name>("createdByActivityName"),
      field<&W::requested_by_scene_identifier>("requestedBySceneIdentifier"),
      field<&W::general_autofill_enabled>("generalAutofillEnabled"),
      field<&W::on_new_window>("onNewWindow"),
  };
  return table;
}

std::string kebab_case(std::string_view camel) {
  std::string out;
  for (char c : camel) {
    if (c >= 'A' && c <= 'Z') {
      out += '-';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> aliases_of(std::string_view camel) {
  std::vector<std::string> aliases;
  if (camel == "windowClassname") return aliases;  // read only as written
  auto kebab = kebab_case(camel);
  if (kebab != camel) aliases.push_back(std::move(kebab));
  if (camel == "disableInputAccessoryView") aliases.emplace_back("disable_input_accessory_view");
  return aliases;
}

}  // namespace

const std::vector<WindowSettingsKey>& window_settings_keys() {
  static const std::vector<WindowSettingsKey> keys = [] {
    std::vector<WindowSettingsKey> out;
    for (const auto& f : field_table()) out.push_back({f.camel, aliases_of(f.camel)});
    return out;
  }();
  return keys;
}

Result<WindowSettings> window_settings_from_json(const JsonValue& options) {
  if (!options.is_object()) return make_error("window options must be a JSON object");
  WindowSettings settings;
  const auto& keys = window_settings_keys();
  const auto& table = field_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const JsonValue* value = nullptr;
    if (auto it = options.find(keys[i].camel); it != options.end()) value = &*it;
    for (const auto& alias : keys[i].aliases)
      if (!value)
        if (auto it = options.find(alias); it != options.end()) value = &*it;
    if (!value) continue;
    if (auto r = table[i].read(settings, *value); !r) return r.take_error();
  }
  return settings;
}

}  // namespace harbor
