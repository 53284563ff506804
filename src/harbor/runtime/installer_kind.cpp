#include "harbor/runtime/installer_kind.h"

#include <array>
#include <utility>

namespace harbor {

namespace {

// Read through a volatile view so the compiler keeps the bytes the packaging step patches.
volatile const char kMarker[] = "HARBOR__BUNDLE_TYPE_VAR_NSS";
static_assert(sizeof(kMarker) == 28);

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kKinds{{
    {"DEB", "deb"}, {"RPM", "rpm"}, {"APP", "appimage"}, {"PAC", "unknown"}, {"MSI", "msi"}, {"NSS", "nsis"}}};

}  // namespace

std::string installer_kind_name(std::string_view marker) {
  if (marker.size() != kInstallerKindPrefix.size() + 3 || !marker.starts_with(kInstallerKindPrefix)) return "unknown";
  for (auto [code, name] : kKinds)
    if (marker.substr(kInstallerKindPrefix.size()) == code) return std::string(name);
  return "unknown";
}

std::string installer_kind_marker() {
  std::string out;
  for (std::size_t i = 0; i + 1 < sizeof(kMarker); ++i) out += kMarker[i];
  return out;
}

std::optional<std::string> installer_kind() {
  const std::string marker = installer_kind_marker();
  // A marker that names no kind (another length, prefix or code) answers nothing.
  if (marker.size() != kInstallerKindPrefix.size() + 3 || !marker.starts_with(kInstallerKindPrefix)) return std::nullopt;
  for (auto [code, name] : kKinds)
    if (marker.substr(kInstallerKindPrefix.size()) == code) return std::string(name);
  return std::nullopt;
}

}  // namespace harbor
