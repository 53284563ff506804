// Threads with a settable name and stack size, and a join that reports a fatal stop.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "harbor/platform/os.h"
#include "harbor/shared/fatal.h"
#include "harbor/support/result.h"

namespace harbor {

struct ThreadOptions {
  std::string name;
  std::size_t stack_size = 2 * 1024 * 1024;

  ThreadOptions& set_name(std::string n) {
    name = std::move(n);
    return *this;
  }
  ThreadOptions& set_stack_size(std::size_t bytes) {
    stack_size = bytes;
    return *this;
  }
};

/// Shared by the thread and its handle: the thread's value or the fatal stop it ended in.
template <class T>
struct ThreadResultSlot {
  std::optional<std::variant<T, FatalStop>> outcome;
};

template <class T>
class ThreadHandle {
 public:
  ThreadHandle(std::unique_ptr<platform::NativeThread> thread, std::shared_ptr<ThreadResultSlot<T>> slot)
      : m_thread(std::move(thread)), m_slot(std::move(slot)) {}

  /// Waits for the thread, then yields its outcome exactly once.
  std::variant<T, FatalStop> join() {
    m_thread->join();
    // The thread has released its share; anything else is a broken invariant.
    if (!m_slot || m_slot.use_count() != 1 || !m_slot->outcome) fatal_stop("thread result slot is still shared or empty");
    auto outcome = std::move(*m_slot->outcome);
    m_slot.reset();
    return outcome;
  }

 private:
  std::unique_ptr<platform::NativeThread> m_thread;
  std::shared_ptr<ThreadResultSlot<T>> m_slot;
};

/// Writes the fatal-stop diagnostic for `message` on the calling thread and returns the stop.
inline FatalStop stop_from(std::string message) {
  try {
    fatal_stop(std::move(message));
  } catch (FatalStop& stop) {
    return std::move(stop);
  }
}

/// Starts `work` on a new thread at once; the OS error when it cannot be started.
template <class T, class Work>
Result<ThreadHandle<T>> spawn_thread(ThreadOptions options, Work work) {
  auto slot = std::make_shared<ThreadResultSlot<T>>();
  auto body = [slot, name = options.name, work = std::move(work)]() mutable {
    enter_spawned_thread(name);
    auto mine = std::move(slot);
    try {
      mine->outcome.emplace(std::in_place_index<0>, work());
    } catch (FatalStop& stop) {
      mine->outcome.emplace(std::in_place_index<1>, std::move(stop));
    } catch (const std::exception& error) {
      // Any other failure ends the same way: the thread's diagnostic, then its fatal stop.
      mine->outcome.emplace(std::in_place_index<1>, stop_from(error.what()));
    } catch (...) {
      mine->outcome.emplace(std::in_place_index<1>, stop_from("the thread ended with an unknown exception"));
    }
    mine.reset();  // release this thread's share before it ends
  };
  auto thread = platform::start_native_thread(options.name, options.stack_size, std::move(body));
  if (!thread) return thread.take_error();
  return ThreadHandle<T>(std::move(thread).value(), std::move(slot));
}

}  // namespace harbor
