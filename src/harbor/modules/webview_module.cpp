// The web-view module: the pages ask for the web views and for the rectangle of one. Each
// window of this framework holds one web view under the window's own label, filling it.
#include "harbor/bridge/texts.h"
#include "harbor/modules/command_table.h"
#include "harbor/modules/core_modules.h"
#include "harbor/modules/window_common.h"

namespace harbor::modules {
namespace {

using bridge::texts::kWebviewNotFound;

// The web view's rectangle inside its window, through `shape`.
template <AnswerJson (*shape)(const platform::PhysicalRect&)>
void webview_command(bridge::Invoke& invoke) {
  on_event_loop(invoke, [](bridge::Invoke& call) {
    auto window = labelled_window(call, kWebviewNotFound);
    if (!window) return call.reject(window.error().message);
    platform::NativeWindow& native = *(*window)->native();
    if (!native.webview()) return call.reject(std::string(kWebviewNotFound));
    auto area = native.webview_area();
    if (!area) return call.reject(area.error().message);
    call.resolve(shape(*area));
  });
}

AnswerJson position_of(const platform::PhysicalRect& rect) { return position_answer(rect.position); }
AnswerJson size_of(const platform::PhysicalRect& rect) { return size_answer(rect.size); }

void get_all_webviews(bridge::Invoke& invoke) {
  on_event_loop(invoke, [](bridge::Invoke& call) {
    AnswerJson labels = AnswerJson::array();
    for (const auto& label : call.app.app().window_labels()) {
      auto window = call.app.get_window(label);
      if (window && window->native() && window->native()->webview()) labels.push_back(label);
    }
    call.resolve(std::move(labels));
  });
}

// Commands the handler knows but this host does not carry out: the pages are granted none
// of them, and a web view here cannot be made, moved, hidden or restyled apart from its window.
void not_supported(bridge::Invoke& invoke) { invoke.reject("command " + invoke.command + " is not supported by this host"); }

// Every command of the module but "internal_toggle_devtools", which the dispatch then
// answers "Command internal_toggle_devtools not found".
constexpr CommandEntry kWebviewCommands[] = {
    {"clear_all_browsing_data", not_supported},
    {"create_webview", not_supported},
    {"create_webview_window", not_supported},
    {"get_all_webviews", get_all_webviews},
    {"print", not_supported},
    {"reparent", not_supported},
    {"set_webview_auto_resize", not_supported},
    {"set_webview_background_color", not_supported},
    {"set_webview_focus", not_supported},
    {"set_webview_position", not_supported},
    {"set_webview_size", not_supported},
    {"set_webview_zoom", not_supported},
    {"webview_close", not_supported},
    {"webview_hide", not_supported},
    {"webview_position", webview_command<position_of>},
    {"webview_show", not_supported},
    {"webview_size", webview_command<size_of>},
};

}  // namespace

std::span<const CommandEntry> webview_commands() { return kWebviewCommands; }


}  // namespace harbor::modules
