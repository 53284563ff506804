// How pages reach a custom protocol of the host: prefix + protocol name + suffix + path.
// WebView2 maps protocol N to http://N.localhost/; WebKitGTK takes N://localhost/.
#pragma once

#include <string>

namespace harbor::platform {

struct ProtocolAddressForm {
  std::string prefix;
  std::string suffix;
  std::string address(const std::string& protocol) const { return prefix + protocol + suffix; }
};

/// The form of this backend; `https` is the window's HTTPS-scheme setting.
ProtocolAddressForm protocol_address_form(bool https);

}  // namespace harbor::platform
