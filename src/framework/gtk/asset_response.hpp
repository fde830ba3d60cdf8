#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "framework/asset_table.hpp"

namespace qel::framework::gtk {

// Answers one request of the asset scheme from the compiled-in table; the page's origin
// goes into "Access-Control-Allow-Origin". No content-security-policy header is sent.
void answer_asset_request(WebKitURISchemeRequest* request, const AssetTable* assets, const std::string& origin);

}  // namespace qel::framework::gtk
