/*
 * Hosts the page in a WebKit view inside one GTK window, serves the compiled-in assets under the
 * app scheme, and connects the page to the App. Page calls arrive through a script message
 * handler, are checked against the window's origin, turned into a Call and routed to the App,
 * whose Reply posts the answer back to the main thread. Events go the other way through emit,
 * which may run on any thread and queues delivery for events the page listens to. A shared alive
 * flag, cleared when the window is destroyed, makes queued answers and events that arrive later do
 * nothing.
 */
#include "framework/gtk/web_window.hpp"

#include <libsoup/soup.h>

#include <cstring>

#include "framework/assets/asset_resolver.hpp"
#include "framework/core/logger.hpp"
#include "framework/gtk/asset_response.hpp"

namespace qel::framework::gtk {
namespace {

// The scheme and origin the assets are served from, and the message handler name, which must match
// the name used in the injected script.
constexpr const char* kScheme = "app";
constexpr const char* kAppOrigin = "app://localhost";
constexpr const char* kHandler = "qel";

// Gives every page the framework's interface as a global object; the page itself uses its
// own copy of these functions.
constexpr const char* kGlobalInterface = R"JS(
(() => {
  const post = (cmd, args) => window.webkit.messageHandlers.qel.postMessage({ cmd, args: args ?? {} });
  Object.defineProperty(window, "__QEL__", { value: Object.freeze({
    invoke: (cmd, args) => post(cmd, args).then((text) => JSON.parse(text), (e) => { throw JSON.parse(e.message); }),
  }) });
})();
)JS";

bool same_origin(const char* uri, const std::string& origin) {
  if (!uri) return false;
  std::size_t n = origin.size();
  // The origin must end where the path begins (so "app://localhost.evil" does not pass).
  return std::strncmp(uri, origin.c_str(), n) == 0 && (uri[n] == '\0' || uri[n] == '/');
}

}  // namespace

WebWindow::WebWindow(const Context& context, const WindowConfig& config, App& app)
    : context_(context), config_(config), app_(app) {
  if (context_.dev_server) {
    start_url_ = context_.dev_url;
  } else {
    // "index.html" shows the root of the asset origin, which answers with the page.
    start_url_ = std::string(kAppOrigin) + "/" + (config_.url == "index.html" ? "" : config_.url);
  }
  origin_ = assets::origin_of(start_url_);
}

// Clears the shared flag so main-thread work still queued for this window is dropped.
WebWindow::~WebWindow() { alive_->store(false); }

Result<std::shared_ptr<WebWindow>> WebWindow::create(const Context& context, const WindowConfig& config, App& app) {
  // Made through a shared_ptr because emit and on_message rely on weak_from_this and
  // shared_from_this.
  std::shared_ptr<WebWindow> w(new WebWindow(context, config, app));
  auto built = w->build();
  if (!built) return Result<std::shared_ptr<WebWindow>>::failure(built.error());
  return w;
}

Status WebWindow::build() {
  web_context_ = webkit_web_context_new();
  if (!web_context_) return failure("the system webview could not be created");
  // Every request on the scheme is answered by on_scheme_request with this window as its data.
  webkit_web_context_register_uri_scheme(web_context_, kScheme, &WebWindow::on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (context_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(&WebWindow::on_automation_started), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The signal is detailed with the handler name, so only messages to this handler reach
  // on_message.
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kHandler).c_str(),
                   G_CALLBACK(&WebWindow::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, nullptr);
  // Injected at document start in the top frame only, so the global exists before page scripts run
  // and not in subframes.
  WebKitUserScript* script = webkit_user_script_new(kGlobalInterface, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content, "is-controlled-by-automation", context_.automation ? TRUE : FALSE,
                                       nullptr));
  // The view holds its own reference to the content manager, so the local one is dropped.
  g_object_unref(content);
  if (!view_) return failure("the system webview could not be created");
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebWindow::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebWindow::on_load_changed), this);
  g_signal_connect(view_, "close", G_CALLBACK(&WebWindow::on_view_close), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_) return failure("the window could not be created");
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, config_.title.c_str());
  gtk_window_set_default_size(win, static_cast<int>(config_.width), static_cast<int>(config_.height));
  gtk_window_set_resizable(win, config_.resizable);
  gtk_window_set_decorated(win, config_.decorations);
  gtk_window_set_accept_focus(win, config_.focus);
  gtk_window_set_keep_above(win, config_.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, config_.skip_taskbar);
  gtk_window_set_position(win, config_.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  if (!context_.icon.rgba.empty()) {
    GBytes* bytes = g_bytes_new(context_.icon.rgba.data(), context_.icon.rgba.size());
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(context_.icon.width),
                                  static_cast<int>(context_.icon.height), static_cast<int>(context_.icon.width * 4));
    gtk_window_set_icon(win, icon);
    g_object_unref(icon);
    g_bytes_unref(bytes);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&WebWindow::on_destroy), this);
  if (config_.maximized) gtk_window_maximize(win);
  if (config_.fullscreen) gtk_window_fullscreen(win);
  if (config_.visible) {
    gtk_widget_show_all(window_);
    if (config_.focus) gtk_window_present(win);
  }
  return success();
}

void WebWindow::load() { webkit_web_view_load_uri(view_, start_url_.c_str()); }

bool WebWindow::allowed_uri(const char* uri) const { return same_origin(uri, origin_); }

bool WebWindow::emit(const std::string& event, const nlohmann::json& payload) {
  // Returns false once the window is destroyed or when the payload cannot be dumped, which
  // nlohmann::json signals by throwing, for example on invalid UTF-8.
  if (!alive_->load()) return false;
  std::string json;
  try {
    json = payload.dump();
  } catch (...) {
    return false;
  }
  std::weak_ptr<WebWindow> weak = weak_from_this();
  auto alive = alive_;
  // The payload is serialised here on the calling thread and delivery waits for the main thread;
  // true only means queued, not delivered.
  app_.main_thread().post([weak, alive, event, json = std::move(json)] {
    if (!alive->load()) return;  // the window is gone: drop what is still queued
    if (auto self = weak.lock()) self->deliver(event, json);
  });
  return true;
}

void WebWindow::listen(const std::string& event) { listened_.insert(event); }
void WebWindow::unlisten(const std::string& event) { listened_.erase(event); }

void WebWindow::deliver(const std::string& event, const std::string& payload_json) {
  // Events the page has not listened to are dropped, as is everything after the view is gone.
  if (!view_ || listened_.find(event) == listened_.end()) return;
  // The event name is JSON-quoted and the payload is already JSON, e.g. window.__QEL_EVENT__ &&
  // window.__QEL_EVENT__("file-drop",["/tmp/a"],"main"); the guard skips the call when the page
  // defines no handler.
  std::string script = "window.__QEL_EVENT__ && window.__QEL_EVENT__(" + nlohmann::json(event).dump() + "," +
                       payload_json + ",\"" + config_.label + "\")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void WebWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // Passes the window origin so the response's allow-origin header names it.
  answer_asset_request(request, self->context_.assets, self->origin_);
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // Only the page served from the application's own origin may call the host.
  if (!self->allowed_uri(webkit_web_view_get_uri(self->view_))) {
    webkit_script_message_reply_return_error_message(
        reply, nlohmann::json("calls are only accepted from the application's own page").dump().c_str());
    return TRUE;
  }
  Call call;
  try {
    char* text = jsc_value_to_json(value, 0);
    // Parsing without exceptions turns bad JSON into a discarded value, which fails the object
    // check below.
    auto message = nlohmann::json::parse(text ? text : "null", nullptr, false);
    g_free(text);
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
      webkit_script_message_reply_return_error_message(reply, nlohmann::json("malformed call").dump().c_str());
      return TRUE;
    }
    call.command = message["cmd"].get<std::string>();
    // Missing args become an empty object; present args are passed as they are, of any type.
    call.args = message.contains("args") ? message["args"] : nlohmann::json::object();
  } catch (...) {
    webkit_script_message_reply_return_error_message(reply, nlohmann::json("malformed call").dump().c_str());
    return TRUE;
  }

  // The reply and JS context are referenced so they survive until the answer comes, possibly from
  // another thread, and are released in the posted task even when the window is gone.
  webkit_script_message_reply_ref(reply);
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  auto alive = self->alive_;
  MainThread* main = &self->app_.main_thread();
  call.reply = std::make_shared<Reply>([reply, js, alive, main](bool ok, std::string json) {
    main->post([reply, js, alive, ok, json = std::move(json)] {
      // When the window is gone nothing is returned to the page; the references are still released
      // below.
      if (alive->load()) {
        if (ok) {
          // As JSON text: a value handed over as an object loses its members' order.
          JSCValue* answer = jsc_value_new_string(js, json.c_str());
          webkit_script_message_reply_return_value(reply, answer);
          g_object_unref(answer);
        } else {
          webkit_script_message_reply_return_error_message(reply, json.c_str());
        }
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  });
  // The handler gets the window as an EventTarget, so it can emit events back to this page.
  call.window = self->shared_from_this();
  if (log::enabled(log::Level::trace, "qel_framework::ipc"))
    log::write(log::Level::trace, "qel_framework::ipc", "call " + call.command);
  self->app_.route(std::move(call));
  return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // Other decisions, such as responses, are left to WebKit's default by returning false.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // One window, one origin: no pop-ups, and no frame may leave the application's origin.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !self->allowed_uri(uri)) {
    // A file dropped onto the window arrives as a navigation to it: report it instead.
    if (self->config_.file_drop && uri && std::strncmp(uri, "file://", 7) == 0) {
      if (char* path = g_filename_from_uri(uri, nullptr, nullptr)) {
        // Reported as a one-path array under file-drop, and only reaches the page if it listens to
        // that event; the navigation is refused all the same.
        self->emit("file-drop", nlohmann::json::array({path}));
        g_free(path);
      }
    }
    log::write(log::Level::warn, "qel_framework::window", std::string("navigation refused: ") + (uri ? uri : ""));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// So a page must call listen again after each navigation or reload.
void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document starts with no listeners.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebWindow*>(data)->listened_.clear();
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // Clearing the pointers keeps deliver and on_view_close off widgets that are being destroyed.
  self->alive_->store(false);
  self->view_ = nullptr;
  self->window_ = nullptr;
  // Ends gtk_main, so Builder::run goes on to exit the plugins and end the process.
  gtk_main_quit();
}

// Describes the application to the automation session and hands it this window's view whenever it
// asks for one.
void WebWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->context_.package.name.c_str());
  const auto& v = self->context_.package.version;
  webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                      static_cast<guint64>(v.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&WebWindow::on_automation_create_view), self);
}

WebKitWebView* WebWindow::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  // No new view is made: automation always drives the existing one.
  return static_cast<WebWindow*>(data)->view_;
}

void WebWindow::on_view_close(WebKitWebView*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // A page's request to close destroys the window, which runs on_destroy and ends the loop.
  if (self->window_) gtk_widget_destroy(self->window_);
}

}  // namespace qel::framework::gtk
