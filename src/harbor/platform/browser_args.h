// The additional browser arguments handed to the WebView2 environment.
#pragma once

#include <optional>
#include <string>

#include "harbor/support/url.h"

namespace harbor::platform {

/// Features the host turns off in every web view (62 characters).
inline constexpr char kDefaultBrowserFeatures[] = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
/// Added while the web view's autoplay attribute is on, its default (43 characters).
inline constexpr char kAutoplayArgument[] = " --autoplay-policy=no-user-gesture-required";

/// The argument text: the window record's own arguments replace everything unchanged;
/// otherwise the default features, the autoplay argument when `autoplay` is on, and
/// " --proxy-server=<scheme>://<host>:<port>" for an http or socks5 proxy (any other
/// proxy scheme adds nothing: the engine offers no other form).
std::string browser_arguments(const std::optional<std::string>& record_arguments,
                              const std::optional<support::Url>& proxy, bool autoplay);

}  // namespace harbor::platform
