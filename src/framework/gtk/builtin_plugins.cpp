/*
 * Supplies the plugins every window gets: app name and version, event listening, the download
 * folder, a native open-file dialog and the file-system plugin. Each handle returns false for
 * commands it does not know and true once it has answered or taken the reply along.
 */
#include "framework/gtk/builtin_plugins.hpp"

#include <gtk/gtk.h>

#include <filesystem>

#include "framework/core/args.hpp"
#include "framework/gtk/web_window.hpp"
#include "framework/plugins/store_plugin.hpp"

namespace qel::framework::gtk {
namespace {

class AppModule : public Plugin {
 public:
  std::string name() const override { return "app"; }
  bool handle(const std::string& command, Call& call) override {
    if (command == "name") {
      call.reply->resolve(nlohmann::json(call.app->package().name));
    } else if (command == "version") {
      call.reply->resolve(nlohmann::json(call.app->package().version.text()));
    } else {
      return false;
    }
    return true;
  }
};

class EventModule : public Plugin {
 public:
  std::string name() const override { return "event"; }
  bool handle(const std::string& command, Call& call) override {
    // A missing or invalid event argument rejects the call but still counts as handled.
    if (command != "listen" && command != "unlisten") return false;
    auto event = take_string(call, "event");
    if (!event) {
      call.reply->reject(event.error());
      return true;
    }
    auto window = std::dynamic_pointer_cast<WebWindow>(call.window);
    // Without a WebWindow behind the call nothing is registered, yet the call still resolves with
    // null.
    if (window) {
      if (command == "listen")
        window->listen(event.value());
      else
        window->unlisten(event.value());
    }
    call.reply->resolve(nlohmann::json(nullptr));
    return true;
  }
};

std::string download_dir() {
  // Uses the user's configured download folder and, when none is set, the Downloads folder under
  // the home directory.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
  return (std::filesystem::path(g_get_home_dir()) / "Downloads").string();
}

class PathModule : public Plugin {
 public:
  std::string name() const override { return "path"; }
  bool handle(const std::string& command, Call& call) override {
    if (command != "download_dir") return false;
    call.reply->resolve(nlohmann::json(download_dir()));
    return true;
  }
};

// One-file open dialog; answers the chosen path, or null when the user cancels.
class DialogModule : public Plugin {
 public:
  std::string name() const override { return "dialog"; }
  bool handle(const std::string& command, Call& call) override {
    if (command != "open") return false;
    auto window = std::dynamic_pointer_cast<WebWindow>(call.window);
    std::string title = "Open";
    // A title argument that is absent or not a string leaves the default.
    if (call.args.is_object() && call.args.contains("title") && call.args["title"].is_string())
      title = call.args["title"].get<std::string>();
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title.c_str(), window ? window->gtk_window() : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), download_dir().c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // The reply is held on the heap so it stays alive until the dialog answers, after handle has
    // returned.
    auto* reply = new std::shared_ptr<Reply>(call.reply);
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                       auto* held = static_cast<std::shared_ptr<Reply>*>(data);
                       nlohmann::json answer = nullptr;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         // An accepted dialog with no filename still resolves with null.
                         if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                           answer = path;
                           g_free(path);
                         }
                       }
                       (*held)->resolve(answer);
                       delete held;
                       // Drops the reference taken when the chooser was created.
                       g_object_unref(dialog);
                     }),
                     reply);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return true;
  }
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> builtin_plugins() {
  std::vector<std::unique_ptr<Plugin>> out;
  out.push_back(std::make_unique<AppModule>());
  out.push_back(std::make_unique<EventModule>());
  out.push_back(std::make_unique<PathModule>());
  out.push_back(std::make_unique<DialogModule>());
  // The list keeps insertion order: app, event, path, dialog, then the file-system plugin.
  out.push_back(plugins::make_fs_plugin());
  return out;
}

}  // namespace qel::framework::gtk
