#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "harbor/platform/os.h"

namespace harbor::platform {

Result<void> fill_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(std::string("getrandom failed: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

namespace {

struct StartBlock {
  std::function<void()> body;
  std::string name;
};

void* thread_entry(void* arg) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(arg));
  // Linux thread names hold 15 bytes; the framework keeps the full name itself.
  pthread_setname_np(pthread_self(), block->name.substr(0, 15).c_str());
  block->body();
  return nullptr;
}

class PosixThread final : public NativeThread {
 public:
  explicit PosixThread(pthread_t t) : m_thread(t) {}
  ~PosixThread() override {
    if (!m_joined) pthread_detach(m_thread);
  }
  void join() override {
    if (m_joined) return;
    pthread_join(m_thread, nullptr);
    m_joined = true;
  }

 private:
  pthread_t m_thread;
  bool m_joined = false;
};

}  // namespace

Result<std::unique_ptr<NativeThread>> start_native_thread(const std::string& name, std::size_t stack_size,
                                                          std::function<void()> body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (int rc = pthread_attr_setstacksize(&attr, stack_size); rc != 0) {
    pthread_attr_destroy(&attr);
    return make_error(std::strerror(rc));
  }
  auto block = std::make_unique<StartBlock>(StartBlock{std::move(body), name});
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, thread_entry, block.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return make_error(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
  block.release();
  return std::unique_ptr<NativeThread>(std::make_unique<PosixThread>(thread));
}

std::size_t current_thread_stack_size() {
  pthread_attr_t attr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  return size;
}

std::string current_thread_os_name() {
  char buf[64] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

void exit_process(int code) {
  std::fflush(nullptr);
  std::exit(code);
}

void fail_fast() { std::abort(); }

}  // namespace harbor::platform
