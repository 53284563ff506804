// Shared pieces of the GUI tests: the engine's environment, a GTK application on the
// real backend, and polling inside the event loop.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "harbor/runtime/application.h"

namespace harbor::e2e {

/// The WebKit web process cannot set up its sandbox as root (our CI containers); only
/// then is it switched off. Call before the backend is made.
void prepare_engine_environment();

/// Points XDG_DATA_HOME at a fresh folder under the build tree (not yet created, nor its
/// parent), so that no test writes into the user's own data; returns it.
std::string use_fresh_data_home(const std::string& test_name);

/// The scale the test asked GDK for (GDK_SCALE), 1 when unset.
int requested_scale();

/// Calls `step` every 20 ms on the event-loop thread until it returns false or the
/// ticker is gone.
class Ticker {
 public:
  explicit Ticker(std::function<bool()> step);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  GSource* m_source;
};

/// Ends the loop with `code` if it is still running after `limit`, so a hung test fails
/// instead of waiting for CTest's time-out. Lives for one run.
class RunLimit {
 public:
  RunLimit(platform::Backend& backend, std::chrono::seconds limit, int code = 99);
  ~RunLimit();
  RunLimit(const RunLimit&) = delete;
  RunLimit& operator=(const RunLimit&) = delete;

 private:
  GSource* m_source;
};

}  // namespace harbor::e2e
