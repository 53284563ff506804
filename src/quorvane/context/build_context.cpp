#include "quorvane/context/build_context.h"

#include "harbor/platform/icon.h"
#include "harbor/shared/fatal.h"
#include "quorvane/context/access_rules.h"
#include "quorvane/context/build_settings.h"

namespace quorvane {
namespace {

// A compiled-in value that does not parse stops the build of the context.
template <class T>
T expect(harbor::Result<T> result, const char* what) {
  if (!result) harbor::fatal_stop(std::string("unexpected error result: ") + what + ": " +
                                  result.error().message);
  return std::move(result).value();
}

harbor::WindowSettings main_window() {
  harbor::WindowSettings w;
  w.label = "main";
  w.create = true;
  w.url = harbor::WindowUrl{harbor::WindowUrl::AppPath{"index.html"}};
  w.center = true;
  w.width = 1280.0;
  w.height = 800.0;
  w.min_width = 800.0;
  w.min_height = 600.0;
  w.title = "Quorvane";
  w.decorations = false;
  return w;
}

harbor::PluginSettings plugin_settings() {
  harbor::PluginSettings plugins;

  harbor::JsonValue desktop;
  harbor::insert_json_member(desktop, "schemes", harbor::JsonValue::array({"quorvane"}));
  harbor::JsonValue deep_link;
  harbor::insert_json_member(deep_link, "desktop", std::move(desktop));
  plugins.insert_plugin_setting("deep-link", std::move(deep_link));

  harbor::JsonValue updater;
  harbor::insert_json_member(updater, "endpoints", harbor::JsonValue::array({build_settings::kUpdateEndpoint}));
  harbor::insert_json_member(updater, "pubkey", build_settings::kUpdatePublicKey);
  harbor::JsonValue windows;
  harbor::insert_json_member(windows, "installMode", "passive");
  harbor::insert_json_member(updater, "windows", std::move(windows));
  plugins.insert_plugin_setting("updater", std::move(updater));
  return plugins;
}

}  // namespace

harbor::ApplicationContext build_application_context(harbor::FrontendAssets assets) {
  harbor::ApplicationConfig config;
  config.product_name = "Quorvane";
  config.version = build_settings::kVersion;
  config.identifier = "com.quorvane.app";

  config.app.windows.push_back(main_window());

  config.build.dev_url = expect(harbor::support::Url::parse("http://app.localhost:3000/"), "development address");
  config.build.frontend_dist =
      harbor::FrontendLocation{expect(harbor::support::Url::parse(build_settings::kProductionOrigin), "front-end location")};

  config.bundle.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                        "icons/icon.ico"};
  config.plugins = plugin_settings();

  harbor::ApplicationContext context;
  context.config = std::move(config);
  context.assets = std::make_shared<const harbor::FrontendAssets>(std::move(assets));
  context.default_window_icon = harbor::platform::load_default_window_icon();

  context.package.name = "Quorvane";
  context.package.version = expect(harbor::support::parse_version(build_settings::kVersion), "package version");
  context.package.authors = "Quorvane Team";
  context.package.description = "Quorvane Desktop App";
  context.package.crate_name = "quorvane-desktop";

  context.access_rules = build_access_rules();
  return context;
}

}  // namespace quorvane
