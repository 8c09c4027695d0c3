// The legend's corner: the first clear one in the order top right, top
// left, bottom right, bottom left; never over a kept box; the least
// covered when none is clear.
#include <gtest/gtest.h>

#include "render/legend_place.h"

namespace platform::render {
namespace {

// A 200 x 100 area at (10, 20); a 50 x 30 legend 5 inside the edges.
const Box kArea{10, 20, 200, 100};
constexpr double kW = 50, kH = 30, kMargin = 5;
const Point kTopRight{180, 40}, kTopLeft{30, 40}, kBottomRight{180, 100}, kBottomLeft{30, 100}, kMiddle{110, 70};

struct Case {
  const char* what;
  std::vector<Point> ink;
  std::vector<Box> kept;
  double x, y;
  std::size_t covered;
};

TEST(LegendPlace, TakesTheFirstClearCornerElseTheLeastCovered) {
  const Box inset{15, 25, 60, 40};  // over the top left corner
  const std::vector<Case> cases = {
      {"nothing drawn", {}, {}, 155, 25, 0},
      {"ink in the middle only", {kMiddle}, {}, 155, 25, 0},
      {"top right taken", {kTopRight}, {}, 15, 25, 0},
      {"both top corners taken", {kTopRight, kTopLeft}, {}, 155, 85, 0},
      {"top corners and bottom right", {kTopRight, kTopLeft, kBottomRight}, {}, 15, 85, 0},
      {"the inset blocks the top left", {kTopRight}, {inset}, 155, 85, 0},
      {"every corner, the bottom left least",
       {kTopRight, kTopRight, kTopLeft, kTopLeft, kBottomRight, kBottomRight, kBottomLeft},
       {},
       15,
       85,
       1},
      // A point on the legend's edge counts as covered.
      {"edge of the top right", {{155, 55}}, {}, 15, 25, 0},
  };
  for (const Case& c : cases) {
    const LegendCorner corner = clearest_corner(kArea, kW, kH, kMargin, c.ink, c.kept);
    EXPECT_EQ(corner.box.x, c.x) << c.what;
    EXPECT_EQ(corner.box.y, c.y) << c.what;
    EXPECT_EQ(corner.box.w, kW) << c.what;
    EXPECT_EQ(corner.box.h, kH) << c.what;
    EXPECT_EQ(corner.covered, c.covered) << c.what;
  }
}

}  // namespace
}  // namespace platform::render
