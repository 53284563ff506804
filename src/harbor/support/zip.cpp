#include "harbor/support/zip.h"

#include <zlib.h>

#include <fstream>

namespace harbor::support {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;

struct Reader {
  std::span<const std::uint8_t> bytes;
  bool fits(std::uint64_t at, std::uint64_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
  std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); }
  std::uint32_t u32(std::uint64_t at) const {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
  }
};

Error archive_error(std::string what) { return make_error("invalid Zip archive: " + std::move(what)); }

Result<std::span<const std::uint8_t>> entry_data(const Reader& r, const ZipEntry& entry) {
  const std::uint64_t at = entry.local_header_offset;
  if (!r.fits(at, 30) || r.u32(at) != kLocalHeader) return archive_error("bad local file header");
  const std::uint64_t data = at + 30 + r.u16(at + 26) + r.u16(at + 28);
  if (!r.fits(data, entry.compressed_size)) return archive_error("entry data out of bounds");
  return r.bytes.subspan(data, entry.compressed_size);
}

Result<std::vector<std::uint8_t>> entry_contents(const Reader& r, const ZipEntry& entry) {
  auto data = entry_data(r, entry);
  if (!data) return data.take_error();
  std::vector<std::uint8_t> out;
  if (entry.method == 0) {
    if (entry.compressed_size != entry.size) return archive_error("stored entry sizes differ");
    out.assign(data->begin(), data->end());
  } else if (entry.method == 8) {
    // The declared size bounds the output, so a crafted entry cannot inflate without end.
    out.resize(entry.size);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return archive_error("inflate failed to start");
    z.next_in = const_cast<Bytef*>(data->data());
    z.avail_in = static_cast<uInt>(data->size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    const auto produced = z.total_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced != entry.size) return archive_error("corrupt deflate stream in " + entry.name);
  } else {
    return make_error("unsupported Zip compression method " + std::to_string(entry.method));
  }
  if (crc32(0, out.data(), static_cast<uInt>(out.size())) != entry.crc32) return archive_error("CRC mismatch in " + entry.name);
  return out;
}

}  // namespace

Result<std::vector<ZipEntry>> read_zip_directory(std::span<const std::uint8_t> archive) {
  Reader r{archive};
  if (archive.size() < 22) return archive_error("could not find central directory end");
  // The end record sits in the last 22 bytes plus at most a 64 KiB comment.
  std::uint64_t end = archive.size() - 22;
  const std::uint64_t lowest = end > 0xffff ? end - 0xffff : 0;
  while (r.u32(end) != kEndOfDirectory) {
    if (end == lowest) return archive_error("could not find central directory end");
    --end;
  }
  const std::uint16_t count = r.u16(end + 10);
  const std::uint32_t size = r.u32(end + 12);
  const std::uint32_t offset = r.u32(end + 16);
  if (count == 0xffff || size == 0xffffffff || offset == 0xffffffff) return make_error("Zip64 archives are not supported");
  if (!r.fits(offset, size)) return archive_error("central directory out of bounds");

  std::vector<ZipEntry> entries;
  std::uint64_t at = offset;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (!r.fits(at, 46) || r.u32(at) != kDirectoryEntry) return archive_error("bad central directory entry");
    ZipEntry e;
    if (r.u16(at + 8) & 1) return make_error("encrypted Zip entries are not supported");
    e.method = r.u16(at + 10);
    e.crc32 = r.u32(at + 16);
    e.compressed_size = r.u32(at + 20);
    e.size = r.u32(at + 24);
    const std::uint16_t name_length = r.u16(at + 28), extra = r.u16(at + 30), comment = r.u16(at + 32);
    e.local_header_offset = r.u32(at + 42);
    if (!r.fits(at + 46, name_length)) return archive_error("entry name out of bounds");
    e.name.assign(reinterpret_cast<const char*>(archive.data() + at + 46), name_length);
    entries.push_back(std::move(e));
    at += 46ull + name_length + extra + comment;
  }
  return entries;
}

bool is_safe_zip_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  std::string_view rest = name;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part == "." || part == ".." || part.find(':') != std::string_view::npos) return false;
    if (part.empty() && slash != std::string_view::npos) return false;  // "a//b"
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

Result<void> extract_zip(std::span<const std::uint8_t> archive, const std::filesystem::path& folder) {
  auto entries = read_zip_directory(archive);
  if (!entries) return entries.take_error();
  for (const auto& entry : *entries)
    if (!is_safe_zip_entry_name(entry.name))
      return make_error("the archive entry `" + entry.name + "` would be extracted outside the target folder");

  Reader r{archive};
  for (const auto& entry : *entries) {
    const std::filesystem::path target = folder / std::filesystem::path(entry.name);
    std::error_code ec;
    if (entry.is_directory()) {
      std::filesystem::create_directories(target, ec);
      if (ec) return make_error(ec.message());
      continue;
    }
    auto contents = entry_contents(r, entry);
    if (!contents) return contents.take_error();
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return make_error(ec.message());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(contents->data()), static_cast<std::streamsize>(contents->size()));
    if (!out) return make_error("failed to write " + target.string());
  }
  return {};
}

}  // namespace harbor::support
