#include "harbor/platform/protocol_address.h"

namespace harbor::platform {

// WebKitGTK registers the protocol itself as the URI scheme.
ProtocolAddressForm protocol_address_form(bool) { return {"", "://localhost/"}; }

}  // namespace harbor::platform
