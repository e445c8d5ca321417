// Save Sequence's mesh overlay: which meshes it draws, solid or as wires,
// the selected ones on top, their opacity as coverage, the target's byte
// and row order, and the frame writer's filter laying it over a frame.
#include "camview/meshoverlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "camview/tests/meshtest.h"
#include "image/factory.h"
#include "image/saveseq.h"
#include "scene/shots/shotimages.h"

namespace {

// The shot's images are 1920 x 1080 (no reader: the default size), so the
// overlay is 3840 x 2160. The facing grid at z = -5 spans x 1536..2304 and
// y 696..1464 of it; its middle row's edges cross the centre (1920, 1080).
constexpr int kW = 3840, kH = 2160;
constexpr unsigned kSolid = 1u << 4;

class MeshOverlayTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    if (scene.shotImages.Count() < 1) scene.shotImages.SetCount(1);
    held = scene.shotImages[0];
    images = std::make_unique<ShotImages>(&scene, 0);
    scene.shotImages[0] = images.get();
    target.assign(4 * size_t(kW) * kH, 0);
  }
  void TearDown() override {
    scene.shotImages[0] = held;
    MeshTest::TearDown();
  }
  void Render() {
    std::fill(target.begin(), target.end(), 0);
    RenderMeshOverlay(&scene, 0, 0, target.data(), kW, kH);
  }
  // The bytes R, G, B, A of pixel (x, y), y counted from the top.
  const uint8_t* At(int x, int y) const { return &target[4 * (size_t(kH - 1 - y) * kW + x)]; }
  // The first pixel with coverage within r of (x, y), or null.
  const uint8_t* NearestLit(int x, int y, int r = 2) const {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (At(x + dx, y + dy)[3]) return At(x + dx, y + dy);
    return nullptr;
  }
  bool AnyLit() const {
    for (size_t i = 3; i < target.size(); i += 4)
      if (target[i]) return true;
    return false;
  }
  void SetOpacity(int mesh, double opacity) { scene.SetDouble(opacity, A_MESH, mesh, MeshF::Opacity); }

  std::unique_ptr<ShotImages> images;
  ShotImages* held = nullptr;
  std::vector<uint8_t> target;
};

// (2112, 1080) lies on the middle row's edge, (2112, 888) inside a quad
// away from its hidden diagonal.
constexpr int kEdgeX = 2112, kEdgeY = 1080, kInsideX = 2112, kInsideY = 888;

TEST_F(MeshOverlayTest, ShownMeshesAreDrawnWithTheirOpacityAsCoverage) {
  const struct {
    const char* what;
    unsigned flags;
    int show;
    double opacity;
    bool edge, inside;
    int coverage;
  } cases[] = {
      {"wires", 1, 1, 1.0, true, false, 255},
      {"wires at half opacity", 1, 1, 0.5, true, false, 128},
      {"wires whatever the display flags", 0, 1, 1.0, true, false, 255},
      {"solid", 1 | kSolid, 1, 1.0, true, true, 255},
      {"solid at a fifth", 1 | kSolid, 1, 0.2, true, true, 51},
      {"an opacity past 1 is opaque", 1 | kSolid, 1, 7.0, true, true, 255},
      {"hidden", 1, 0, 1.0, false, false, 0},
      {"hidden, solid", 1 | kSolid, 0, 1.0, false, false, 0},
      {"shown in the viewports only", 1, 2, 1.0, false, false, 0},
      {"shown in the viewports only, solid", 1 | kSolid, 2, 1.0, false, false, 0},
  };
  const int mesh = FacingGrid(0x0000FF);
  for (const auto& c : cases) {
    scene.viewFlags = c.flags;
    SetMeshInt(mesh, MeshF::Show, c.show);
    SetOpacity(mesh, c.opacity);
    Render();
    if (!c.edge) {
      EXPECT_FALSE(AnyLit()) << c.what;
      continue;
    }
    const uint8_t* edge = NearestLit(kEdgeX, kEdgeY);
    ASSERT_NE(edge, nullptr) << c.what;
    EXPECT_EQ(edge[3], c.coverage) << c.what;
    EXPECT_GT(edge[0], 0) << c.what;  // red, in the first byte
    EXPECT_EQ(edge[1], 0) << c.what;
    EXPECT_EQ(edge[2], 0) << c.what;
    EXPECT_EQ(At(kInsideX, kInsideY)[3] != 0, c.inside) << c.what;
  }
}

// Rows are stored bottom-up: a mesh in the top half of the picture lies in
// the second half of the target's memory.
TEST_F(MeshOverlayTest, TheTargetsRowsRunBottomUp) {
  scene.viewFlags = 1 | kSolid;
  // A quad at y 0.5..1 world: above the centre on the screen.
  AddMesh({{-1, 0.5, -5}, {1, 0.5, -5}, {1, 1, -5}, {-1, 1, -5}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  Render();
  size_t firstLit = target.size();
  for (size_t i = 3; i < target.size(); i += 4)
    if (target[i]) {
      firstLit = i;
      break;
    }
  ASSERT_LT(firstLit, target.size());
  EXPECT_GT(firstLit, target.size() / 2);
}

TEST_F(MeshOverlayTest, SelectedWiresLieOnTopOfLaterRows) {
  scene.viewFlags = 1;
  const int red = FacingGrid(0x0000FF);
  FacingGrid(0x00FF00);
  Render();
  const uint8_t* p = NearestLit(kEdgeX, kEdgeY);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[1], 255) << "unselected: the later row on top";
  Select(red);
  Render();
  p = NearestLit(kEdgeX, kEdgeY);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p[1], 255) << "the selected row on top";
}

TEST_F(MeshOverlayTest, NoCameraOrNoRoomDrawsNothing) {
  scene.viewFlags = 1 | kSolid;
  FacingGrid();
  RenderMeshOverlay(&scene, 5, 0, target.data(), kW, kH);  // no such shot
  EXPECT_FALSE(AnyLit());
  RenderMeshOverlay(&scene, 0, 0, target.data(), 0, kH);
  EXPECT_FALSE(AnyLit());
  RenderMeshOverlay(&scene, 0, 0, nullptr, kW, kH);
}

// The writer filters the overlay down to the frame's size and lays it over
// the frame: inside a solid mesh the frame takes the mesh's colour, on a
// wire partly, elsewhere it keeps its own.
TEST_F(MeshOverlayTest, TheWrittenFrameShowsTheMesh) {
  const int w = kW / 2, h = kH / 2;
  struct {
    unsigned flags;
    int x, y;  // in the frame
    int wantRed;  // -1: between the frame's and the mesh's; 255 the mesh's
  } cases[] = {
      {1 | kSolid, kInsideX / 2, kInsideY / 2, 255},
      {1 | kSolid, 100, 100, 100},
      {1, kEdgeX / 2, kEdgeY / 2, -1},
      {1, kInsideX / 2, kInsideY / 2, 100},
  };
  FacingGrid(0x0000FF);
  for (const auto& c : cases) {
    scene.viewFlags = c.flags;
    Render();
    std::unique_ptr<ImgBuffer> src(NewGeneric24(w, h, nullptr, 0)), out(NewGeneric24(w, h, nullptr, 0));
    std::vector<uint8_t> grey(3 * size_t(w), 100), row(3 * size_t(w));
    for (int y = 0; y < h; ++y) src->PutRow8(0, y, w, grey.data());
    MeshOverlayTask task(target.data(), kW, src.get(), out.get(), 1);
    task.Run(0, h, 0);
    out->GetRow8(0, c.y, w, row.data());
    const int red = row[3 * c.x + 2], blue = row[3 * c.x];
    if (c.wantRed == 255) {
      // Lit by the headlight a little off its axis: the shade it drew.
      EXPECT_EQ(red, At(2 * c.x, 2 * c.y)[0]);
      EXPECT_GT(red, 200);
      EXPECT_EQ(blue, 0);
    } else if (c.wantRed >= 0) {
      EXPECT_EQ(red, c.wantRed) << c.flags << " " << c.x << "," << c.y;
    } else {
      // Some row of the three under the frame's pixel holds the line.
      bool blended = false;
      for (int y = c.y - 1; y <= c.y + 1; ++y) {
        out->GetRow8(0, y, w, row.data());
        blended |= row[3 * c.x + 2] > 100 && row[3 * c.x] < 100;
      }
      EXPECT_TRUE(blended) << c.x << "," << c.y;
    }
  }
}

}  // namespace
