// A top-level GTK window: placement, the frameless edge bands, the move drag, and its
// web view.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "harbor/platform/backend.h"
#include "harbor/platform/gtk/resize_borders.h"
#include "harbor/platform/gtk/webkit_view.h"

namespace harbor::platform::gtk {

/// Creates the window for `settings`, with its web view when `webview` is given.
Result<std::unique_ptr<NativeWindow>> make_gtk_window(const WindowSettings& settings,
                                                      const std::optional<IconImage>& icon, WindowCallbacks callbacks,
                                                      std::optional<WebViewOptions> webview, Guard guard);

}  // namespace harbor::platform::gtk
