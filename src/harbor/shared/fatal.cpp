#include "harbor/shared/fatal.h"

#include <cstdio>

namespace harbor {
namespace {
thread_local std::string t_thread_name;
thread_local bool t_named = false;
}  // namespace

std::string current_thread_name() { return t_named ? t_thread_name : std::string("main"); }

void enter_spawned_thread(std::string name) {
  t_thread_name = std::move(name);
  t_named = true;
}

void fatal_stop(std::string message, std::source_location where) {
  std::fprintf(stderr, "thread '%s' stopped at %s:%u:%u:\n%s\n", current_thread_name().c_str(), where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<unsigned>(where.column()), message.c_str());
  std::fflush(stderr);
  throw FatalStop{std::move(message)};
}

}  // namespace harbor
