/*
 * Rasterises the default window icon in software. Each pixel is covered by an 8 × 8 grid of sample
 * points in unit coordinates, and points outside a centred disc are skipped. The rest take the
 * light colour where the toolbox shape, built from rounded-box distances, claims them, and the
 * blue elsewhere. The averaged colour and the covered fraction become one RGBA pixel.
 */
#include "framework/assets/default_icon.hpp"

#include <algorithm>
#include <cmath>

namespace qel::framework {
namespace {

struct Colour {
  double r, g, b;
};

// The disc colour reuses the header's constant without its alpha, because alpha comes from sample
// coverage instead.
constexpr Colour kBlue = {kIconBlue[0], kIconBlue[1], kIconBlue[2]};
constexpr Colour kLight = {236, 245, 255};

// Signed distance to a rounded box (negative inside); coordinates in units of the icon's side.
double rounded_box(double x, double y, double cx, double cy, double half_w, double half_h, double radius) {
  double qx = std::abs(x - cx) - half_w + radius;
  double qy = std::abs(y - cy) - half_h + radius;
  double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// The toolbox: body outline, handle on the lid, the lid's seam and its two clasps.
bool on_toolbox(double x, double y) {
  constexpr double stroke = 0.065;
  constexpr double body_top = 0.37, body_bottom = 0.73;
  double body = rounded_box(x, y, 0.5, (body_top + body_bottom) / 2, 0.25, (body_bottom - body_top) / 2, 0.05);
  if (std::abs(body) < stroke / 2) return true;
  double handle = rounded_box(x, y, 0.5, 0.33, 0.1, 0.07, 0.04);
  // The handle's outline is kept only above the body's top edge, so its lower half does not cross
  // into the box.
  if (std::abs(handle) < stroke / 2 && y < body_top) return true;
  // The lid seam is a horizontal band drawn only inside the body.
  if (body < 0 && std::abs(y - 0.46) < stroke / 2) return true;
  return rounded_box(x, y, 0.37, 0.48, 0.035, 0.055, 0.015) < 0 ||
         rounded_box(x, y, 0.63, 0.48, 0.035, 0.055, 0.015) < 0;
}

}  // namespace

std::vector<std::uint8_t> render_icon_rgba(std::uint32_t size) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 0);
  // A zero size returns the empty buffer before `n` could be zero in any division.
  if (size == 0) return rgba;
  constexpr int kSamples = 8;  // per axis: 64 samples a pixel give the soft edges
  constexpr double kRadius = 0.485;
  const double n = static_cast<double>(size);
  for (std::uint32_t py = 0; py < size; ++py) {
    for (std::uint32_t px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, coverage = 0;  // premultiplied sums
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          double x = (px + (sx + 0.5) / kSamples) / n;
          double y = (py + (sy + 0.5) / kSamples) / n;
          if (std::hypot(x - 0.5, y - 0.5) > kRadius) continue;
          const Colour& c = on_toolbox(x, y) ? kLight : kBlue;
          r += c.r, g += c.g, b += c.b, coverage += 1;
        }
      }
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
      // Colour sums are divided by the covered count, so edge pixels keep the full colour and fade
      // only through alpha: 32 of 64 samples give alpha lround(127.5) = 128.
      if (coverage == 0) continue;
      out[0] = static_cast<std::uint8_t>(std::lround(r / coverage));
      out[1] = static_cast<std::uint8_t>(std::lround(g / coverage));
      out[2] = static_cast<std::uint8_t>(std::lround(b / coverage));
      out[3] = static_cast<std::uint8_t>(std::lround(255 * coverage / (kSamples * kSamples)));
    }
  }
  return rgba;
}

Icon default_window_icon() { return Icon{32, 32, render_icon_rgba(32)}; }

}  // namespace qel::framework
