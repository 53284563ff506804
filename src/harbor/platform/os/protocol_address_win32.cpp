/*
 * Wraps a protocol's name as a localhost subdomain, under https or http.
 */
#include "harbor/platform/protocol_address.h"

namespace harbor::platform {

ProtocolAddressForm protocol_address_form(bool https) { return {https ? "https://" : "http://", ".localhost/"}; }

}  // namespace harbor::platform
