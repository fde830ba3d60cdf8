/*
 * Checks the built-in window icon: its size, transparent corners, centre colour, soft rim, light
 * outline and left-right symmetry, at 32 and 256 pixels.
 */
#include <gtest/gtest.h>

#include "framework/assets/default_icon.hpp"

namespace {

using qel::framework::default_window_icon;
using qel::framework::render_icon_rgba;

const std::uint8_t* pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t size, std::uint32_t x,
                          std::uint32_t y) {
  // Rows of size pixels, four bytes each: (16, 16) at size 32 starts at byte (16*32+16)*4 = 2112.
  return &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
}

TEST(assets_default_icon, IsA32By32RgbaBlueDiscWithTransparentCorners) {
  auto icon = default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);

  // (2, 2) checks that transparency reaches inside each corner, not only the outermost pixel.
  for (auto [x, y] : {std::pair{0u, 0u}, {31u, 0u}, {0u, 31u}, {31u, 31u}, {2u, 2u}})
    EXPECT_EQ(pixel(icon.rgba, 32, x, y)[3], 0) << x << "," << y;

  // The centre lies inside the toolbox, clear of its outline: the disc's colour.
  const std::uint8_t* centre = pixel(icon.rgba, 32, 16, 16);
  EXPECT_EQ(std::vector<int>(centre, centre + 4), (std::vector<int>{64, 158, 255, 255}));
}

TEST(assets_default_icon, EdgesAreSoftAndTheOutlineIsLight) {
  auto rgba = render_icon_rgba(32);
  int partial = 0, light = 0;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    if (rgba[i + 3] > 0 && rgba[i + 3] < 255) ++partial;
    // A light pixel is fully opaque with red and green above 200, which the disc colour, red 64,
    // never meets.
    if (rgba[i + 3] == 255 && rgba[i] > 200 && rgba[i + 1] > 200) ++light;
  }
  EXPECT_GT(partial, 20);  // anti-aliased rim around the disc
  EXPECT_GT(light, 40);    // the toolbox's strokes
  // Symmetric left to right, as the design is.
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 16; ++x)
      for (int c = 0; c < 4; ++c)
        ASSERT_NEAR(pixel(rgba, 32, x, y)[c], pixel(rgba, 32, 31 - x, y)[c], 1) << x << "," << y;
}

TEST(assets_default_icon, LargerRenderingsHaveTheSameDesign) {
  auto big = render_icon_rgba(256);
  ASSERT_EQ(big.size(), 256u * 256 * 4);
  EXPECT_EQ(pixel(big, 256, 0, 0)[3], 0);
  const std::uint8_t* centre = pixel(big, 256, 128, 128);
  EXPECT_EQ(std::vector<int>(centre, centre + 4), (std::vector<int>{64, 158, 255, 255}));
}

}  // namespace
