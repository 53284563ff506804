#include "harbor/support/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace harbor::log {
namespace {

std::mutex& sink_lock() {
  static std::mutex lock;
  return lock;
}
Sink& current_sink() {
  static Sink sink;
  return sink;
}
std::atomic<int> max_level{static_cast<int>(Level::Warn)};

const char* level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "?";
}

}  // namespace

Sink set_sink(Sink sink) {
  std::lock_guard guard(sink_lock());
  Sink old = std::move(current_sink());
  current_sink() = std::move(sink);
  return old;
}

void set_max_level(Level level) { max_level.store(static_cast<int>(level)); }

bool enabled(Level level) { return static_cast<int>(level) <= max_level.load(); }

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  std::lock_guard guard(sink_lock());
  if (current_sink()) {
    current_sink()(level, target, message);
    return;
  }
  const std::string line = std::string("[") + level_name(level) + " " + std::string(target) + "] " +
                           std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace harbor::log
