#include "harbor/plugins/task.h"

#include <exception>
#include <thread>

namespace harbor::plugins {

void answer_in_task(const bridge::Invoke& invoke, std::function<Result<JsonValue>()> work) {
  // The task holds the application through the call's handle, so it may outlive the loop.
  std::thread([invoke, work = std::move(work)] {
    try {
      invoke.answer(work());
    } catch (const std::exception& e) {
      invoke.reject(e.what());
    }
  }).detach();
}

}  // namespace harbor::plugins
