// Bubble space: normalisation onto the sphere, ordered children, hit tests
// across the seam and over the poles, mouse routing with capture and drags,
// the automatic id pool, control events, and composition of picture bubbles
// into the viewer's map in passes across the seams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/GraphicTestSupport.h"
#include "engine/app/MessagePointer.h"
#include "engine/controls/ControlEvents.h"
#include "engine/graphics/DrawPort.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VAlphaChannel.h"
#include "engine/graphics/VPicture.h"
#include "engine/panorama/BubbleViewControl.h"
#include "engine/panorama/PanoramaMap.h"
#include "engine/panorama/PanoramaTestSupport.h"
#include "engine/panorama/PanoramaRenderer.h"
#include "engine/panorama/VPictureBubble.h"
#include "platform/Cursor.h"

namespace {

// Each point is normalised in place and compared within 1e-5. x wraps into 0..2pi and y into
// -pi..pi, with pi itself taken to -pi, so the range is half open. For example, x = -0.5 becomes
// 2pi - 0.5 and y = 4 becomes 4 - 2pi. A NaN x with an infinite y comes out at the origin rather
// than as NaN.
TEST(BubbleGeometry, PointsAndRectanglesNormaliseOntoTheSphere) {
  struct PointCase {
    float x, y, expectX, expectY;
  };
  const PointCase points[] = {
      {-0.5f, 0.0f, kBubbleTwoPi - 0.5f, 0.0f},
      {kBubbleTwoPi + 1.0f, 0.25f, 1.0f, 0.25f},
      {1.0f, 4.0f, 1.0f, 4.0f - kBubbleTwoPi},
      {1.0f, -kBubblePi, 1.0f, -kBubblePi},
      {1.0f, kBubblePi, 1.0f, -kBubblePi},
      {std::nanf(""), INFINITY, 0.0f, 0.0f},
  };
  for (const PointCase& c : points) {
    // NormalizeBubblePoint changes its argument, so each case is copied into a fresh point first.
    VFPoint p{c.x, c.y};
    NormalizeBubblePoint(p);
    EXPECT_NEAR(p.x, c.expectX, 1e-5) << c.x << "," << c.y;
    EXPECT_NEAR(p.y, c.expectY, 1e-5) << c.x << "," << c.y;
  }
  struct RectCase {
    VFRect in, expect;
  };
  // A rectangle narrower than 2pi keeps its width after its left edge is wrapped. So -0.5..0.5
  // becomes 2pi - 0.5..2pi + 0.5, with the right edge past 2pi, and is not split at the seam. The
  // case whose height is exactly 2pi already takes the whole span, so the height limit counts as
  // reached at 2pi.
  const RectCase rects[] = {
      // 2pi wide or wider: the whole turn.
      {VFRect(-1.0f, 0.0f, 7.0f, 0.5f), VFRect(0.0f, 0.0f, kBubbleTwoPi, 0.5f)},
      {VFRect(-0.5f, 0.0f, 0.5f, 0.5f), VFRect(kBubbleTwoPi - 0.5f, 0.0f, kBubbleTwoPi + 0.5f, 0.5f)},
      // 2pi high or higher: pole to pole and round again, -pi to pi.
      {VFRect(1.0f, -4.0f, 2.0f, 3.0f), VFRect(1.0f, -kBubblePi, 2.0f, kBubblePi)},
      {VFRect(1.0f, -1.0f, 2.0f, kBubbleTwoPi - 1.0f), VFRect(1.0f, -kBubblePi, 2.0f, kBubblePi)},
      {VFRect(1.0f, 5.0f, 2.0f, 12.0f), VFRect(1.0f, -kBubblePi, 2.0f, kBubblePi)},
      {VFRect(-3.0f, -10.0f, 5.0f, 10.0f), VFRect(0.0f, -kBubblePi, kBubbleTwoPi, kBubblePi)},
      // Lower: the top is wrapped and the height kept.
      {VFRect(0.5f, 4.0f, 1.0f, 5.0f), VFRect(0.5f, 4.0f - kBubbleTwoPi, 1.0f, 5.0f - kBubbleTwoPi)},
      {VFRect(0.5f, -1.0f, 1.0f, 5.0f), VFRect(0.5f, -1.0f, 1.0f, 5.0f)},
  };
  for (const RectCase& c : rects) {
    VFRect r = c.in;
    NormalizeBubbleRect(r);
    // The input is formatted once so that each failing edge check names the rectangle it came
    // from.
    const std::string in = std::to_string(c.in.left) + "," + std::to_string(c.in.top) + "," +
                           std::to_string(c.in.right) + "," + std::to_string(c.in.bottom);
    EXPECT_NEAR(r.left, c.expect.left, 1e-5) << in;
    EXPECT_NEAR(r.top, c.expect.top, 1e-5) << in;
    EXPECT_NEAR(r.right, c.expect.right, 1e-5) << in;
    EXPECT_NEAR(r.bottom, c.expect.bottom, 1e-5) << in;
  }
}

// Intersects and ContainsPoint treat edges differently. Touching edges do not intersect,
// ContainsPoint counts the far corner (1, 1) as inside, and ContainsPointHalfOpen leaves out the
// right edge.
TEST(BubbleGeometry, RectangleOperations) {
  const VFRect a(0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_TRUE(frect::Intersects(a, VFRect(0.5f, 0.5f, 2.0f, 2.0f)));
  EXPECT_FALSE(frect::Intersects(a, VFRect(1.0f, 0.0f, 2.0f, 1.0f))) << "touching edges do not overlap";
  EXPECT_TRUE(frect::ContainsPoint(a, 1.0f, 1.0f));
  EXPECT_FALSE(frect::ContainsPointHalfOpen(a, 1.0f, 0.5f));
  VFRect u;
  // Starting from a default rectangle, the first union takes the other rectangle as it is.
  frect::Union(u, a);
  EXPECT_EQ(u, a);
  frect::Union(u, VFRect());
  EXPECT_EQ(u, a);
  // Adding (2, -1, 3, 0.5) stretches the union up to -1 and right to 3 while keeping bottom 1,
  // which gives (0, -1, 3, 1).
  frect::Union(u, VFRect(2.0f, -1.0f, 3.0f, 0.5f));
  EXPECT_EQ(u, VFRect(0.0f, -1.0f, 3.0f, 1.0f));
}

// A minimal bubble with resolution 1. It passes its id, bounds, order and parent straight on, and
// a non-null parent puts it in that parent's child list, as ChildIds shows.
class Node : public VBubble {
 public:
  Node(uint32_t id, const VFRect& bounds, int32_t order, VBubble* parent)
      : VBubble(1, id, bounds, 1.0f, order, parent) {}
};

// Collects child ids in list order by walking FirstChildObject and NextObject until nullptr.
std::vector<uint32_t> ChildIds(VBubble& parent) {
  std::vector<uint32_t> ids;
  for (auto* c = parent.FirstChildObject(); c != nullptr; c = c->NextObject()) ids.push_back(c->GetId());
  return ids;
}

// Children are kept in ascending order. A newcomer with an order that is already present goes in
// front of the older ones, so 33 (order 3) lands before 3, and order -5 goes to the very front.
TEST(BubbleTree, ChildrenStaySortedByOrderAndANewOneGoesBeforeEqualOrders) {
  Node root(100, VFRect(0, 0, 1, 1), 0, nullptr);
  new Node(1, VFRect(0, 0, 1, 1), 1, &root);
  new Node(3, VFRect(0, 0, 1, 1), 3, &root);
  new Node(2, VFRect(0, 0, 1, 1), 2, &root);
  EXPECT_EQ(ChildIds(root), (std::vector<uint32_t>{1, 2, 3}));
  new Node(33, VFRect(0, 0, 1, 1), 3, &root);
  EXPECT_EQ(ChildIds(root), (std::vector<uint32_t>{1, 2, 33, 3}));
  new Node(0, VFRect(0, 0, 1, 1), -5, &root);
  EXPECT_EQ(ChildIds(root), (std::vector<uint32_t>{0, 1, 2, 33, 3}));
  EXPECT_EQ(root.FindById(33, false)->GetId(), 33u);
  // An id that no child has gives nullptr rather than throwing.
  EXPECT_EQ(root.FindById(77, false), nullptr);
  EXPECT_EQ(root.RemoveBubble(2, true), nullptr);
  EXPECT_EQ(ChildIds(root), (std::vector<uint32_t>{0, 1, 33, 3}));
  VBubble* taken = root.RemoveBubble(33, false);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(ChildIds(root), (std::vector<uint32_t>{0, 1, 3}));
  delete taken;
}

// The bubble spans 6.0..6.5 radians, across the seam at 2pi, which is about 6.283. x = 0.1 is
// tested as 0.1 + 2pi, about 6.383, which is inside. 0.3 + 2pi is about 6.583, which is outside. y
// = 0.5 lies outside -0.2..0.2.
TEST(BubbleTree, HitTestsWrapAcrossTheSeamAndAreMirroredOverThePoles) {
  Node seam(1, VFRect(6.0f, -0.2f, 6.5f, 0.2f), 0, nullptr);
  EXPECT_TRUE(seam.ContainsPoint(0.1f, 0.0f)) << "0.1 + 2pi lies in 6.0..6.5";
  EXPECT_TRUE(seam.ContainsPoint(6.2f, 0.0f));
  EXPECT_FALSE(seam.ContainsPoint(0.3f, 0.0f));
  EXPECT_FALSE(seam.ContainsPoint(0.1f, 0.5f));
  // Reaching over the upper pole: the far side of the pole is part of it.
  Node cap(2, VFRect(1.0f, -1.7f, 1.2f, -1.5f), 0, nullptr);
  // Its top, -1.7, is beyond the upper pole at -pi/2 (about -1.571). A point pi further round is
  // mirrored: y = -1.5 becomes -pi + 1.5, about -1.642, which lies inside -1.7..-1.5. The x
  // coordinate 1.1 + pi maps back to 1.1.
  EXPECT_TRUE(cap.ContainsPoint(1.1f + kBubblePi, -1.5f));
  // -1.3 mirrors to about -1.842, which is above the cap's top of -1.7, so the point is outside
  // both directly and mirrored.
  EXPECT_FALSE(cap.ContainsPoint(1.1f + kBubblePi, -1.3f));
  Node floor(3, VFRect(4.0f, 1.5f, 4.4f, 1.8f), 0, nullptr);
  // The bottom, 1.8, passes the lower pole at pi/2. The point at x = 4.2 - pi misses 4.0..4.4
  // directly, but mirrored it lands at x 4.2 and y pi - 1.5, about 1.642, which is inside.
  EXPECT_TRUE(floor.ContainsPoint(4.2f - kBubblePi, 1.5f));
}

// Builds a press-like event at absolute bubble coordinates with button mask 1; all other fields
// keep their defaults.
BubbleMouseEvent At(float x, float y) {
  BubbleMouseEvent e;
  e.x = x;
  e.y = y;
  e.buttons = 1;
  return e;
}

// A hidden child or a disabled parent refuses the press unless the child absorbs the mouse. A
// visible, enabled, non-absorbing plain node refuses it too, because it has nothing to do on a
// press.
TEST(BubbleTree, AClickOnAHiddenOrDisabledBranchIsTakenOnlyWhenTheObjectAbsorbsIt) {
  struct Case {
    bool hidden;
    bool parentDisabled;
    bool absorbs;
    bool taken;
  };
  const Case cases[] = {{true, false, false, false}, {false, true, false, false}, {true, false, true, true},
                        {false, true, true, true},   {false, false, false, false}};
  for (const Case& c : cases) {
    Node parent(1, VFRect(0, 0, 1, 1), 0, nullptr);
    auto* child = new Node(2, VFRect(0, 0, 1, 1), 0, &parent);
    child->SetVisible(!c.hidden, false);
    parent.SetEnabled(!c.parentDisabled);
    child->SetAbsorbsMouse(c.absorbs);
    const BubbleMouseEvent e = At(0.5f, 0.5f);
    // The scoped pointer turns the event into the message value that HandleMessage reads through
    // GetValue.
    ScopedMessagePointer token(&e);
    // A plain node does not act on a press (it is not draggable).
    EXPECT_EQ(child->HandleMessage(kMessageMouseDown, token.GetValue(), 0), c.taken)
        << c.hidden << c.parentDisabled << c.absorbs;
    // A zero value carries no event record, so the press is refused whatever the child's state.
    EXPECT_FALSE(child->HandleMessage(kMessageMouseDown, 0, 0)) << "no record, not taken";
  }
}

// The pool is static, so it outlives a single test. It is reset first so the first id handed out
// is known. After the first id, the loop takes the remaining kAutomaticIdCount - 1, and each must
// be nonzero. The next request finds none free and gives 0.
TEST(BubbleIds, AutomaticIdsWrapAndTheSearchEndsWhenAllAreInUse) {
  VBubble::ResetBubbleIdPool();
  EXPECT_EQ(VBubble::AllocateBubbleId(), 24579u);
  for (uint32_t i = 1; i < VBubble::kAutomaticIdCount; ++i) ASSERT_NE(VBubble::AllocateBubbleId(), 0u);
  EXPECT_EQ(VBubble::AllocateBubbleId(), 0u) << "all 2048 in use";
  // Once 24579 is freed it is the only free id, so the search finds it again.
  VBubble::FreeBubbleId(24579);
  EXPECT_EQ(VBubble::AllocateBubbleId(), 24579u);
  VBubble::ResetBubbleIdPool();
  {
    Node a(VBubble::kAutomaticId, VFRect(), 0, nullptr);
    EXPECT_EQ(a.GetId(), 24579u);
  }
  // The earlier node's block has ended, but b still gets 24580 and not 24579.
  Node b(VBubble::kAutomaticId, VFRect(), 0, nullptr);
  EXPECT_EQ(b.GetId(), 24580u) << "the search goes on after the last id handed out";
  // The pool is reset again so that later tests in the same process start with no ids in use.
  VBubble::ResetBubbleIdPool();
}

using panotest::MakeViewer;

// A solid bubble; y is given from the horizon (the root's top-left is the upper pole).
VPictureBubble* Solid(BubbleViewControl& viewer, const VRGBColor& color, float left, float right, float top,
                      float bottom, float resolution, int32_t order = 0) {
  // y is shifted by pi/2 from horizon-relative to root-relative, so a top of -0.1 becomes about
  // 1.471. The bubble is parented to the root, and the caller only borrows the returned pointer.
  return new VPictureBubble(VBubble::kAutomaticId, color,
                            VFRect(left, top + kBubbleHalfPi, right, bottom + kBubbleHalfPi), resolution, order,
                            viewer.GetRoot());
}

// Reads the 4 bytes of pixel (x, y) through the row stride and keeps the low 24 bits, so the
// fourth byte never affects comparisons. Colours then read as 0xRRGGBB, for example 0xFF0000 for
// red. The read assumes a 4-byte pixel map.
uint32_t MapPixel(PanoramaMap& map, int x, int y) {
  uint32_t v;
  std::memcpy(&v, map.GetPixels() + static_cast<size_t>(y) * map.GetRowBytes() + static_cast<size_t>(x) * 4, 4);
  return v & 0xFFFFFF;
}

TEST(PictureBubbles, ABubbleAcrossTheSeamIsComposedInTwoPieces) {
  auto viewer = MakeViewer();
  const float r = 2048 / kBubbleTwoPi;
  Solid(*viewer, VRGBColor(0, 0, 0), 0.0f, kBubbleTwoPi, -kBubbleHalfPi, kBubbleHalfPi, r);
  Solid(*viewer, VRGBColor(255, 0, 0), 6.0f, 7.0f, -0.1f, 0.1f, r, 1);
  ASSERT_TRUE(viewer->PreparePanoramaMap(32, 8));
  PanoramaMap* map = viewer->GetPanoramaMap();
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->GetWidth(), 2048);
  // The middle composed row is the horizon, inside the red bubble's -0.1..0.1.
  const int row = map->GetComposedRows() / 2;
  // Rounded column: 6.0 × 325.95 + 0.5 is about 1956.2, so start is 1956.
  const int start = static_cast<int>(6.0f * r + 0.5f);
  // The part past the seam is 7.0 - 2pi, about 0.717 radians, so 0.717 × 325.95 + 0.5 is about
  // 234.1 and end is 234. Red then covers 1956..2047 and 0..233.
  const int end = static_cast<int>((7.0f - kBubbleTwoPi) * r + 0.5f);
  EXPECT_EQ(MapPixel(*map, start, row), 0xFF0000u);
  EXPECT_EQ(MapPixel(*map, 2047, row), 0xFF0000u);
  EXPECT_EQ(MapPixel(*map, 0, row), 0xFF0000u);
  EXPECT_EQ(MapPixel(*map, end - 1, row), 0xFF0000u);
  EXPECT_EQ(MapPixel(*map, end + 1, row), 0u);
  EXPECT_EQ(MapPixel(*map, start - 2, row), 0u);
  EXPECT_EQ(MapPixel(*map, 1000, row), 0u);
  // 100 rows is about 0.31 radians above the horizon, well outside the bubble's ±0.1.
  EXPECT_EQ(MapPixel(*map, 0, row - 100), 0u) << "only the bubble's rows";
}

// The finest bubble asks for 3.5 × 1024 = 3584 columns, which rounds up to 4096. Against that map
// the coarse bubble's ratio is about 4 × 50 = 200 and the fine one's is 4096 / 3584, about 1.14.
TEST(PictureBubbles, ABubbleFarCoarserThanTheRootIsNotDrawnAFinerOneIs) {
  auto viewer = MakeViewer();
  const float r = 1024 / kBubbleTwoPi;
  Solid(*viewer, VRGBColor(0, 0, 0), 0.0f, kBubbleTwoPi, -kBubbleHalfPi, kBubbleHalfPi, r);
  // Bubbles get the resolution of their picture's whole pixels.
  auto* coarse = Solid(*viewer, VRGBColor(0, 255, 0), 1.0f, 3.0f, -0.2f, 0.2f, r / 50.0f, 1);
  auto* fine = Solid(*viewer, VRGBColor(0, 0, 255), 3.0f, 3.5f, -0.2f, 0.2f, r * 3.5f, 1);
  ASSERT_TRUE(viewer->PreparePanoramaMap(32, 8));
  PanoramaMap* map = viewer->GetPanoramaMap();
  // The finest bubble decides the map's resolution: 3.5 x 1024 columns, up to a power of two.
  ASSERT_EQ(map->GetWidth(), 4096);
  const float mr = 4096 / kBubbleTwoPi;
  // The ratios use GetResolution, the resolution the bubble actually ended with, rather than the
  // values passed in.
  EXPECT_GT(mr / coarse->GetResolution(), 101.0f);
  EXPECT_LT(mr / fine->GetResolution(), 1.5f);
  const int row = map->GetComposedRows() / 2;
  // At 2.0 radians the probe sits in the middle of the coarse bubble's 1..3, yet the black
  // background shows.
  EXPECT_EQ(MapPixel(*map, static_cast<int>(2.0f * mr), row), 0u) << "a ratio above 101 is not drawn";
  EXPECT_EQ(MapPixel(*map, static_cast<int>(3.25f * mr), row), 0x0000FFu);
}

// At half the root's resolution, a placement 1 radian wide (about 326 map columns) holds a picture
// of about 163 pixels. The picture is drawn unscaled from the placement's top-left corner.
TEST(PictureBubbles, APictureDrawsItselfAtItsPlacementsCornerInItsOwnSize) {
  auto viewer = MakeViewer();
  const float r = 2048 / kBubbleTwoPi;
  Solid(*viewer, VRGBColor(0, 0, 0), 0.0f, kBubbleTwoPi, -kBubbleHalfPi, kBubbleHalfPi, r);
  // Half the root's resolution: the picture has half as many pixels as its
  // placement in the map; it is not scaled to fill it.
  auto* half = Solid(*viewer, VRGBColor(0, 255, 0), 1.0f, 2.0f, -0.2f, 0.2f, r / 2, 1);
  ASSERT_TRUE(viewer->PreparePanoramaMap(32, 8));
  PanoramaMap* map = viewer->GetPanoramaMap();
  ASSERT_EQ(map->GetWidth(), 2048);
  VRect placement;
  // BubbleRectToPixels turns the bubble's absolute bounds into map pixels, the rectangle the green
  // picture is placed in.
  ASSERT_TRUE(viewer->BubbleRectToPixels(half->GetAbsoluteBounds(), placement));
  VPicture* picture = half->GetPicture();
  ASSERT_NE(picture, nullptr);
  const int32_t pw = picture->GetWidth();
  const int32_t ph = picture->GetHeight();
  // The placement must be more than 10 pixels larger than the picture in each direction, so the
  // probes just right of and below the picture still fall inside the placement.
  ASSERT_LT(pw + 10, placement.GetWidth());
  ASSERT_LT(ph + 10, placement.GetHeight());
  EXPECT_EQ(MapPixel(*map, placement.left, placement.top), 0x00FF00u);
  EXPECT_EQ(MapPixel(*map, placement.left + pw - 1, placement.top + ph - 1), 0x00FF00u);
  EXPECT_EQ(MapPixel(*map, placement.left + pw, placement.top), 0u) << "right of the picture";
  EXPECT_EQ(MapPixel(*map, placement.left, placement.top + ph), 0u) << "below the picture";
  // The placement's bottom-right corner lies beyond the picture, so the black below shows there.
  EXPECT_EQ(MapPixel(*map, placement.right - 1, placement.bottom - 1), 0u);
  EXPECT_EQ(MapPixel(*map, placement.left - 1, placement.top), 0u);
}

TEST(PictureBubbles, ABubbleTwoHundredTimesFinerThanTheOthersIsDrawnScaledIntoTheWidestMap) {
  // A root one tenth of a radian high keeps the widest map small.
  auto viewer = std::make_unique<BubbleViewControl>(1, 0, VFRect(0.0f, -0.05f, kBubbleTwoPi, 0.05f), 0, 0, 0, 320,
                                                    240, nullptr);
  const float r = 1024 / kBubbleTwoPi;
  // The root here runs from -0.05 to 0.05, and bubble y is measured from the root's top. The blue
  // bubble's 0..0.1 therefore fills the root's height, and the red one's 0.04..0.06 straddles its
  // middle.
  new VPictureBubble(VBubble::kAutomaticId, VRGBColor(0, 0, 255), VFRect(0.0f, 0.0f, kBubbleTwoPi, 0.1f), r, 0,
                     viewer->GetRoot());
  // At 200 times the blue resolution the red bubble would want 200 × 1024 columns. The asserted
  // width shows the map is held at kMaximumMapWidth instead.
  new VPictureBubble(VBubble::kAutomaticId, VRGBColor(255, 0, 0), VFRect(4.0f, 0.04f, 4.01f, 0.06f), 200 * r, 1,
                     viewer->GetRoot());
  ASSERT_TRUE(viewer->PreparePanoramaMap(32, 8));
  PanoramaMap* map = viewer->GetPanoramaMap();
  ASSERT_EQ(map->GetWidth(), PanoramaRenderer::kMaximumMapWidth);
  const float mr = map->GetWidth() / kBubbleTwoPi;
  // 0.05 × mr is the middle row of the 0.1-radian root, inside the red bubble's 0.04..0.06.
  const int row = static_cast<int>(0.05f * mr);
  // The finer bubble, squeezed into its 26 map columns.
  EXPECT_EQ(MapPixel(*map, static_cast<int>(4.005f * mr), row), 0xFF0000u);
  // 4.02 radians is past the red bubble's right edge at 4.01.
  EXPECT_EQ(MapPixel(*map, static_cast<int>(4.02f * mr), row), 0u);
  // The coarser one draws its 1024 x 16 pixels as they are.
  EXPECT_EQ(MapPixel(*map, 1000, 10), 0x0000FFu);
  EXPECT_EQ(MapPixel(*map, 2000, 10), 0u);
  EXPECT_EQ(MapPixel(*map, 1000, 20), 0u);
}

// A bubble that records the control events reaching it from its children.
class Recorder : public VBubble {
 public:
  // Covers the full 2pi × pi space with resolution 0 and id 500. HandleEvent keeps each code and
  // first value and returns true for every event.
  explicit Recorder(VBubble* parent) : VBubble(1, 500, VFRect(0.0f, 0.0f, kBubbleTwoPi, kBubblePi), 0.0f, 0, parent) {}
  bool HandleEvent(uint32_t code, uint32_t value1, uint32_t /*value2*/) override {
    events.push_back({code, value1});
    return true;
  }
  std::vector<std::pair<uint32_t, uint32_t>> events;
};

// The picture bubble sits at 1..2 × 1..2 inside the recorder, so absolute y is the local y minus
// pi/2.
TEST(PictureBubbles, PressAndReleaseInsideReportPressedAndReleasedUpTheEventTree) {
  auto viewer = MakeViewer();
  auto* recorder = new Recorder(viewer->GetRoot());
  const float r = 512 / kBubbleTwoPi;
  auto* bubble = new VPictureBubble(VBubble::kAutomaticId, VRGBColor(9, 9, 9), VFRect(1.0f, 1.0f, 2.0f, 2.0f), r, 0,
                                    recorder);
  ASSERT_TRUE(viewer->PreparePanoramaMap(16, GetDefaultPixelFormat(16)));
  VBubbleSpaceGraphicObject* root = viewer->GetRoot();
  // Absolute points: the root's top-left is (0, -pi/2).
  EXPECT_TRUE(root->CaptureMouse(At(1.5f, 1.5f - kBubbleHalfPi)));
  EXPECT_EQ(VBubbleSpaceGraphicObject::GetCapturedObject(), bubble) << "the bubble captures to get the release";
  // The release at 1.6 is still inside the bubble, so both pressed and released are reported with
  // the bubble's id as value1.
  EXPECT_TRUE(root->ReleaseMouse(At(1.6f, 1.5f - kBubbleHalfPi)));
  EXPECT_EQ(VBubbleSpaceGraphicObject::GetCapturedObject(), nullptr);
  ASSERT_EQ(recorder->events.size(), 2u);
  EXPECT_EQ(recorder->events[0].first, static_cast<uint32_t>(kEventPressed));
  EXPECT_EQ(recorder->events[1].first, static_cast<uint32_t>(kEventReleased));
  EXPECT_EQ(recorder->events[0].second, bubble->GetId());
  // The click point is relative to the bubble's left edge: 1.6 - 1.0 = 0.6, taken from the
  // release.
  EXPECT_NEAR(bubble->GetClickPoint().x, 0.6f, 1e-5);
  // A release outside reports nothing.
  recorder->events.clear();
  root->CaptureMouse(At(1.5f, 1.5f - kBubbleHalfPi));
  // x = 4 misses the bubble's 1..2. Only the earlier pressed event remains, and released is not
  // reported.
  root->ReleaseMouse(At(4.0f, 0.0f));
  ASSERT_EQ(recorder->events.size(), 1u);
  // A press elsewhere reaches no bubble.
  EXPECT_FALSE(root->CaptureMouse(At(4.0f, 0.0f)));
}

TEST(PictureBubbles, ADraggedBubbleFollowsThePointerInsideItsLimitsAndReportsTheDrag) {
  auto viewer = MakeViewer();
  auto* recorder = new Recorder(viewer->GetRoot());
  const float r = 512 / kBubbleTwoPi;
  // The target has order 0 and the dragged bubble order 1, so the press at 1.25 meets the dragged
  // bubble.
  auto* target = new VPictureBubble(700, VRGBColor(1, 1, 1), VFRect(3.0f, 1.0f, 4.0f, 2.0f), r, 0, recorder);
  auto* dragged = new VPictureBubble(701, VRGBColor(2, 2, 2), VFRect(1.0f, 1.0f, 1.5f, 1.5f), r, 1, recorder);
  dragged->SetDraggable(true);
  // The limits constrain the whole bubble horizontally to 0.5..3.6, which includes its 0.5 width.
  dragged->SetDragLimits(VFRect(0.5f, -kBubbleHalfPi, 3.6f, kBubbleHalfPi));
  ASSERT_TRUE(viewer->PreparePanoramaMap(16, GetDefaultPixelFormat(16)));
  VBubbleSpaceGraphicObject* root = viewer->GetRoot();
  const float y = 1.25f - kBubbleHalfPi;
  ASSERT_TRUE(root->CaptureMouse(At(1.25f, y)));
  EXPECT_EQ(VBubbleSpaceGraphicObject::GetDragObject(), dragged);
  EXPECT_TRUE(root->RouteMouseMove(At(2.25f, y)));
  // The pointer moved by 1.0, from 1.25 to 2.25, so the left edge moves from 1.0 to 2.0.
  EXPECT_NEAR(dragged->GetAbsoluteBounds().left, 2.0f, 1e-5);
  EXPECT_TRUE(root->RouteMouseMove(At(5.25f, y)));
  // A move to 5.25 would put the left edge at 5.0. The right edge must stay at or below 3.6 and
  // the width is 0.5, so the left edge stops at 3.1.
  EXPECT_NEAR(dragged->GetAbsoluteBounds().left, 3.1f, 1e-5) << "kept inside the drag limits";
  EXPECT_TRUE(root->ReleaseMouse(At(5.25f, y)));
  EXPECT_EQ(VBubbleSpaceGraphicObject::GetDragObject(), nullptr);
  EXPECT_EQ(VBubbleSpaceGraphicObject::GetCapturedObject(), nullptr);
  // Begin, over (twice) and end reached the bubble under the dragged one's parent chain.
  std::vector<uint32_t> codes;
  for (const auto& e : recorder->events) {
    codes.push_back(e.first);
    // Every drag event carries the dragged bubble's id, 701, as value1.
    EXPECT_EQ(e.second, 701u);
  }
  EXPECT_EQ(codes.front(), static_cast<uint32_t>(kControlDragBegins));
  EXPECT_EQ(codes.back(), static_cast<uint32_t>(kControlDragEnds));
  // The target only has its id checked; no event names it.
  EXPECT_EQ(target->GetId(), 700u);
}

}  // namespace

namespace {

// A bubble that takes the keys it is given.
class KeyTaker : public VBubble {
 public:
  // Takes every key press: KeyDown records the character and returns true. KeyUp is not
  // overridden.
  KeyTaker(uint32_t id, VBubble* parent) : VBubble(1, id, VFRect(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0, parent) {}
  bool KeyDown(const VKeyEvent& e) override {
    keys.push_back(e.character);
    return true;
  }
  std::vector<uint8_t> keys;
};

// Both takers have order 0, so back, the newer one, goes first in the list and front is drawn
// last. The viewer asks front first.
TEST(BubbleKeys, TheViewerHandsKeysToItsBubblesFrontmostFirstAndSkipsHiddenOnes) {
  auto viewer = MakeViewer();
  EXPECT_FALSE(viewer->KeyDown(VKeyEvent('a', 0x41))) << "no bubble, not taken";
  // Of equal orders the newer goes first in the list: it is drawn first, behind.
  auto* front = new KeyTaker(1, viewer->GetRoot());
  auto* back = new KeyTaker(2, viewer->GetRoot());
  EXPECT_TRUE(viewer->KeyDown(VKeyEvent('a', 0x41)));
  EXPECT_EQ(front->keys, std::vector<uint8_t>{'a'}) << "the one drawn last is asked first";
  EXPECT_TRUE(back->keys.empty());
  // Once front is hidden it is passed over, and the next key goes to back.
  front->SetVisible(false, false);
  EXPECT_TRUE(viewer->KeyDown(VKeyEvent('b', 0x42)));
  EXPECT_EQ(back->keys, std::vector<uint8_t>{'b'});
  EXPECT_FALSE(viewer->KeyUp(VKeyEvent('b', 0x42))) << "plain bubbles take no key release";
}

}  // namespace

namespace {

// The picture is 64 pixels over 1 radian. x 2.25 lands in picture column 16, which has the key
// colour, and x 2.75 lands in column 48, which is opaque.
TEST(PictureBubbles, AClickOnATransparentPixelIsAHitOnlyWithoutTheTransparencyTest) {
  auto viewer = MakeViewer();
  // 64 x 64 pixels over 1 x 1 radian: the left half in the key colour (transparent).
  auto* map = new PixelMap(VRect(0, 0, 64, 64), 32, nullptr, nullptr, nullptr, PixelMap::kStorageMemory, 8);
  ASSERT_TRUE(map->HasStorage());
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) map->SetPixel(VPoint(x, y), x < 32 ? VRGBColor(255, 0, 255) : VRGBColor(10, 20, 30));
  }
  PixelMapAttributes attributes;
  // Giving the map magenta as its key colour is what makes the left half transparent.
  attributes.SetKeyColor(VRGBColor(255, 0, 255));
  map->SetAttributes(attributes);
  auto* picture = new VPicture(map);
  auto* bubble = new VPictureBubble(VBubble::kAutomaticId, picture, VFRect(2.0f, 1.0f, 3.0f, 2.0f), 0, viewer->GetRoot());
  // The test drops its own reference to the picture once the bubble has been built from it.
  picture->Release();
  ASSERT_TRUE(viewer->PreparePanoramaMap(32, 8));
  EXPECT_TRUE(bubble->IsTransparent());
  const float y = 1.5f - kBubbleHalfPi;
  EXPECT_FALSE(bubble->ContainsPoint(2.25f, y)) << "a transparent pixel";
  EXPECT_TRUE(bubble->ContainsPoint(2.75f, y));
  bubble->SetHitTestByTransparency(false);
  EXPECT_TRUE(bubble->ContainsPoint(2.25f, y));
  // 3.0 is the bubble's right edge, and it is excluded just as the half-open rectangle test
  // excludes it.
  EXPECT_FALSE(bubble->ContainsPoint(3.0f, y)) << "the right edge is outside";
  // Composed over the background, only the opaque half shows.
  PanoramaMap* composed = viewer->GetPanoramaMap();
  const float r = composed->GetWidth() / kBubbleTwoPi;
  const int row = static_cast<int>(1.5f * r);
  // 0x0A141E is (10, 20, 30), the opaque half's colour.
  EXPECT_EQ(MapPixel(*composed, static_cast<int>(2.75f * r), row), 0x0A141Eu);
  EXPECT_EQ(MapPixel(*composed, static_cast<int>(2.25f * r), row), 0u) << "the key colour is not drawn";
}

}  // namespace

namespace {

// A picture with an alpha channel (level x in column x) and an opacity
// level is drawn into the panorama map as its own Draw draws it anywhere:
// blended over the bubble below, every level of the ramp apart, with no cut
// at half opacity. A picture of another depth (converted to the map's
// format) blends the same within the rounding of its levels.
TEST(PictureBubbles, APictureBlendsIntoTheMapAsItsOwnDrawBlends) {
  // In the 32-bit case the composed pixels must match the picture's own Draw exactly. The 24-bit
  // BGR picture is converted, so a difference of up to 3 per channel is allowed.
  const VRGBColor below(200, 100, 50);
  const VRGBColor colour(10, 220, 30);
  struct Case {
    const char* what;
    int32_t depth;
    int32_t format;
    int32_t tolerance;
  };
  const Case cases[] = {{"the map's own format", 32, 8, 0}, {"24 bits, converted", 24, kFormatBGR24, 3}};
  // The picture at a depth: the colour everywhere, level x in column x of
  // its alpha channel, opacity level 48.
  auto make = [&](int32_t depth, int32_t format) {
    // Each call builds an independent picture, so the composed one and the reference one share no
    // pixels.
    auto* map = new PixelMap(VRect(0, 0, 64, 64), depth, nullptr, nullptr, nullptr, PixelMap::kStorageMemory, format);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) map->SetPixel(VPoint(x, y), colour);
    }
    auto* alpha = new VAlphaChannel(VRect(0, 0, 64, 64));
    for (int y = 0; y < 64; ++y) {
      uint8_t* levels = alpha->GetPixelMap()->GetPixelAddress(VPoint(0, y));
      // Alpha levels 0..63 follow the column, so each column of row 10 has its own opacity.
      for (int x = 0; x < 64; ++x) levels[x] = static_cast<uint8_t>(x);
    }
    map->SetAlphaChannel(alpha);
    alpha->Release();
    map->SetLevel(48);
    return new VPicture(map);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto viewer = MakeViewer();
    VPicture* picture = make(c.depth, c.format);
    ASSERT_NE(picture->GetPixelMap(), nullptr);
    ASSERT_TRUE(picture->GetPixelMap()->HasStorage());
    // The solid colour lies under the whole picture bubble, whose y range 1..2 from the root's top
    // is about -0.57..0.43 from the horizon.
    Solid(*viewer, below, 1.5f, 3.5f, -0.5f, 1.0f, 64, 0);
    auto* bubble =
        new VPictureBubble(VBubble::kAutomaticId, picture, VFRect(2.0f, 1.0f, 3.0f, 2.0f), 1, viewer->GetRoot());
    picture->Release();
    ASSERT_TRUE(viewer->PreparePanoramaMap(32, 8));
    PanoramaMap* composed = viewer->GetPanoramaMap();
    VRect p;
    ASSERT_TRUE(viewer->BubbleRectToPixels(bubble->GetAbsoluteBounds(), p));

    // The picture in the map's format drawn by itself over the same colour.
    PixelMap reference(VRect(0, 0, 64, 64), 32, nullptr, nullptr, nullptr, PixelMap::kStorageMemory, 8);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) reference.SetPixel(VPoint(x, y), below);
    }
    {
      // The scope ends the draw port and the picture reference before the reference pixels are
      // read.
      VMediaRef<VPicture> same(make(32, 8));
      DrawPort port(&reference);
      same->Draw(&port, VRect(0, 0, 64, 64), nullptr);
    }
    std::vector<uint32_t> row;
    for (int x = 0; x < 64; ++x) {
      uint32_t want;
      // Raw reference bytes are compared channel by channel over the same low three bytes that
      // MapPixel keeps.
      std::memcpy(&want, reference.GetPixelAddress(VPoint(x, 10)), 4);
      const uint32_t got = MapPixel(*composed, p.left + x, p.top + 10);
      for (int shift = 0; shift < 24; shift += 8) {
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), c.tolerance)
            << "column " << x << " channel at " << shift;
      }
      row.push_back(got);
    }
    // Column 0 is transparent, the last one three quarters opaque (level
    // 48): neither is the picture's colour, and the ramp rises step by step.
    EXPECT_EQ(row[0], (uint32_t{below.red} << 16) | (uint32_t{below.green} << 8) | below.blue);
    EXPECT_NE(row[63], (uint32_t{colour.red} << 16) | (uint32_t{colour.green} << 8) | colour.blue);
    // The picture's green (220) is above the background's (100), so green must rise as opacity
    // grows from column 10 to 40 to 63.
    EXPECT_LT((row[10] >> 8) & 0xFF, (row[40] >> 8) & 0xFF) << "green grows with the level";
    EXPECT_LT((row[40] >> 8) & 0xFF, (row[63] >> 8) & 0xFF);
    EXPECT_NE(row[20], row[0]) << "a third opaque is drawn (no cut at half)";
  }
}

// The root's own KeyDown must route keys exactly as the viewer's does. Each entry gets a fresh
// viewer so a taker from one pass cannot answer the next.
TEST(BubbleKeys, TheRootsOwnKeyHandlersHandKeysToTheBubblesAsTheViewerDoes) {
  struct Entry {
    const char* what;
    bool (*down)(BubbleViewControl&, const VKeyEvent&);
  };
  const Entry entries[] = {
      {"the viewer", [](BubbleViewControl& v, const VKeyEvent& e) { return v.KeyDown(e); }},
      {"the root's KeyDown",
       [](BubbleViewControl& v, const VKeyEvent& e) {
         return static_cast<VBubbleSpaceGraphicObject*>(v.GetRoot())->KeyDown(e);
       }},
  };
  for (const Entry& entry : entries) {
    auto viewer = MakeViewer();
    EXPECT_FALSE(entry.down(*viewer, VKeyEvent('a', 0x41))) << entry.what << ": no bubble";
    auto* taker = new KeyTaker(1, viewer->GetRoot());
    EXPECT_TRUE(entry.down(*viewer, VKeyEvent('k', 0x4B))) << entry.what;
    EXPECT_EQ(taker->keys, std::vector<uint8_t>{'k'}) << entry.what;
  }
}

TEST(BubbleCursors, TheCursorOfWhatLiesUnderThePointerReachesTheCursorService) {
  // The recording backend is installed for the test's scope, and ResetCursorState clears any
  // cursor left by earlier tests.
  platform::RecordingCursorBackend cursors;
  platform::ScopedCursorBackend scoped(&cursors);
  ResetCursorState();
  auto viewer = MakeViewer();
  VBubble* root = viewer->GetRoot();
  root->SetCursorId(220);
  auto* hotspot = new Node(5, VFRect(1.0f, 1.0f, 2.0f, 2.0f), 1, root);
  hotspot->SetCursorId(107);
  new Node(6, VFRect(3.0f, 1.0f, 4.0f, 2.0f), 1, root);  // no cursor of its own
  // No SetCursorId is called on this bubble, yet it reports 105 at rest and 106 while dragged, so
  // those ids follow from it being draggable.
  auto* draggable = Solid(*viewer, VRGBColor(1, 2, 3), 5.0f, 5.5f, -0.2f, 0.2f, 512 / kBubbleTwoPi, 1);
  draggable->SetDraggable(true);
  ASSERT_TRUE(viewer->PreparePanoramaMap(16, GetDefaultPixelFormat(16)));
  using platform::CursorSource;
  struct Case {
    const char* what;
    float x, y;
    bool pressed;
    CursorSource source;
    uint16_t id;
  };
  const float y = 1.5f - kBubbleHalfPi;
  // (1.5, y) hits the hotspot at 1..2 and (3.5, y) hits node 6. Nothing covers 0.5, so the root's
  // 220 applies.
  const Case cases[] = {
      {"an object's own cursor", 1.5f, y, false, CursorSource::kProgram, 107},
      {"an object with cursor 0: the arrow", 3.5f, y, false, CursorSource::kSystem, platform::kSystemCursorArrow},
      {"no object: the root's cursor", 0.5f, y, false, CursorSource::kProgram, 220},
      {"a draggable bubble", 5.25f, 0.0f, false, CursorSource::kProgram, 105},
      {"a draggable bubble being dragged", 5.25f, 0.0f, true, CursorSource::kProgram, 106},
  };
  for (const Case& c : cases) {
    if (c.pressed) {
      ASSERT_TRUE(root->CaptureMouse(At(c.x, c.y))) << c.what;
    }
    // Requests are cleared before each update, so exactly one request is counted per update.
    cursors.requests.clear();
    root->RouteCursorUpdate(At(c.x, c.y));
    ASSERT_EQ(cursors.requests.size(), 1u) << c.what;
    EXPECT_EQ(cursors.requests[0], (platform::RecordingCursorBackend::Request{c.source, c.id})) << c.what;
    // A system cursor shows as 0; a program cursor shows as its own id.
    EXPECT_EQ(GetShownCursor(), c.source == CursorSource::kSystem ? 0 : c.id) << c.what;
    if (c.pressed) root->ReleaseMouse(At(c.x, c.y));
  }
}

// A bubble over the whole space that logs the mouse input reaching it. A
// press is left to the tree, takes the capture as a hotspot does, or starts
// a drag.
class Catcher : public VBubble {
 public:
  // kLeave refuses the press, kCapture takes the capture itself, and kDrag relies on the base
  // MouseDown, which the constructor makes draggable.
  enum Press { kLeave, kCapture, kDrag };
  Catcher(VBubble* parent, Press press, apptest::Log* log)
      : VBubble(1, 600, VFRect(0.0f, 0.0f, kBubbleTwoPi, kBubblePi), 1.0f, 0, parent), press_(press), log_(log) {
    SetDraggable(press == kDrag);
  }
  bool MouseDown(const BubbleMouseEvent& e) override {
    log_->push_back("bubble down");
    // The base handler goes first, so a draggable catcher starts its drag and the kCapture branch
    // is never reached.
    if (VBubble::MouseDown(e)) return true;
    if (press_ != kCapture) return false;
    BeginCapture();
    return true;
  }
  bool MouseMove(const BubbleMouseEvent& e) override {
    log_->push_back("bubble move");
    return VBubble::MouseMove(e);
  }
  bool MouseUp(const BubbleMouseEvent& e) override {
    log_->push_back("bubble up");
    // The release is always reported as taken, whatever the base handler returns.
    VBubble::MouseUp(e);
    return true;
  }

 private:
  Press press_;
  apptest::Log* log_;
};

// Moves and the release at (400, 300) fall outside the 320 × 240 window, so only a captured object
// can hear them. The log keeps only bubble and os lines, so other window traffic does not affect
// the comparison.
TEST(BubbleCapture, ACapturingBubbleGetsTheMovesAndTheReleaseThroughTheWindow) {
  struct Case {
    const char* what;
    Catcher::Press press;
    bool pressFirst;  // else the bubble takes the capture by itself, as a hotspot the pointer enters
    apptest::Log expect;
  };
  const Case cases[] = {
      {"a press nobody takes", Catcher::kLeave, true, {"bubble down", "os-release"}},
      {"a press the bubble captures", Catcher::kCapture, true, {"bubble down", "os-capture", "bubble move",
                                                                "os-release", "os-release", "bubble up"}},
      {"a drag", Catcher::kDrag, true, {"bubble down", "os-capture", "bubble move", "os-release", "os-release",
                                        "bubble up"}},
      // The window releases its capture, then the bubble space gives it back again (harmless twice).
      {"a capture taken without a press", Catcher::kCapture, false, {"bubble move", "os-release", "os-release",
                                                                     "bubble up"}},
  };
  for (const Case& c : cases) {
    apptest::ResetAppState();
    apptest::Log log;
    apptest::FakeWindow window(&log, 320, 240);
    // The viewer fills the window's top-left quarter.
    auto viewer = std::make_unique<BubbleViewControl>(1, 0, VFRect(0.0f, -kBubbleHalfPi, kBubbleTwoPi, kBubbleHalfPi),
                                                      0, 0, 0, 160, 120, &window);
    auto* bubble = new Catcher(viewer->GetRoot(), c.press, &log);
    if (c.pressFirst) {
      // (80, 60) is the centre of the 160 × 120 viewer.
      window.CaptureMouse(apptest::MouseAt(80, 60));
    } else {
      // Without a press the bubble takes the capture directly, so no "bubble down" line is logged.
      bubble->BeginCapture();
    }
    // Outside the window only a captured object hears the pointer.
    window.RouteMouseMove(apptest::MouseAt(400, 300));
    window.ReleaseMouse(apptest::MouseAt(400, 300));
    apptest::Log seen;
    for (const std::string& line : log) {
      if (line.rfind("bubble ", 0) == 0 || line.rfind("os-", 0) == 0) seen.push_back(line);
    }
    EXPECT_EQ(seen, c.expect) << c.what;
    // Whatever path a case took, the release must leave no bubble capture, no drag and no window
    // capture behind.
    EXPECT_EQ(VBubbleSpaceGraphicObject::GetCapturedObject(), nullptr) << c.what;
    EXPECT_EQ(VBubbleSpaceGraphicObject::GetDragObject(), nullptr) << c.what;
    EXPECT_EQ(VGraphicObject::GetCapturedObject(), nullptr) << c.what;
  }
  // The application state is reset once more so captures or windows from the last case do not
  // reach later tests.
  apptest::ResetAppState();
}

}  // namespace
