/*
 * Turns a request on the custom scheme into a WebKit response built from the resolved asset, or a
 * not-found error when there is no table, no URI or no matching asset.
 */
#include "framework/gtk/asset_response.hpp"

#include <libsoup/soup.h>

#include "framework/assets/asset_resolver.hpp"

namespace qel::framework::gtk {

void answer_asset_request(WebKitURISchemeRequest* request, const AssetTable* assets, const std::string& origin) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<assets::ServedAsset> asset;
  if (assets && uri) asset = assets::resolve(*assets, uri);
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes move to the heap and the GBytes frees them when its last reference goes, which lets
  // the stream outlive this function without a copy.
  auto* data = new std::vector<std::uint8_t>(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      data->data(), data->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, data);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset->mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  soup_message_headers_append(headers, "Content-Type", asset->mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // WebKit keeps its own references once the request is finished, so the local references to
  // response, stream and bytes are dropped here.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace qel::framework::gtk
