#include "harbor/plugins/single_instance_payload.h"

#include "harbor/support/utf.h"

namespace harbor::plugins {

std::string build_hand_over_payload(std::string_view cwd, std::span<const std::string> args) {
  std::string payload(cwd);
  for (const auto& arg : args) {
    payload.push_back('\0');
    payload += arg;
  }
  return payload;
}

std::optional<HandOver> read_hand_over(std::uint64_t form, const char* data, std::size_t size) {
  if (form != kHandOverForm && form != kBarHandOverForm) return std::nullopt;
  std::string_view bytes = data ? std::string_view(data, size) : std::string_view();
  char separator = '\0';
  if (form == kBarHandOverForm) {
    bytes = bytes.substr(0, bytes.find('\0'));
    separator = '|';
  }
  // Replacement never swallows an ASCII byte, so the separators survive the scrub.
  const std::string text = support::utf8_scrub(bytes);
  HandOver out;
  std::size_t start = text.find(separator);
  out.cwd = text.substr(0, start);
  while (start != std::string::npos) {
    const std::size_t next = text.find(separator, start + 1);
    out.args.push_back(text.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1));
    start = next;
  }
  return out;
}

}  // namespace harbor::plugins
