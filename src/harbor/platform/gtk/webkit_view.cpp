/*
 * Builds a WebKitGTK view for a window, answers its custom-scheme requests and carries scripts and
 * messages between host and page. create() settles the data folder and web context, registers
 * schemes, init scripts and settings, and starts the first load only when every handler is in
 * place. A scheme request is read in full, passed to the host's handler through the guard, and
 * finished on the main context with the answer or an error. Outgoing scripts queue until the
 * loop's next turn, while checked scripts and navigations flush that queue first to keep call
 * order. Once a page closes itself, m_alive turns false and later scripts and navigations do
 * nothing.
 */
#include "harbor/platform/gtk/webkit_view.h"

#include <glib/gstdio.h>
#include <strings.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "harbor/support/log.h"

namespace harbor::platform::gtk {
namespace {


// Runs `task` on the main context's thread: at once when called there, queued otherwise.
void run_on_main(std::function<void()> task) {
  // The task lives on the heap because the call may return before it runs. The destroy callback
  // frees it after the run, or when the source is dropped without running.
  auto* boxed = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Moves the body out of `answer`, so the caller's response is spent afterwards.
void finish_with_response(WebKitURISchemeRequest* request, SchemeResponse& answer) {
  // The stream reads the answer's own bytes, which it keeps until the engine is done.
  const auto size = answer.body.size();
  // The size was read above because the move empties answer.body. The vector itself is put on the
  // heap so that its bytes keep their address while GBytes points at them; the free function
  // deletes it with the last reference.
  auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), size,
                                             [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    // The content type is a property of the response apart from its headers, so it is set here as
    // well. Header names ignore case, so "content-type" matches too.
    if (strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop only our own references. The engine holds the response, and through it the stream
  // and the bytes, for as long as it still reads.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_with_error(WebKitURISchemeRequest* request, const char* text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// One scheme request waiting for the host's answer. The answer may come from any thread;
// WebKit takes it on the main thread only. A handler that drops its responder without
// answering still ends the page's request, as a network error.
class PendingSchemeRequest {
 public:
  // Takes a reference on the request, since the answer may come long after the engine's callback
  // has returned. Exactly one of answer() and the destructor hands that reference to a task, which
  // releases it.
  explicit PendingSchemeRequest(WebKitURISchemeRequest* request)
      : m_request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  PendingSchemeRequest(const PendingSchemeRequest&) = delete;
  PendingSchemeRequest& operator=(const PendingSchemeRequest&) = delete;
  ~PendingSchemeRequest() {
    // If an answer was given, its task owns the request reference and nothing is left to do here.
    // Otherwise the exchange claims the request for the error.
    if (m_answered.exchange(true)) return;
    run_on_main([request = m_request] {
      finish_with_error(request, "the host did not answer this request");
      g_object_unref(request);
    });
  }

  void answer(SchemeResponse response) {
    if (m_answered.exchange(true)) return;  // answered once only
    // The lambda captures the request pointer and not `this`, because this object may be gone when
    // the task runs. It is mutable because finish_with_response moves the body out of the captured
    // response.
    run_on_main([request = m_request, response = std::move(response)]() mutable {
      finish_with_response(request, response);
      g_object_unref(request);
    });
  }

 private:
  WebKitURISchemeRequest* m_request;
  // Whoever changes this from false to true finishes the request. The atomic exchange lets one
  // caller win even when two threads answer at the same moment.
  std::atomic<bool> m_answered{false};
};

// Reads the body up to `limit` bytes (0: no limit); a longer one is not kept.
SchemeRequest read_scheme_request(WebKitURISchemeRequest* request, std::size_t limit) {
  SchemeRequest out;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method ? method : "GET";
  out.url = webkit_uri_scheme_request_get_uri(request);
  // Set only when the request carries a Content-Length; a chunked body, for example, leaves it
  // empty and is read through the scratch buffer.
  std::optional<std::size_t> announced;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer list) {
          static_cast<HeaderList*>(list)->emplace_back(name, value);
        },
        &out.headers);
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
      announced = static_cast<std::size_t>(soup_message_headers_get_content_length(headers));
  }
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    // The announced size is read straight into the body (one byte more tells a longer
    // one); without it, chunks go through a buffer of the thread's, so that a small body
    // does not cost a zeroed chunk.
    thread_local std::vector<std::uint8_t> scratch(65536);
    // An announced size above the limit is not reserved, so a large Content-Length alone cannot
    // cause a large allocation. Such a body goes through the scratch buffer until the limit check
    // stops it.
    const bool exact = announced && (limit == 0 || *announced <= limit);
    if (exact) out.body.reserve(*announced + 1);
    for (;;) {
      const std::size_t at = out.body.size();
      gsize read = 0;
      bool ok = false;
      std::size_t step = 0;
      if (exact && at <= *announced) {
        // With 10 bytes announced the first step asks for 11. A body of 10 gives read = 10, less
        // than the step, and the loop ends. A body of 15 fills all 11, so `at` becomes 11, the
        // next round uses the scratch buffer for the other 4, and that short read ends the loop.
        step = *announced - at + 1;
        out.body.resize(at + step);
        ok = g_input_stream_read_all(body, out.body.data() + at, step, &read, nullptr, nullptr);
        // Cuts off the part of the step that was not filled, so the body holds just the bytes
        // read.
        out.body.resize(at + read);
      } else {
        step = scratch.size();
        ok = g_input_stream_read_all(body, scratch.data(), step, &read, nullptr, nullptr);
        out.body.insert(out.body.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(read));
      }
      // A body of exactly `limit` bytes is kept. Swapping with an empty vector gives the memory
      // back at once, which clear() would not do; the flag tells the handler why the body is
      // empty.
      if (limit && out.body.size() > limit) {
        std::vector<std::uint8_t>().swap(out.body);
        out.body_over_limit = true;
        break;
      }
      // g_input_stream_read_all comes back short only at the end of the stream or on an error, so
      // either one ends the loop.
      if (!ok || read < step) break;
    }
    // The getter passes ownership of the body stream to the caller.
    g_object_unref(body);
  }
  return out;
}

// What one registered scheme needs to serve its requests. The web context owns the entry and
// deletes it through the destroy callback given at registration.
struct SchemeEntry {
  SchemeHandler handler;
  Guard guard;
  std::size_t max_body = 0;
};

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* entry = static_cast<SchemeEntry*>(data);
  // Each copy of the responder shares this object. When the last copy goes without an answer, even
  // because the handler never ran, the destructor ends the page's request with an error.
  auto pending = std::make_shared<PendingSchemeRequest>(request);
  SchemeRequest incoming = read_scheme_request(request, entry->max_body);
  entry->guard([&] {
    entry->handler(std::move(incoming), [pending](SchemeResponse response) { pending->answer(std::move(response)); });
  });
}

// Creates the folder and its missing parents with access for the owner only; a folder that already
// exists counts as success. On failure `error` gets text such as "Permission denied (os error
// 13)".
bool make_folder(const std::string& path, std::string& error) {
  if (g_mkdir_with_parents(path.c_str(), 0700) == 0) return true;
  // Saved at once, because the calls that build the text may change errno.
  const int code = errno;
  error = std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
  return false;
}

}  // namespace

// A relative or empty XDG_DATA_HOME is passed over as if unset. With no usable XDG_DATA_HOME,
// HOME=/home/user and identifier "app" give /home/user/.local/share/app. An empty optional is
// still a success, so callers must tell it apart from an error.
Result<std::optional<std::string>> resolve_user_data_folder(const std::string& identifier) {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && g_path_is_absolute(xdg)) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && g_path_is_absolute(home)) {
    base = std::string(home) + "/.local/share";
  } else {
    log::warn(kWebViewLogTarget,
              std::string(kUserDataFolderWarning) + "neither XDG_DATA_HOME nor HOME is an absolute path");
    return std::optional<std::string>();
  }
  std::string folder = base + "/" + identifier;
  std::string error;
  if (!make_folder(folder, error)) return make_error(error);
  return std::optional<std::string>(std::move(folder));
}

Result<std::unique_ptr<WebKitView>> WebKitView::create(const WindowSettings& settings, WebViewOptions options,
                                                       Guard guard, std::function<void()> on_page_closed) {
  // Taken out before `options` is moved into the constructor, since the first load comes after
  // that.
  std::string initial_url = std::move(options.initial_url);
  std::optional<std::string> folder;
  // A configured directory is used as it is, without the identifier appended. A folder that cannot
  // be made stops the creation before any WebKit object exists.
  if (settings.data_directory) {
    std::string error;
    if (!make_folder(*settings.data_directory, error)) return make_error(error);
    folder = *settings.data_directory;
  } else {
    auto resolved = resolve_user_data_folder(options.identifier);
    if (!resolved) return resolved.take_error();
    folder = std::move(resolved).value();
  }

  // Incognito wins over a folder. Otherwise data and cache share the one folder, and with no
  // folder this stays null and the context is made with the engine's defaults.
  WebKitWebsiteDataManager* data = nullptr;
  if (settings.incognito)
    data = webkit_website_data_manager_new_ephemeral();
  else if (folder)
    data = webkit_website_data_manager_new("base-data-directory", folder->c_str(), "base-cache-directory",
                                           folder->c_str(), nullptr);
  WebKitWebContext* context = data ? webkit_web_context_new_with_website_data_manager(data) : webkit_web_context_new();
  if (data && settings.proxy_url) {
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(settings.proxy_url->href().c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  // The context keeps its own reference to the manager.
  if (data) g_object_unref(data);

  // The host's schemes behave like secure origins the pages may fetch with CORS.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Each handler is moved into its entry, while the guard is copied, because every scheme and the
  // view itself need one.
  for (auto& [name, handler] : options.schemes) {
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    webkit_web_context_register_uri_scheme(context, name.c_str(), on_scheme_request,
                                           new SchemeEntry{std::move(handler), guard, options.max_request_body},
                                           [](gpointer entry) { delete static_cast<SchemeEntry*>(entry); });
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Scripts are added in list order and run before the page's own, in the top frame only. The two
  // null lists mean no URL is filtered out.
  for (const auto& source : options.init_scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  WebKitSettings* web_settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(web_settings, !settings.javascript_disabled);
  webkit_settings_set_enable_developer_extras(web_settings, settings.devtools.value_or(false));
  webkit_settings_set_enable_back_forward_navigation_gestures(web_settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(web_settings, FALSE);
  if (settings.user_agent) webkit_settings_set_user_agent(web_settings, settings.user_agent->c_str());

  // Built through g_object_new because the context and the content manager can be set only during
  // construction.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", web_settings, nullptr));
  g_object_unref(web_settings);
  g_object_unref(context);
  if (!view) {
    g_object_unref(content);
    return make_error("failed to create the web view");
  }
  // A new widget starts with a floating reference. Sinking it makes the reference ours, to be
  // released in the destructor, so the container that receives the widget takes another.
  g_object_ref_sink(view);

  // The view takes its own reference to `content`; ours passes to the WebKitView.
  std::unique_ptr<WebKitView> self(
      new WebKitView(view, content, std::move(options), std::move(guard), std::move(on_page_closed)));
  // Connected before the handler is registered, so no message can arrive unheard. If registration
  // fails, `self` goes out of scope and its destructor disconnects the signals and destroys the
  // view.
  g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_script_message), self.get());
  if (!webkit_user_content_manager_register_script_message_handler(content, "ipc"))
    return make_error("failed to register the ipc message handler");
  // Comes last, so that the first page already finds the init scripts, the ipc handler and the
  // policy signals.
  self->start(std::move(initial_url));
  return self;
}

WebKitView::WebKitView(GtkWidget* view, WebKitUserContentManager* content, WebViewOptions options, Guard guard,
                       std::function<void()> on_page_closed)
    : m_view(view),
      m_content(content),
      m_on_posted_message(std::move(options.on_posted_message)),
      m_on_navigation(std::move(options.on_navigation)),
      m_guard(std::move(guard)),
      m_on_page_closed(std::move(on_page_closed)) {
  // The signals carry a bare `this`, so the destructor has to disconnect them before the object
  // goes.
  g_signal_connect(m_view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(m_view, "close", G_CALLBACK(on_close), this);
  g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void WebKitView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  // At the commit the view's URL is that of the new page, redirects included; the other load
  // events are ignored.
  if (event != WEBKIT_LOAD_COMMITTED || !self->m_on_navigation) return;
  self->m_guard(self->m_on_navigation);
}

void WebKitView::start(const std::string& initial_url) {
  // An empty URL leaves the view without a page until navigate() is called.
  if (!initial_url.empty()) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(m_view), initial_url.c_str());
}

WebKitView::~WebKitView() {
  // The idle callback holds `this`, so it must go first. The signals are cut before the widget is
  // destroyed, so that no handler runs on a half-destroyed object. A view closed by its page was
  // already destroyed in on_close, and only the references remain.
  if (m_flush_source) g_source_remove(m_flush_source);
  g_signal_handlers_disconnect_by_data(m_content, this);
  g_signal_handlers_disconnect_by_data(m_view, this);
  if (m_alive) gtk_widget_destroy(m_view);
  g_object_unref(m_view);
  g_object_unref(m_content);
}

// Scripts asked for within one turn of the loop (answers to calls that arrived together)
// go to the page as one evaluation: each one costs the page a task and a compile of its own.
void WebKitView::evaluate_script(const std::string& script) {
  if (!m_alive) return;
  m_pending_scripts.push_back(script);
  // A flush already waiting takes this script along: three calls in one turn make one source and
  // one evaluation.
  if (m_flush_source) return;
  m_flush_source = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        auto* view = static_cast<WebKitView*>(self);
        // Cleared first, so that flush_scripts does not remove the source being dispatched and a
        // later script can queue a new one. The return value ends this source.
        view->m_flush_source = 0;
        view->flush_scripts();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void WebKitView::flush_scripts() {
  // A direct call from navigate(), for example, comes ahead of the queued flush, which is then no
  // longer needed.
  if (m_flush_source) {
    g_source_remove(m_flush_source);
    m_flush_source = 0;
  }
  std::vector<std::string> scripts;
  // The queue is emptied before the check below, so scripts left over from a closed page are
  // dropped, not kept.
  scripts.swap(m_pending_scripts);
  if (!m_alive || scripts.empty()) return;
  std::string combined;
  if (scripts.size() == 1) {
    combined = std::move(scripts.front());
  } else {
    // A script that throws ends only itself, as it would in an evaluation of its own.
    std::size_t size = 0;
    // The wrapper adds 22 characters to each script, 6 before and 16 after, so 24 is enough to
    // build the text without a second allocation.
    for (const auto& s : scripts) size += s.size() + 24;
    combined.reserve(size);
    for (const auto& s : scripts) {
      combined += "try {\n";
      combined += s;
      combined += "\n} catch (e) {}\n";
    }
  }
  // No callback is given, so the result and any error of these scripts go unreported;
  // evaluate_script_checked is the way to learn them.
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(m_view), combined.c_str(), static_cast<gssize>(combined.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebKitView::evaluate_script_checked(const std::string& script, ScriptOutcome done) {
  // Here `done` runs before the function returns; in the normal case it runs later from the loop.
  if (!m_alive) return done(std::string("the page is gone"));
  flush_scripts();  // the scripts asked for before this one run first
  auto* boxed = new ScriptOutcome(std::move(done));
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(m_view), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        // Takes the boxed outcome back, so it is freed on every path. The callback uses nothing of
        // the WebKitView, which may be gone by then.
        std::unique_ptr<ScriptOutcome> outcome(static_cast<ScriptOutcome*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) g_object_unref(value);
        // Stays empty on success, so an outcome without text means the script ran. The script's
        // value is released unread.
        std::optional<std::string> text;
        if (error) {
          text = error->message ? error->message : "the script failed";
          g_error_free(error);
        }
        (*outcome)(std::move(text));
      },
      boxed);
}

std::string WebKitView::url() const {
  // The engine returns null while nothing has been loaded; callers get an empty string.
  const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(m_view));
  return uri ? uri : "";
}

void WebKitView::navigate(const std::string& url) {
  flush_scripts();  // scripts asked for before the navigation belong to the current page
  if (m_alive) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(m_view), url.c_str());
}

void WebKitView::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  if (!self->m_on_posted_message) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // A string arrives as its plain text and other values as JSON: "hi" comes through as hi, {a: 1}
  // as {"a":1}. Both calls return memory that g_free releases below.
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  PostedMessage message{text ? text : "", self->url()};
  g_free(text);
  self->m_guard([&] { self->m_on_posted_message(std::move(message)); });
}

// No new-window rule: every request for a new window is handled by opening nothing.
GtkWidget* WebKitView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean WebKitView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
  // FALSE leaves page navigations and responses to the engine's default. For a new window the
  // decision is ignored and TRUE says it has been dealt with.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A page's window.close takes only the view away; the window stays, empty.
void WebKitView::on_close(WebKitWebView*, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  if (!self->m_alive) return;
  // Set before anything else, so that the flush drops its scripts, widget() returns null and the
  // destructor does not destroy the view again.
  self->m_alive = false;
  self->flush_scripts();  // drops them: there is no page any more
  gtk_widget_destroy(self->m_view);
  // Runs after the widget is destroyed, so the callback already sees widget() as null. Our own
  // reference keeps m_view valid for url().
  if (self->m_on_page_closed) self->m_guard(self->m_on_page_closed);
}

}  // namespace harbor::platform::gtk
