// The package buffer on Linux: an anonymous mapping backed page by page as it is written.
// A helper thread asks the kernel to back (and zero) the next pages a few megabytes ahead
// of the writer, so that work runs beside the network reads instead of between them.
#include <sys/mman.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "harbor/platform/package_buffer.h"

namespace harbor::platform {

namespace {
constexpr std::size_t kStep = 2u << 20;      // one huge page
constexpr std::size_t kAhead = 4 * kStep;    // backed ahead of the writer at most
}  // namespace

struct PackageBuffer::Impl {
  std::uint8_t* base = nullptr;
  std::size_t limit = 0;
  std::size_t size = 0;
  std::size_t expected = 0;  // 0: unknown, so at most kAhead past the end
  std::thread helper;
  std::mutex lock;
  std::condition_variable wake;
  std::size_t wanted = 0;     // back pages up to here (guarded by lock)
  std::size_t populated = 0;  // helper's own
  bool stop = false;

  explicit Impl(std::size_t bound) : limit(bound) {
    if (limit == 0) return;
    void* p = mmap(nullptr, limit, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return;
    base = static_cast<std::uint8_t*>(p);
    madvise(base, limit, MADV_HUGEPAGE);
  }

  ~Impl() {
    stop_helper();
    if (base) munmap(base, limit);
  }

  void stop_helper() {
    if (!helper.joinable()) return;
    {
      std::lock_guard guard(lock);
      stop = true;
    }
    wake.notify_one();
    helper.join();
  }

  void run_helper() {
    std::unique_lock guard(lock);
    while (true) {
      wake.wait(guard, [&] { return stop || wanted > populated; });
      if (stop) return;
      const std::size_t end = wanted;
      guard.unlock();
      // Pages the writer reached first are left as they are; the call never changes contents.
      while (populated < end) {
        const std::size_t n = std::min(kStep, end - populated);
        if (madvise(base + populated, n, MADV_POPULATE_WRITE) != 0) return;  // old kernel: the writer faults them in
        populated += n;
      }
      guard.lock();
    }
  }

  void back_ahead() {
    std::size_t bound = expected ? std::min(expected, limit) : limit;
    std::size_t target = std::min(bound, (size + kAhead) / kStep * kStep);
    if (target <= wanted) return;
    if (!helper.joinable()) {
      if (size < kStep) return;  // small bodies need no helper
      helper = std::thread([this] { run_helper(); });
    }
    {
      std::lock_guard guard(lock);
      wanted = target;
    }
    wake.notify_one();
  }
};

PackageBuffer::PackageBuffer(std::size_t limit) : m(std::make_unique<Impl>(limit)) {}
PackageBuffer::PackageBuffer(PackageBuffer&&) noexcept = default;
PackageBuffer& PackageBuffer::operator=(PackageBuffer&&) noexcept = default;
PackageBuffer::~PackageBuffer() = default;

void PackageBuffer::expect(std::size_t length) { m->expected = length; }

Result<void> PackageBuffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  if (!m->base) return make_error("failed to reserve memory for the update package");
  if (bytes.size() > m->limit - m->size) return make_error("the update package does not fit its buffer");
  std::memcpy(m->base + m->size, bytes.data(), bytes.size());
  m->size += bytes.size();
  // Only once per step of the writer, so the lock stays out of the per-chunk path.
  if (m->size + kAhead >= m->wanted + kStep) m->back_ahead();
  return {};
}

void PackageBuffer::finish() { m->stop_helper(); }

const std::uint8_t* PackageBuffer::data() const { return m->base; }
std::size_t PackageBuffer::size() const { return m->size; }
std::size_t PackageBuffer::limit() const { return m->limit; }

}  // namespace harbor::platform
