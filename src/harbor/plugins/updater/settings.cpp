#include "harbor/plugins/updater/settings.h"

#include <array>
#include <functional>

#include "harbor/plugins/updater/json_read.h"

namespace harbor::plugins::updater {

namespace {

constexpr std::string_view kStruct = "struct UpdateSettings";

Result<WindowsUpdateInstallMode> read_install_mode(const JsonValue& value) {
  if (!value.is_string()) return type_error(value, "a string");
  const auto& text = value.get_ref<const std::string&>();
  if (text == "basicUi") return WindowsUpdateInstallMode::BasicUi;
  if (text == "quiet") return WindowsUpdateInstallMode::Quiet;
  if (text == "passive") return WindowsUpdateInstallMode::Passive;
  return make_error("unknown variant `" + text + "`, expected one of `basicUi`, `quiet`, `passive`");
}

Result<std::optional<WindowsUpdateSettings>> read_windows(const JsonValue& value) {
  if (value.is_null()) return std::optional<WindowsUpdateSettings>();
  if (!value.is_object()) return type_error(value, "struct WindowsUpdateSettings");
  WindowsUpdateSettings out;
  auto args = find_member(value, "installerArgs", "installer-args");
  if (!args) return args.take_error();
  if (*args) {
    auto list = read_string_list(**args);
    if (!list) return list.take_error();
    out.installer_args = std::move(list).value();
  }
  auto mode = find_member(value, "installMode", "install-mode");
  if (!mode) return mode.take_error();
  if (*mode) {
    auto m = read_install_mode(**mode);
    if (!m) return m.take_error();
    out.install_mode = *m;
  }
  return std::optional<WindowsUpdateSettings>(std::move(out));
}

Result<std::vector<support::Url>> read_endpoints(const JsonValue& value) {
  auto list = read_string_list(value);
  if (!list) return list.take_error();
  std::vector<support::Url> out;
  for (const auto& text : *list) {
    auto url = support::Url::parse(text);
    if (!url) return url.take_error();
    out.push_back(std::move(url).value());
  }
  return out;
}

// One field: its key, its alias ("" when none) and how it is stored.
struct Field {
  std::string_view key;
  std::string_view alias;
  std::function<Result<void>(const JsonValue&, UpdateSettings&)> read;
};

Result<void> read_flag(const JsonValue& v, bool& out) {
  if (!v.is_boolean()) return type_error(v, "a boolean");
  out = v.get<bool>();
  return {};
}

const std::array<Field, 8>& fields() {
  static const std::array<Field, 8> kFields{{
      {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
       [](const JsonValue& v, UpdateSettings& s) { return read_flag(v, s.dangerous_insecure_transport_protocol); }},
      {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs",
       [](const JsonValue& v, UpdateSettings& s) { return read_flag(v, s.dangerous_accept_invalid_certs); }},
      {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
       [](const JsonValue& v, UpdateSettings& s) { return read_flag(v, s.dangerous_accept_invalid_hostnames); }},
      {"endpoints", "",
       [](const JsonValue& v, UpdateSettings& s) -> Result<void> {
         auto e = read_endpoints(v);
         if (!e) return e.take_error();
         s.endpoints = std::move(e).value();
         return {};
       }},
      {"pubkey", "",
       [](const JsonValue& v, UpdateSettings& s) -> Result<void> {
         if (!v.is_string()) return type_error(v, "a string");
         s.pubkey = v.get<std::string>();
         return {};
       }},
      {"requireSignedVersion", "require-signed-version",
       [](const JsonValue& v, UpdateSettings& s) { return read_flag(v, s.require_signed_version); }},
      {"allowDowngrades", "allow-downgrades",
       [](const JsonValue& v, UpdateSettings& s) { return read_flag(v, s.allow_downgrades); }},
      {"windows", "",
       [](const JsonValue& v, UpdateSettings& s) -> Result<void> {
         auto w = read_windows(v);
         if (!w) return w.take_error();
         s.windows = std::move(w).value();
         return {};
       }},
  }};
  return kFields;
}

constexpr std::size_t kPubkeyIndex = 4;

}  // namespace

Result<UpdateSettings> read_update_settings(const JsonValue* section) {
  static const JsonValue kNull;
  const JsonValue& value = section ? *section : kNull;
  UpdateSettings settings;
  if (value.is_object()) {
    bool has_pubkey = false;
    for (std::size_t i = 0; i < fields().size(); ++i) {
      const Field& field = fields()[i];
      auto member = find_member(value, field.key, field.alias);
      if (!member) return member.take_error();
      if (!*member) continue;
      if (i == kPubkeyIndex) has_pubkey = true;
      if (auto r = field.read(**member, settings); !r) return r.take_error();
    }
    if (!has_pubkey) return make_error("missing field `pubkey`");
    return settings;
  }
  if (value.is_array()) {
    const std::string expected = "struct UpdateSettings with " + std::to_string(fields().size()) + " elements";
    if (value.size() <= kPubkeyIndex || value.size() > fields().size())
      return make_error("invalid length " + std::to_string(value.size()) + ", expected " + expected);
    for (std::size_t i = 0; i < value.size(); ++i)
      if (auto r = fields()[i].read(value[i], settings); !r) return r.take_error();
    return settings;
  }
  return type_error(value, kStruct);
}

Result<void> validate_update_endpoints(const UpdateSettings& settings) {
  if (settings.dangerous_insecure_transport_protocol) return {};
  for (const auto& url : settings.endpoints)
    if (url.scheme() != "https") return make_error("The configured updater endpoint must use a secure protocol like `https`.");
  return {};
}

}  // namespace harbor::plugins::updater
