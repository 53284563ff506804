// Reading zip archives held in memory: the central directory, and extraction of stored
// and deflated entries (zlib) into a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harbor/support/result.h"

namespace harbor::support {

struct ZipEntry {
  std::string name;
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t local_header_offset = 0;
  bool is_directory() const { return !name.empty() && name.back() == '/'; }
};

/// The entries of the central directory, in their order.
Result<std::vector<ZipEntry>> read_zip_directory(std::span<const std::uint8_t> archive);

/// True when the entry name stays inside the folder it is extracted to: relative, with
/// "/" as the only separator, no "." or ".." part, no drive letter and no backslash.
bool is_safe_zip_entry_name(std::string_view name);

/// Extracts every entry below `folder`. Every name is checked first: an unsafe one fails
/// the whole extraction before anything is written.
Result<void> extract_zip(std::span<const std::uint8_t> archive, const std::filesystem::path& folder);

}  // namespace harbor::support
