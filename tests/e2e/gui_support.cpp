/*
 * Process-wide environment settings for GUI tests, plus two GLib timeout sources, each tied to the
 * lifetime of a C++ object, that run on the default main context.
 */
#include "gui_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace harbor::e2e {

void prepare_engine_environment() {
  // The final 0 keeps a value that is already set.
  if (geteuid() == 0) setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
}

std::string use_fresh_data_home(const std::string& test_name) {
  std::filesystem::path base = std::filesystem::current_path() / "e2e-data" / test_name;
  std::filesystem::remove_all(base);
  const std::string home = (base / "share").string();
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  return home;
}

int requested_scale() {
  const char* scale = std::getenv("GDK_SCALE");
  // Text without a leading number gives 0 and so ends up as 1; "2.5" gives 2.
  const int value = scale ? std::atoi(scale) : 1;
  return value > 0 ? value : 1;
}

Ticker::Ticker(std::function<bool()> step) : m_source(g_timeout_source_new(20)) {
  // The source owns this heap copy: its destroy notify deletes it, whether the step returned false
  // or the destructor came first.
  auto* boxed = new std::function<bool()>(std::move(step));
  g_source_set_callback(
      m_source,
      [](gpointer data) -> gboolean {
        return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
  g_source_attach(m_source, nullptr);
}

Ticker::~Ticker() {
  // Still valid after the step ended the source, because the creation reference is held until the
  // unref.
  g_source_destroy(m_source);
  g_source_unref(m_source);
}

RunLimit::RunLimit(platform::Backend& backend, std::chrono::seconds limit, int code)
    : m_source(g_timeout_source_new_seconds(static_cast<guint>(limit.count()))) {
  // Only the backend's address is kept, so the backend must outlive this object.
  auto* boxed = new std::function<void()>([target = &backend, code] { target->quit(code); });
  g_source_set_callback(
      m_source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(m_source, nullptr);
}

RunLimit::~RunLimit() {
  g_source_destroy(m_source);
  g_source_unref(m_source);
}

}  // namespace harbor::e2e
