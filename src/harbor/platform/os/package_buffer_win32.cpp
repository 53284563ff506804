// The package buffer on Windows: address space reserved at once, committed in steps as the
// body arrives.
#include <windows.h>

#include <cstring>

#include "harbor/platform/package_buffer.h"

namespace harbor::platform {

namespace {
constexpr std::size_t kStep = 1u << 20;
}  // namespace

struct PackageBuffer::Impl {
  std::uint8_t* base = nullptr;
  std::size_t limit = 0;
  std::size_t size = 0;
  std::size_t committed = 0;

  explicit Impl(std::size_t bound) : limit(bound) {
    if (limit) base = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, limit, MEM_RESERVE, PAGE_NOACCESS));
  }
  ~Impl() {
    if (base) VirtualFree(base, 0, MEM_RELEASE);
  }
};

PackageBuffer::PackageBuffer(std::size_t limit) : m(std::make_unique<Impl>(limit)) {}
PackageBuffer::PackageBuffer(PackageBuffer&&) noexcept = default;
PackageBuffer& PackageBuffer::operator=(PackageBuffer&&) noexcept = default;
PackageBuffer::~PackageBuffer() = default;

void PackageBuffer::expect(std::size_t) {}

Result<void> PackageBuffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  if (!m->base) return make_error("failed to reserve memory for the update package");
  if (bytes.size() > m->limit - m->size) return make_error("the update package does not fit its buffer");
  const std::size_t end = m->size + bytes.size();
  if (end > m->committed) {
    const std::size_t upto = std::min(m->limit, (end + kStep - 1) / kStep * kStep);
    if (!VirtualAlloc(m->base + m->committed, upto - m->committed, MEM_COMMIT, PAGE_READWRITE))
      return make_error("failed to allocate memory for the update package");
    m->committed = upto;
  }
  std::memcpy(m->base + m->size, bytes.data(), bytes.size());
  m->size = end;
  return {};
}

void PackageBuffer::finish() {}

const std::uint8_t* PackageBuffer::data() const { return m->base; }
std::size_t PackageBuffer::size() const { return m->size; }
std::size_t PackageBuffer::limit() const { return m->limit; }

}  // namespace harbor::platform
