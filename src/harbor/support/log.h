// The framework's log facility: leveled records under a target name ("harbor::image").
// Records at or below the maximum level go to the sink (standard error unless replaced).
#pragma once

#include <functional>
#include <string_view>

namespace harbor::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;

/// Replaces the sink; an empty function restores the standard-error one. Returns the old sink.
Sink set_sink(Sink sink);
/// Records above `level` are dropped. Warn by default.
void set_max_level(Level level);
bool enabled(Level level);

void write(Level level, std::string_view target, std::string_view message);
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }

}  // namespace harbor::log
