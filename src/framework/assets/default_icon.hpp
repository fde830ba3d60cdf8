#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/config.hpp"

namespace qel::framework {

// The disc's colour, fully opaque.
inline constexpr std::uint8_t kIconBlue[4] = {64, 158, 255, 255};

// The icon drawn at `size` × `size` pixels: 8-bit RGBA, rows top to bottom. A blue disc with a
// light toolbox outline in its middle; outside the disc transparent, with anti-aliased edges.
std::vector<std::uint8_t> render_icon_rgba(std::uint32_t size);

// The window's default icon: the design above at 32 × 32 (4,096 bytes).
Icon default_window_icon();

}  // namespace qel::framework
