// The deep-link plugin: the application's URL schemes and the links given to it.
#include "harbor/plugins/deep_link.h"

#include <array>

#include "harbor/bridge/bridge.h"
#include "harbor/events/listeners.h"
#include "harbor/platform/os.h"
#include "harbor/platform/url_scheme.h"
#include "harbor/plugins/plugins.h"
#include "harbor/plugins/task.h"

namespace harbor::plugins {

namespace {

// Readers of one member of an object; a missing or null member keeps the default.
class MemberReader {
 public:
  explicit MemberReader(const JsonValue& object) : m_object(object) {}

  // The member under one of its names; two names given at once is a key given twice.
  Result<const JsonValue*> find(std::string_view name, std::string_view alias = {}) const {
    auto a = m_object.find(name);
    auto b = alias.empty() ? m_object.end() : m_object.find(alias);
    if (a != m_object.end() && b != m_object.end()) return make_error("duplicate field `" + std::string(name) + "`");
    auto it = a != m_object.end() ? a : b;
    if (it == m_object.end() || it->is_null()) return static_cast<const JsonValue*>(nullptr);
    return &*it;
  }

  Result<void> texts(std::vector<std::string>& out, std::string_view name, std::string_view alias = {}) const {
    auto value = find(name, alias);
    if (!value) return value.take_error();
    if (!*value) return {};
    if (!(*value)->is_array()) return make_error("`" + std::string(name) + "`: expected a list of texts");
    out.clear();
    for (const JsonValue& item : **value) {
      if (!item.is_string()) return make_error("`" + std::string(name) + "`: expected a list of texts");
      out.push_back(item.get<std::string>());
    }
    return {};
  }

  Result<void> text(std::optional<std::string>& out, std::string_view name) const {
    auto value = find(name);
    if (!value) return value.take_error();
    if (!*value) return {};
    if (!(*value)->is_string()) return make_error("`" + std::string(name) + "`: expected a text");
    out = (*value)->get<std::string>();
    return {};
  }

  Result<void> boolean(std::optional<bool>& out, std::string_view name, std::string_view alias) const {
    auto value = find(name, alias);
    if (!value) return value.take_error();
    if (!*value) return {};
    if (!(*value)->is_boolean()) return make_error("`" + std::string(name) + "`: expected a boolean");
    out = (*value)->get<bool>();
    return {};
  }

 private:
  const JsonValue& m_object;
};

constexpr std::array<std::pair<std::string_view, DeepLinkRole>, 5> kRoles{{{"Editor", DeepLinkRole::Editor},
                                                                           {"Viewer", DeepLinkRole::Viewer},
                                                                           {"Shell", DeepLinkRole::Shell},
                                                                           {"QLGenerator", DeepLinkRole::QLGenerator},
                                                                           {"None", DeepLinkRole::None}}};

Result<DeepLinkProtocol> read_protocol(const JsonValue& value) {
  if (!value.is_object()) return make_error("a desktop protocol entry must be an object");
  MemberReader reader(value);
  DeepLinkProtocol protocol;
  if (auto r = reader.texts(protocol.schemes, "schemes"); !r) return r.take_error();
  if (auto r = reader.texts(protocol.domains, "domains"); !r) return r.take_error();
  if (auto r = reader.text(protocol.name, "name"); !r) return r.take_error();
  std::optional<std::string> role;
  if (auto r = reader.text(role, "role"); !r) return r.take_error();
  if (role) {
    auto it = std::find_if(kRoles.begin(), kRoles.end(), [&](const auto& entry) { return entry.first == *role; });
    if (it == kRoles.end())
      return make_error("`role`: unknown value `" + *role + "`, expected one of Editor, Viewer, Shell, QLGenerator, None");
    protocol.role = it->second;
  }
  return protocol;
}

Result<AssociatedDomain> read_domain(const JsonValue& value) {
  if (!value.is_object()) return make_error("a mobile entry must be an object");
  MemberReader reader(value);
  AssociatedDomain domain;
  if (auto r = reader.texts(domain.scheme, "scheme"); !r) return r.take_error();
  if (auto r = reader.text(domain.host, "host"); !r) return r.take_error();
  if (auto r = reader.texts(domain.path, "path"); !r) return r.take_error();
  if (auto r = reader.texts(domain.path_pattern, "pathPattern", "path-pattern"); !r) return r.take_error();
  if (auto r = reader.texts(domain.path_prefix, "pathPrefix", "path-prefix"); !r) return r.take_error();
  if (auto r = reader.texts(domain.path_suffix, "pathSuffix", "path-suffix"); !r) return r.take_error();
  if (auto r = reader.boolean(domain.app_link, "appLink", "app-link"); !r) return r.take_error();
  return domain;
}

Result<DeepLinkSettings> read_settings_object(const JsonValue& section) {
  if (!section.is_object()) return make_error("expected an object");
  DeepLinkSettings settings;
  MemberReader reader(section);
  auto mobile = reader.find("mobile");
  if (!mobile) return mobile.take_error();
  if (*mobile) {
    if (!(*mobile)->is_array()) return make_error("`mobile`: expected a list of entries");
    for (const JsonValue& entry : **mobile) {
      auto domain = read_domain(entry);
      if (!domain) return make_error("`mobile`: " + domain.error().message);
      settings.mobile.push_back(std::move(domain).value());
    }
  }
  auto desktop = reader.find("desktop");
  if (!desktop) return desktop.take_error();
  if (*desktop) {
    // The single-object form first, then the list form.
    if (auto single = read_protocol(**desktop)) {
      settings.desktop = std::move(single).value();
    } else {
      std::vector<DeepLinkProtocol> list;
      bool fits = (*desktop)->is_array();
      for (const JsonValue& entry : fits ? **desktop : JsonValue::array()) {
        auto protocol = read_protocol(entry);
        if (!protocol) {
          fits = false;
          break;
        }
        list.push_back(std::move(protocol).value());
      }
      if (!fits)
        return make_error(
            "`desktop`: the value matches none of the accepted forms of the desktop entry (one protocol object, or "
            "a list of protocol objects)");
      settings.desktop = std::move(list);
    }
  }
  return settings;
}

Result<std::string> protocol_arg(const bridge::Invoke& invoke) {
  auto protocol = invoke.string_arg("protocol");
  if (!protocol) return protocol;
  // The name becomes a registry key or a file name: nothing else may get through.
  if (!is_valid_scheme_name(*protocol))
    return make_error("invalid protocol `" + *protocol +
                      "`: a URL scheme starts with an ASCII letter and holds only ASCII letters, digits, \"+\", \"-\" "
                      "and \".\"");
  return protocol;
}

// The three registry commands share their argument check and their task.
template <class Work>
void registry_command(bridge::Invoke& invoke, Work work) {
  auto protocol = protocol_arg(invoke);
  if (!protocol) return invoke.reject(protocol.error().message);
  answer_in_task(invoke, [protocol = *protocol, identifier = invoke.app.config().identifier, work] {
    return work(protocol, identifier);
  });
}

void run_register(bridge::Invoke& invoke) {
  registry_command(invoke, [](const std::string& protocol, const std::string& identifier) -> Result<JsonValue> {
    if (auto r = platform::register_url_scheme(protocol, identifier); !r) return r.take_error();
    return JsonValue(nullptr);
  });
}

void run_unregister(bridge::Invoke& invoke) {
  registry_command(invoke, [](const std::string& protocol, const std::string& identifier) -> Result<JsonValue> {
    if (auto r = platform::unregister_url_scheme(protocol, identifier); !r) return r.take_error();
    return JsonValue(nullptr);
  });
}

void run_is_registered(bridge::Invoke& invoke) {
  registry_command(invoke, [](const std::string& protocol, const std::string& identifier) -> Result<JsonValue> {
    auto registered = platform::is_url_scheme_registered(protocol, identifier);
    if (!registered) return registered.take_error();
    return JsonValue(*registered);
  });
}

JsonValue current_links(DeepLinkState& state) {
  std::lock_guard lock(state.lock);
  if (!state.current) return JsonValue(nullptr);
  JsonValue links = JsonValue::array();
  for (const auto& url : *state.current) links.push_back(url.href());
  return links;
}

void run_get_current(bridge::Invoke& invoke) {
  auto state = invoke.app.app().state<DeepLinkState>();
  answer_in_task(invoke, [state]() -> Result<JsonValue> {
    if (!state) return JsonValue(nullptr);
    return current_links(*state);
  });
}

constexpr modules::CommandEntry kCommands[] = {
    {"register", run_register},
    {"unregister", run_unregister},
    {"get_current", run_get_current},
    {"is_registered", run_is_registered},
};

}  // namespace

Result<std::optional<DeepLinkSettings>> read_deep_link_settings(const JsonValue* section) {
  if (!section || section->is_null()) return std::optional<DeepLinkSettings>();
  auto settings = read_settings_object(*section);
  if (!settings) return make_error("invalid configuration `plugins.deep-link`: " + settings.error().message);
  return std::optional<DeepLinkSettings>(std::move(settings).value());
}

bool is_configured_scheme(const DeepLinkSettings& settings, std::string_view scheme) {
  auto in = [&](const DeepLinkProtocol& p) { return std::find(p.schemes.begin(), p.schemes.end(), scheme) != p.schemes.end(); };
  if (const auto* single = std::get_if<DeepLinkProtocol>(&settings.desktop)) return in(*single);
  const auto& list = std::get<std::vector<DeepLinkProtocol>>(settings.desktop);
  return std::any_of(list.begin(), list.end(), in);
}

bool is_valid_scheme_name(std::string_view scheme) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (scheme.empty() || !letter(scheme[0])) return false;
  return std::all_of(scheme.begin(), scheme.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

void forward_deep_link_arguments(DeepLinkState& state, const std::vector<std::string>& args) {
  if (!state.settings) return;
  if (args.size() != 2) return;
  auto url = support::Url::parse(args[1]);
  if (!url || !is_configured_scheme(*state.settings, url->scheme())) return;
  std::lock_guard lock(state.lock);
  state.current = std::vector<support::Url>{*url};
  // Held across the emission, so the pages hear the links in the order they became current.
  if (auto app = state.app.lock())
    (void)events::emit_event(ApplicationHandle(std::move(app)), std::string(kNewUrlEvent), JsonValue::array({url->href()}));
}

void forward_deep_link_arguments(ApplicationHandle& app, const std::vector<std::string>& args) {
  if (auto state = app.app().state<DeepLinkState>()) forward_deep_link_arguments(*state, args);
}

Result<void> set_up_deep_link(ApplicationHandle& app, std::optional<DeepLinkSettings> settings,
                              const std::vector<std::string>& args) {
  auto state = std::make_shared<DeepLinkState>(app, std::move(settings));
  // No page exists yet: the event reaches nobody, and the link becomes the current one.
  forward_deep_link_arguments(*state, args);
  app.app().manage(state);
  return {};
}

std::span<const modules::CommandEntry> deep_link_commands() { return kCommands; }

PluginDescriptor init_deep_link_plugin() {
  return make_plugin("deep-link", [](ApplicationHandle& app, const JsonValue* section) -> Result<void> {
    auto settings = read_deep_link_settings(section);
    if (!settings) return settings.take_error();
    if (auto r = set_up_deep_link(app, std::move(settings).value(), platform::process_arguments()); !r) return r;
    bridge::Bridge::of(app).register_module("deep-link", [](bridge::Invoke& invoke) {
      return modules::dispatch_command(kCommands, invoke);
    });
    return {};
  });
}

}  // namespace harbor::plugins
