/*
 * Gives the page a key-value store and file moves through two plugins: "store" sets, gets, clears
 * and saves values by path and key, and "fs" renames, copies and removes files. Both use one
 * StoreCollection kept in the app's managed state, made by whichever plugin asks first.
 * StorePlugin keeps its pointer from setup and saves every document on exit, while FsPlugin looks
 * the collection up on each call. Each command handled here replies exactly once, by resolve or
 * reject.
 */
#include "framework/plugins/store_plugin.hpp"

#include "framework/core/args.hpp"
#include "framework/core/logger.hpp"
#include "framework/store/store_collection.hpp"

namespace qel::framework::plugins {
namespace {

using store::StoreCollection;

// A success resolves with JSON null; a failure rejects with the status's error text.
void answer(Call& call, const Status& status) {
  if (status)
    call.reply->resolve(nlohmann::json(nullptr));
  else
    call.reply->reject(status.error());
}

// The collection lives in managed state: the store plugin makes it, the fs module uses it.
std::shared_ptr<StoreCollection> collection_of(App& app) {
  auto c = app.state<StoreCollection>();
  if (!c) {
    auto made = std::make_shared<StoreCollection>(app.config_dir());
    // Kept copies and removed leftovers are worth a line in the log; logging never fails.
    made->on_notice([](const std::string& line) { log::write(log::Level::warn, "qel_framework::store", line); });
    app.manage(made);
    // Read back from state after manage rather than returning `made`, so the caller gets whatever
    // the state holds.
    c = app.state<StoreCollection>();
  }
  return c;
}

class StorePlugin : public Plugin {
 public:
  std::string name() const override { return "store"; }

  Status setup(App& app) override {
    collection_ = collection_of(app);
    return success();
  }

  bool handle(const std::string& command, Call& call) override {
    // Answering false leaves any other command to other plugins.
    if (command != "set" && command != "get" && command != "clear" && command != "save") return false;
    auto path = take_string(call, "path");
    if (!path) {
      call.reply->reject(path.error());
      return true;
    }
    // Clear and save need only the path; a key is required just for get and set.
    if (command == "clear") {
      answer(call, collection_->clear(path.value()));
      return true;
    }
    if (command == "save") {
      answer(call, collection_->save(path.value()));
      return true;
    }
    auto key = take_string(call, "key");
    if (!key) {
      call.reply->reject(key.error());
      return true;
    }
    if (command == "get") {
      auto value = collection_->get(path.value(), key.value());
      if (value)
        call.reply->resolve(value.value());
      else
        call.reply->reject(value.error());
      return true;
    }
    // Args without "value", or args that are not an object, store null: {path, key} alone sets
    // that key to null.
    nlohmann::json value = call.args.is_object() && call.args.contains("value") ? call.args["value"] : nullptr;
    answer(call, collection_->set(path.value(), key.value(), std::move(value)));
    return true;
  }

  void on_exit(App&) override {
    // Null when setup never ran; a failed save is ignored, as the app is leaving.
    if (collection_) (void)collection_->save_all();
  }

 private:
  std::shared_ptr<StoreCollection> collection_;
};

class FsPlugin : public Plugin {
 public:
  std::string name() const override { return "fs"; }
  bool handle(const std::string& command, Call& call) override {
    if (command == "rename" || command == "copy") {
      auto from = take_string(call, "from");
      // The comma expression rejects first and then reports the command as handled.
      if (!from) return call.reply->reject(from.error()), true;
      auto to = take_string(call, "to");
      if (!to) return call.reply->reject(to.error()), true;
      // Looked up on each call, as FsPlugin has no setup; this makes the collection if the store
      // plugin has not.
      auto collection = collection_of(*call.app);
      answer(call, command == "rename" ? collection->rename(from.value(), to.value())
                                       : collection->copy(from.value(), to.value()));
      return true;
    }
    if (command == "remove") {
      auto path = take_string(call, "path");
      if (!path) return call.reply->reject(path.error()), true;
      answer(call, collection_of(*call.app)->remove(path.value()));
      return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_store_plugin() { return std::make_unique<StorePlugin>(); }
std::unique_ptr<Plugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace qel::framework::plugins
