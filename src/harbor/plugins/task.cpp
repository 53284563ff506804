#include "harbor/plugins/task.h"

#include <exception>
#include <thread>

namespace harbor::plugins {

void answer_in_task(const bridge::Invoke& invoke, std::function<Result<JsonValue>()> work) {
  // The task holds the application through the call's handle, so it may outlive the loop.
  // The answer goes back through the event loop: the web view's transports are its own.
  std::thread([invoke, work = std::move(work)] {
    Result<JsonValue> result = make_error("the command's task failed");
    try {
      result = work();
    } catch (const std::exception& e) {
      result = make_error(e.what());
    }
    invoke.app.post([invoke, result = std::move(result)]() mutable { invoke.answer(std::move(result)); });
  }).detach();
}

}  // namespace harbor::plugins
