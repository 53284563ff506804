// Opening with the desktop's default handlers (GIO) and showing items through the file
// manager's D-Bus interface (org.freedesktop.FileManager1), with the folder opened by its
// default handler where no file manager answers.
#include <gio/gio.h>

#include <filesystem>
#include <memory>

#include "harbor/platform/shell.h"

namespace harbor::platform {

namespace {

namespace fs = std::filesystem;

Error glib_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return make_error(text);
}

std::string file_uri(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  std::string out = uri;
  g_free(uri);
  g_object_unref(file);
  return out;
}

Result<void> launch_default(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return glib_error(error);
  return {};
}

// One call of the file manager's interface; false when it did not answer.
bool call_file_manager(const char* method, const std::vector<std::string>& uris) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const auto& uri : uris) g_variant_builder_add(&builder, "s", uri.c_str());
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", method,
      g_variant_new("(ass)", &builder, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

// A target that names a URI scheme goes as it is; anything else is a path.
bool has_uri_scheme(const std::string& target) {
  gchar* scheme = g_uri_parse_scheme(target.c_str());
  g_free(scheme);
  return scheme != nullptr;
}

}  // namespace

Result<void> open_target(const std::string& target, const std::optional<std::string>& program) {
  if (program && *program != "inAppBrowser") {
    const gchar* argv[] = {program->c_str(), target.c_str(), nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                       &error))
      return glib_error(error);
    return {};
  }
  if (has_uri_scheme(target)) return launch_default(target);
  std::error_code ec;
  const fs::path absolute = fs::absolute(target, ec);
  if (ec) return make_error(ec.message());
  // A real folder (not a link to one) goes to the file manager first.
  if (fs::is_directory(fs::symlink_status(absolute, ec)) && call_file_manager("ShowFolders", {file_uri(absolute)}))
    return {};
  return launch_default(file_uri(absolute));
}

Result<std::string> absolute_shell_path(const std::string& path) {
  if (path.empty()) return make_error("cannot make an empty path absolute");
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return make_error(ec.message());
  return absolute.string();
}

void prepare_shell_thread() {}

Result<void> show_items_in_folder(const std::string& folder, const std::vector<std::string>& items, bool) {
  std::vector<std::string> uris;
  for (const auto& item : items) uris.push_back(file_uri(item));
  if (call_file_manager("ShowItems", uris)) return {};
  return launch_default(file_uri(folder));
}

}  // namespace harbor::platform
