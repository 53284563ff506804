/*
 * Carries a FatalStop thrown in a handler out of the native event loop: guarded() stores it and
 * asks the loop to quit, and run() rethrows it afterwards.
 */
#include "harbor/platform/backend.h"

namespace harbor::platform {

void Backend::guarded(const std::function<void()>& handler) {
  if (m_pending_stop) return;  // the loop is already ending
  try {
    handler();
  } catch (FatalStop& stop) {
    m_pending_stop = std::move(stop);
    quit_impl(kFatalExitCode);
  }
}

int Backend::run(std::function<void()> on_ready) {
  m_running = true;
  const int code = run_impl([this, on_ready = std::move(on_ready)] { guarded(on_ready); });
  m_running = false;
  if (m_pending_stop) {
    // Cleared before the throw; otherwise guarded() would skip the handlers of a later run().
    FatalStop stop = std::move(*m_pending_stop);
    m_pending_stop.reset();
    throw stop;
  }
  return code;
}

}  // namespace harbor::platform
