#include "harbor/platform/browser_args.h"

namespace harbor::platform {

std::string browser_arguments(const std::optional<std::string>& record_arguments,
                              const std::optional<support::Url>& proxy, bool autoplay) {
  if (record_arguments) return *record_arguments;
  std::string text = kDefaultBrowserFeatures;
  if (autoplay) text += kAutoplayArgument;
  if (proxy && (proxy->scheme() == "http" || proxy->scheme() == "socks5")) {
    text += " --proxy-server=" + proxy->scheme() + "://" + proxy->hostname();
    // A socks5 address has no default port; without one the engine's own default applies.
    if (const auto port = proxy->port_or_default()) text += ":" + std::to_string(*port);
  }
  return text;
}

}  // namespace harbor::platform
