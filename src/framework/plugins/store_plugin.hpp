#pragma once

#include <memory>

#include "framework/core/app.hpp"

namespace qel::framework::plugins {

// The key-value store ("plugin:store|set/get/clear/save"). Its set-up registers the
// collection of open documents as managed state; its exit handler writes them back.
std::unique_ptr<Plugin> make_store_plugin();

// Renaming, copying and removing files relative to the configuration folder
// ("plugin:fs|rename/copy/remove", the first two with {from, to}, the last with {path}).
// Goes through the store's collection, so a document whose file is moved, replaced or
// removed is forgotten.
std::unique_ptr<Plugin> make_fs_plugin();

}  // namespace qel::framework::plugins
