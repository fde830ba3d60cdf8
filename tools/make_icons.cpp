// qel_make_icons <icons folder>: writes the packaging icons, the window icon's design drawn
// at each size. Run by hand when the design changes; the results are committed.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "framework/assets/default_icon.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Wraps the rendered RGBA bytes in a pixbuf that does not copy them and has no destroy callback,
// so rgba must outlive pixbuf. It then encodes a PNG at compression 9. On failure it prints the
// GLib error and leaves out untouched.
bool png_of(std::uint32_t size, Bytes& out) {
  Bytes rgba = qel::framework::render_icon_rgba(size);
  // The row stride is 4 bytes per pixel because of the alpha channel; at 16 px that is 64 bytes
  // per row.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(size),
                                               static_cast<int>(size), static_cast<int>(size * 4), nullptr, nullptr);
  gchar* buffer = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  bool ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", &error, "compression", "9", nullptr);
  if (ok) out.assign(buffer, buffer + length);
  if (error) {
    std::cerr << "qel_make_icons: " << error->message << '\n';
    g_error_free(error);
  }
  g_free(buffer);
  g_object_unref(pixbuf);
  return ok;
}

// Appends the low n bytes of v, least significant first; v = 0x0102 with n = 2 gives 02 01.
void put_le(Bytes& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Appends all four bytes of v, most significant first, as ICNS lengths need.
void put_be(Bytes& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// ICO with PNG images (allowed since Windows Vista).
Bytes ico_of(const std::vector<std::pair<std::uint32_t, Bytes>>& images) {
  Bytes out;
  // The 6-byte header: reserved 0, type 1 for an icon, then the image count.
  put_le(out, 0, 2);
  put_le(out, 1, 2);
  put_le(out, static_cast<std::uint32_t>(images.size()), 2);
  // Image data starts after the header and one 16-byte entry per image; with four images the first
  // PNG is at 6 + 64 = 70.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& [size, png] : images) {
    // Width and height are single bytes where 0 stands for 256, so any size of 256 or more is
    // written as 0.
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    out.push_back(0);
    out.push_back(0);
    // One colour plane and 32 bits per pixel, then the PNG length and its offset from the file
    // start.
    put_le(out, 1, 2);
    put_le(out, 32, 2);
    put_le(out, static_cast<std::uint32_t>(png.size()), 4);
    put_le(out, offset, 4);
    offset += static_cast<std::uint32_t>(png.size());
  }
  // The PNGs follow in directory order, which matches the offsets computed above.
  for (const auto& image : images) out.insert(out.end(), image.second.begin(), image.second.end());
  return out;
}

// ICNS with PNG images under their type codes.
Bytes icns_of(const std::vector<std::pair<std::string, Bytes>>& images) {
  Bytes body;
  for (const auto& [type, png] : images) {
    // Each element is its four-character type, then a big-endian length that counts its own 8-byte
    // header, then the PNG.
    body.insert(body.end(), type.begin(), type.end());
    put_be(body, static_cast<std::uint32_t>(png.size() + 8));
    body.insert(body.end(), png.begin(), png.end());
  }
  Bytes out = {'i', 'c', 'n', 's'};
  // The file length likewise counts the 8-byte header plus all elements.
  put_be(out, static_cast<std::uint32_t>(body.size() + 8));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bool write(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) {
    std::cerr << "qel_make_icons: cannot write " << path << '\n';
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: qel_make_icons <icons folder>\n";
    return 2;
  }
  const std::string dir = argv[1];
  Bytes p16, p32, p64, p128, p256, p512;
  // All six sizes are encoded before any file is written, so an encoding failure leaves the folder
  // untouched.
  if (!png_of(16, p16) || !png_of(32, p32) || !png_of(64, p64) || !png_of(128, p128) || !png_of(256, p256) ||
      !png_of(512, p512))
    return 1;
  // The && chain stops at the first failed write, and later files are not written. 128x128@2x
  // takes the 256 image; the ICO holds 16, 32, 64 and 256, and the ICNS all six sizes.
  bool ok =
      write(dir + "/32x32.png", p32) && write(dir + "/128x128.png", p128) && write(dir + "/128x128@2x.png", p256) &&
      write(dir + "/icon.ico", ico_of({{16, p16}, {32, p32}, {64, p64}, {256, p256}})) &&
      write(dir + "/icon.icns",
            icns_of({{"icp4", p16}, {"icp5", p32}, {"icp6", p64}, {"ic07", p128}, {"ic08", p256}, {"ic09", p512}}));
  return ok ? 0 : 1;
}
