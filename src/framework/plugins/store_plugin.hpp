#pragma once

#include <memory>

#include "framework/core/app.hpp"

namespace qel::framework::plugins {

// The key-value store ("plugin:store|set/get/clear/save"). Its set-up registers the
// collection of open documents as managed state; its exit handler writes them back.
std::unique_ptr<Plugin> make_store_plugin();

// Renaming and removing files relative to the configuration folder ("plugin:fs|…").
// Goes through the store's collection when there is one, so a moved document is forgotten.
std::unique_ptr<Plugin> make_fs_plugin();

}  // namespace qel::framework::plugins
