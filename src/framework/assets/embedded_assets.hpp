#pragma once

#include "framework/asset_table.hpp"

namespace qel {

// The compiled-in front-end, with its script-hash list. Defined by the source that
// qel_embed_assets generates from the front-end output folder at build time.
const framework::AssetTable& embedded_assets();

}  // namespace qel
