#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>

#include "framework/core/app.hpp"
#include "framework/core/config.hpp"
#include "framework/event_target.hpp"
#include "framework/result.hpp"

namespace qel::framework::gtk {

// The window with its web view: serves the asset scheme, carries the page's calls to the
// application and delivers events back to the page.
class WebWindow : public EventTarget, public std::enable_shared_from_this<WebWindow> {
 public:
  static Result<std::shared_ptr<WebWindow>> create(const Context& context, const WindowConfig& config, App& app);
  ~WebWindow() override;

  // Thread-safe. Events reach the page only for names it listens to, and never once the
  // window is gone.
  bool emit(const std::string& event, const nlohmann::json& payload) override;
  void listen(const std::string& event);
  void unlisten(const std::string& event);

  void load();
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  const std::string& origin() const { return origin_; }

 private:
  WebWindow(const Context& context, const WindowConfig& config, App& app);
  Status build();
  bool allowed_uri(const char* uri) const;
  void deliver(const std::string& event, const std::string& payload_json);

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);

  const Context& context_;
  WindowConfig config_;
  App& app_;
  std::string origin_;  // "app://localhost", or the dev server's origin
  std::string start_url_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  std::set<std::string> listened_;  // main thread only
};

}  // namespace qel::framework::gtk
