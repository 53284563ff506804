// Allocation failure ends the process at once: one line naming the size, then the
// system's fail-fast. Nothing unwinds, so no exit code 101 is produced.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "harbor/platform/os.h"

namespace {

[[noreturn]] void allocation_failed(std::size_t size) {
  std::fprintf(stderr, "memory allocation of %zu bytes failed\n", size);
  harbor::platform::fail_fast();
}

void* allocate(std::size_t size) {
  if (size == 0) size = 1;
  void* p = std::malloc(size);
  if (!p) allocation_failed(size);
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
