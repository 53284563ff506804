#include "harbor/runtime/config.h"

namespace harbor {

void insert_json_member(JsonValue& object, std::string key, JsonValue value) {
  if (object.is_null()) object = JsonValue::object();
  object[std::move(key)] = std::move(value);
}

std::optional<FrontendAssets::Bytes> FrontendAssets::get(std::string_view path) const {
  // Files are stored uncompressed: there is no Brotli step to undo.
  auto it = m_files.find(path);
  if (it == m_files.end()) return std::nullopt;
  return it->second;
}

void FrontendAssets::for_each(const std::function<void(std::string_view, std::span<const std::uint8_t>)>& visit) const {
  for (const auto& [path, bytes] : m_files) visit(path, bytes);
}

std::vector<std::string> FrontendAssets::csp_hashes(std::string_view page_path) const {
  std::vector<std::string> out = m_global_hashes;
  if (auto it = m_page_hashes.find(page_path); it != m_page_hashes.end())
    out.insert(out.end(), it->second.begin(), it->second.end());
  return out;
}

}  // namespace harbor
