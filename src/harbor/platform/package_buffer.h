// The memory of a downloaded update package: one range reserved up to a bound and backed
// only as bytes arrive, so the bytes never move or get copied while the body grows and a
// false declared length costs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "harbor/support/result.h"

namespace harbor::platform {

class PackageBuffer {
 public:
  /// Reserves room for up to `limit` bytes (address space only).
  explicit PackageBuffer(std::size_t limit);
  PackageBuffer(PackageBuffer&&) noexcept;
  PackageBuffer& operator=(PackageBuffer&&) noexcept;
  ~PackageBuffer();

  /// The length the sender declared: memory is backed ahead of the writer up to it at most.
  void expect(std::size_t length);
  /// Adds bytes at the end; fails when they would pass the limit or memory runs out.
  Result<void> append(std::span<const std::uint8_t> bytes);
  /// The body is complete: no more memory is backed ahead.
  void finish();

  const std::uint8_t* data() const;
  std::size_t size() const;
  std::size_t limit() const;
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size(); }
  operator std::span<const std::uint8_t>() const { return {data(), size()}; }  // NOLINT: implicit by design

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace harbor::platform
