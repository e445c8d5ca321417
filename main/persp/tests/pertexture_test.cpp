// Mesh textures of the perspective view: texture sizes without
// non-power-of-two support, the stored image layouts and their checks, the
// uploaded texels and matrices, shot image rectangles.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "mesh/data/meshrow.h"
#include "persp/pertexture.h"
#include "scene/lens/lenseng.h"
#include "persp/perspect.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/tests/offscreengl.h"

namespace {

// Without non-power-of-two support the size becomes the smallest power of two that holds the used
// length, with 16 as the floor: 17 gives 32, 16 stays 16 and 1 still gives 16. With it, 300 stays
// 300.
TEST(PerspTextureLayout, PowerOfTwoSizesStartAtSixteen) {
  const struct { int used, npot, want; } cases[] = {
      {300, 0, 512}, {20, 0, 32}, {1, 0, 16}, {16, 0, 16}, {17, 0, 32}, {1920, 0, 2048}, {300, 1, 300},
  };
  for (const auto& c : cases) EXPECT_EQ(TextureDimension(c.used, c.npot), c.want) << c.used;
}

// The byte counts tell the pixel format: 16 bytes a texel for floats, 4 for RGBA, rows padded to a
// multiple of 4 for RGB. The signs need a check of their own, since -4 x -4 calls for the same 256
// and 64 bytes as 4 x 4.
TEST(PerspTextureLayout, StoredImageLengthsDecideTheLayout) {
  const struct {
    int64_t w, h, floatBytes, byteBytes;
    StoredTextureLayout want;
  } cases[] = {
      {5, 2, 5 * 2 * 16, 0, kTexFloatRGBA},
      {5, 2, 0, 5 * 2 * 4, kTexByteRGBA},
      {5, 2, 0, 16 * 2, kTexByteRGB},      // rows of 15 bytes padded to 16
      {5, 2, 0, 5 * 3 * 2, kTexNone},      // unpadded rows are refused
      {4, 3, 0, 12 * 3, kTexByteRGB},      // 12 bytes need no padding
      {5, 2, 5 * 2 * 16 - 1, 0, kTexNone},
      {0, 5, 0, 0, kTexNone},              // zero sizes make no texture
      {5, 0, 0, 0, kTexNone},
      {-4, -4, 256, 64, kTexNone},
      // 16384 x 16385 x 16 is 2^32 + 262144: in 32 bits it wraps to 262144.
      {16384, 16385, 262144, 0, kTexNone},
      {65536, 65537, 0, 262144, kTexNone},  // x 4 wraps the same way
  };
  for (const auto& c : cases)
    EXPECT_EQ(StoredLayout(c.w, c.h, c.floatBytes, c.byteBytes), c.want) << c.w << " x " << c.h;
  // A row of 5 RGB texels takes 15 bytes and is rounded up to the next multiple of 4.
  EXPECT_EQ(PaddedRGBRow(5), 16);
}

TEST(PerspTextureLayout, ShotRectanglesAndTheirMatrices) {
  const struct {
    int W, H;
    double u0, v0, u1, v1;
    int npot;
    int x0, y0, width, height, tw, th;
  } cases[] = {
      {1920, 1080, 0, 0, 1, 1, 0, 0, 0, 1920, 1080, 2048, 2048},
      {1920, 1080, 0, 0, 1, 1, 1, 0, 0, 1920, 1080, 1920, 1080},
      {1001, 101, -0.2, 0.1, 0.299, 0.29, 0, 0, 10, 300, 20, 512, 32},  // u0 clamped to 0
      {1001, 101, 0.5, 0.5, 1.4, 1, 0, 500, 50, 501, 51, 512, 64},
  };
  for (const auto& c : cases) {
    const ShotTextureLayout L = LayoutShotTexture(c.W, c.H, c.u0, c.v0, c.u1, c.v1, c.npot, 16384);
    EXPECT_EQ(L.x0, c.x0);
    EXPECT_EQ(L.y0, c.y0);
    EXPECT_EQ(L.width, c.width);
    EXPECT_EQ(L.height, c.height);
    EXPECT_EQ(L.texWidth, c.tw);
    EXPECT_EQ(L.texHeight, c.th);
    // The matrix is column-major, as OpenGL takes it: 0 and 5 scale, 12 and 13 shift. It turns a
    // fraction of the whole image into a coordinate in the rectangle's texture, so the scale uses
    // the image's width, not the rectangle's. In the last case u = 0.5 gives 500.5/512 - 500/512 =
    // 0.5/512, the centre of the first texel.
    EXPECT_FLOAT_EQ(L.matrix[0], float(c.W) / float(c.tw));
    EXPECT_FLOAT_EQ(L.matrix[5], float(c.H) / float(c.th));
    EXPECT_FLOAT_EQ(L.matrix[12], -float(c.x0) / float(c.tw));
    EXPECT_FLOAT_EQ(L.matrix[13], -float(c.y0) / float(c.th));
  }
  const ShotTextureLayout full = LayoutShotTexture(1920, 1080, 0, 0, 1, 1, 0, 16384);
  // 1920/2048 and 1080/2048 are exact in binary, so no tolerance is needed.
  EXPECT_EQ(full.matrix[0], 0.9375f);
  EXPECT_EQ(full.matrix[5], 0.52734375f);
}

// The tests on this fixture put an image or a shot reference on a mesh, call a texture builder and
// read the result back from OpenGL. The builders leave their texture bound to GL_TEXTURE_2D, and
// the code that reads sizes and texels depends on that. The texture's name is returned in the
// caller's record, so the test that built it deletes it.
class PerspTextureGLTest : public OffscreenGLTest {
 protected:
  PerspTextureGLTest() : scene(1) {}
  void SetUp() override {
    OffscreenGLTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&scene);
    // The depth stays raised for the whole test body and TearDown lowers it again; the two must
    // stay paired.
    scene.mondoDepth++;
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    mesh = CreateMesh(&scene);
  }
  // The limit and the image hook are globals, so they are put back for the next test. The mesh
  // textures are released while the view still exists and before the base class tears down its
  // part.
  void TearDown() override {
    ThePerspTextureLimit = 0;
    ThePerspShotImage = PerspShotImageHook{};
    view->ReleaseMeshTextures();
    view.reset();
    scene.viewFlags = 0;
    scene.mondoDepth--;
    OffscreenGLTest::TearDown();
  }
  // A new mesh, projected from the camera at the frame, of one face through
  // three points given in the camera's coordinates; returns its row.
  int ProjectedFace(ObjRef cam, int frame, const double inCamera[][3], int face0, int face1, int face2) {
    Transform pose;
    view->GetSubframePose(cam.row, frame, &pose);
    const int m = CreateMesh(&scene);
    // A point with z 0 ends the list early, so a caller with three points fills the fourth row
    // with zeros.
    for (int i = 0; i < 4 && inCamera[i][2] != 0; ++i) {
      const double* c = inCamera[i];
      const double* p = pose.m;
      // Elements 0 to 8 of the pose hold the camera's axes in world space, three numbers to an
      // axis, and 9 to 11 its position. The world point is the sum of the axes weighted by the
      // camera coordinates, plus the position.
      const Vector w{c[0] * p[0] + c[1] * p[3] + c[2] * p[6] + p[9], c[0] * p[1] + c[1] * p[4] + c[2] * p[7] + p[10],
                     c[0] * p[2] + c[1] * p[5] + c[2] * p[8] + p[11]};
      scene.Set(DT_VECTOR, &w, sizeof w, A_MESH, m, MeshF::Vertices, i);
    }
    const Face f = {7, {face0, face1, face2}};
    scene.Set(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, 0);
    scene.SetInt(cam.row, A_MESH, m, MeshF::TexObject);
    // With frame -1 BuildShotTexture projects the image from the camera; the test that stores -2
    // expects a projectionFrame of -1 instead.
    scene.SetInt(-1, A_MESH, m, MeshF::TexFrame);
    return m;
  }
  // The length in bytes is part of the input, as the pixel layout is derived from it. The field
  // selects the float image (TexImage) or the byte image (TexCompact).
  void Stored(int w, int h, int field, const void* data, int bytes) {
    scene.SetInt(w, A_MESH, mesh, MeshF::TexXRes);
    scene.SetInt(h, A_MESH, mesh, MeshF::TexYRes);
    scene.Set(DT_TEXTURE, data, bytes, A_MESH, mesh, field);
  }
  // Builds the record and reads level 0 back as RGBA bytes.
  std::vector<uint8_t> Build(MeshTexture* r, int* tw, int* th, GLenum read = GL_RGBA) {
    BuildStoredTexture(view.get(), mesh, r);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, tw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, th);
    std::vector<uint8_t> px(size_t(*tw) * size_t(*th) * (read == GL_RGBA ? 4 : 1));
    // At the default alignment of 4, a grey row of 5 bytes would take 8 in the buffer, which is
    // sized for tightly packed rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // A refused image leaves level 0 with width 0, so there is nothing to read.
    if (!px.empty()) glGetTexImage(GL_TEXTURE_2D, 0, read, GL_UNSIGNED_BYTE, px.data());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    glBindTexture(GL_TEXTURE_2D, 0);
    return px;
  }
  QilI scene;
  std::unique_ptr<Perspect> view;
  int mesh = -1;
  GLint internalFormat = 0;
};

TEST_F(PerspTextureGLTest, WithoutNonPowerOfTwoAStoredImageGoesIntoThePowersAbove) {
  view->npotTextures = 0;
  std::vector<uint8_t> rgba(300 * 20 * 4, 200);
  Stored(300, 20, MeshF::TexCompact, rgba.data(), int(rgba.size()));
  MeshTexture r;
  int tw = 0, th = 0;
  Build(&r, &tw, &th);
  EXPECT_EQ(tw, 512);
  EXPECT_EQ(th, 32);
  // The scale makes coordinate 1 end at the image's edge, texel 300 of 512, and not in the
  // unfilled rest of the texture.
  EXPECT_FLOAT_EQ(r.matrix[0], 300.0f / 512);
  EXPECT_FLOAT_EQ(r.matrix[5], 20.0f / 32);
  glDeleteTextures(1, &r.name);
}

TEST_F(PerspTextureGLTest, PaddedRGBRowsAreReadAtTheirPadding) {
  view->npotTextures = 1;
  // Width 5: rows of 16 bytes, the last byte padding; texel (x, y) = (10x, 50y, 7).
  std::vector<uint8_t> rgb(16 * 3, 0xEE);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      uint8_t* p = &rgb[size_t(16 * y + 3 * x)];
      p[0] = uint8_t(10 * x), p[1] = uint8_t(50 * y), p[2] = 7;
    }
  Stored(5, 3, MeshF::TexCompact, rgb.data(), int(rgb.size()));
  MeshTexture r;
  int tw = 0, th = 0;
  const std::vector<uint8_t> px = Build(&r, &tw, &th);
  ASSERT_EQ(tw, 5);
  ASSERT_EQ(th, 3);
  // Rows taken at 15 bytes would show up here: row 1 would start on the padding byte 0xEE of row
  // 0, giving red 238 where 0 is expected.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const uint8_t* p = &px[size_t(4 * (5 * y + x))];
      EXPECT_EQ(p[0], 10 * x) << x << "," << y;
      EXPECT_EQ(p[1], 50 * y) << x << "," << y;
    }
  glDeleteTextures(1, &r.name);
  // The same texels without the padding are refused: drawn untextured.
  std::vector<uint8_t> tight(5 * 3 * 3, 1);
  // These 45 bytes fit neither RGBA (60) nor padded RGB (48). The record then keeps a scale of 1
  // and its texture has no level 0 image.
  Stored(5, 3, MeshF::TexCompact, tight.data(), int(tight.size()));
  MeshTexture empty;
  Build(&empty, &tw, &th);
  EXPECT_EQ(tw, 0);
  EXPECT_FLOAT_EQ(empty.matrix[0], 1);
  glDeleteTextures(1, &empty.name);
}

TEST_F(PerspTextureGLTest, OnlyTextureAlphaShowsTheAlphaOfRGBAAsGrey) {
  view->npotTextures = 1;
  const uint8_t rgba[5 * 4] = {255, 0, 0, 40, 0, 255, 0, 230, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const uint8_t rgb[16] = {255, 0, 0, 0, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0};  // 5 x 1, padded to 16
  for (bool onlyAlpha : {false, true}) {
    SCOPED_TRACE(onlyAlpha);
    scene.viewFlags = onlyAlpha ? 0x40000 : 0;
    Stored(5, 1, MeshF::TexCompact, rgba, 20);
    MeshTexture r;
    int tw = 0, th = 0;
    std::vector<uint8_t> px = Build(&r, &tw, &th, onlyAlpha ? GL_LUMINANCE : GL_RGBA);
    ASSERT_EQ(tw, 5);
    if (onlyAlpha) {
      EXPECT_EQ(internalFormat, GL_LUMINANCE);  // drawn as grey
      // The fourth byte of each of the five texels.
      EXPECT_EQ(px, (std::vector<uint8_t>{40, 230, 4, 8, 12}));
    } else {
      EXPECT_EQ(px, std::vector<uint8_t>(rgba, rgba + 20));
    }
    glDeleteTextures(1, &r.name);
    Stored(5, 1, MeshF::TexCompact, rgb, 16);  // RGB: unchanged either way
    MeshTexture plain;
    px = Build(&plain, &tw, &th);
    EXPECT_EQ(internalFormat, GL_RGB);
    // An RGB texture has no alpha of its own and reads back as 255. The expected texels are the
    // same in both rounds, so the flag must act on RGBA images alone.
    EXPECT_EQ(px, (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}));
    glDeleteTextures(1, &plain.name);
  }
}

TEST_F(PerspTextureGLTest, AnImageAboveTheLimitUploadsItsCornerRowByRow) {
  view->npotTextures = 1;
  // The limit applies to each side: 6 x 5 becomes 4 x 4 by cropping, not by scaling.
  ThePerspTextureLimit = 4;
  // 6 x 5 float texels whose red is x / 10 and green y / 10.
  std::vector<float> texels(6 * 5 * 4, 1.0f);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) texels[size_t(4 * (6 * y + x))] = x / 10.0f, texels[size_t(4 * (6 * y + x) + 1)] = y / 10.0f;
  Stored(6, 5, MeshF::TexImage, texels.data(), int(texels.size() * sizeof(float)));
  MeshTexture r;
  int tw = 0, th = 0;
  const std::vector<uint8_t> px = Build(&r, &tw, &th);
  ASSERT_EQ(tw, 4);
  ASSERT_EQ(th, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // 25.5 is 255 / 10. Red 0.3 gives 76.5, which may round either way, hence the tolerance of
      // 1. If the source rows were not stepped by their full 6 texels, row 1 would start at texel
      // (4, 0) with red 102 instead of 0.
      EXPECT_NEAR(px[size_t(4 * (4 * y + x))], 25.5 * x, 1) << x << "," << y;
      EXPECT_NEAR(px[size_t(4 * (4 * y + x) + 1)], 25.5 * y, 1) << x << "," << y;
    }
  glDeleteTextures(1, &r.name);
}

TEST_F(PerspTextureGLTest, AShotRectangleIsUploadedFromItsOffset) {
  view->npotTextures = 0;
  ObjRef cam;
  NewScene(&cam, &scene);
  mesh = CreateMesh(&scene);
  scene.SetInt(cam.row, A_MESH, mesh, MeshF::TexObject);
  scene.SetInt(-2, A_MESH, mesh, MeshF::TexFrame);
  const Point lo{0.25, 0.5}, hi{0.75, 1};
  scene.Set(DT_POINT, &lo, sizeof lo, A_MESH, mesh, MeshF::TexLow);
  scene.Set(DT_POINT, &hi, sizeof hi, A_MESH, mesh, MeshF::TexHigh);
  static int fetchedFrame;
  // No call in this test asks for frame -99, so a hook that never ran is noticed. The assignment
  // stands apart from the static declaration so that a repeated run starts afresh too.
  fetchedFrame = -99;
  ThePerspShotImage.fetch = [](QilI*, int, int, int frame, int flags, std::vector<uint8_t>* rgba, int* W, int* H) {
    fetchedFrame = frame;
    *W = 9, *H = 5;
    rgba->resize(9 * 5 * 4);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x) {
        uint8_t* p = &(*rgba)[size_t(4 * (9 * y + x))];
        // Each texel carries its own column and row, so the texels read back tell which source
        // pixel they came from.
        p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 0, p[3] = 255;
      }
    // Requests with flags fail, which gives the keyed case below its missing image.
    return flags == 0;
  };
  MeshTexture r;
  // TexFrame -2 follows the frame passed in, so the hook is asked for 7.
  BuildShotTexture(view.get(), mesh, 7, &r);
  EXPECT_EQ(fetchedFrame, 7);
  EXPECT_EQ(r.imageFrame, 7);
  EXPECT_EQ(r.projectionFrame, -1);
  EXPECT_EQ(r.alpha, 0);
  // x 2..6, y 2..4: a 5 x 3 rectangle in a 16 x 16 texture.
  GLint tw = 0, th = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
  EXPECT_EQ(tw, 16);
  EXPECT_EQ(th, 16);
  std::vector<uint8_t> px(16 * 16 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(px[size_t(4 * (16 * y + x))], 2 + x);
      EXPECT_EQ(px[size_t(4 * (16 * y + x) + 1)], 2 + y);
    }
  // The scale is from the full width of 9, not the rectangle's 5; the shift then takes off the 2
  // columns and 2 rows skipped before it.
  EXPECT_FLOAT_EQ(r.matrix[0], 9.0f / 16);
  EXPECT_FLOAT_EQ(r.matrix[12], -2.0f / 16);
  EXPECT_FLOAT_EQ(r.matrix[13], -2.0f / 16);
  glDeleteTextures(1, &r.name);
  // A fixed frame keeps no image frame; a keyed one asks for the key.
  scene.SetInt(3, A_MESH, mesh, MeshF::TexFrame);
  MeshTexture fixed;
  BuildShotTexture(view.get(), mesh, 7, &fixed);
  EXPECT_EQ(fetchedFrame, 3);
  EXPECT_EQ(fixed.imageFrame, -1);
  glDeleteTextures(1, &fixed.name);
  scene.SetInt(-3, A_MESH, mesh, MeshF::TexFrame);
  MeshTexture keyed;
  BuildShotTexture(view.get(), mesh, 7, &keyed);
  EXPECT_EQ(keyed.alpha, 1);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
  EXPECT_EQ(tw, 0) << "the fake refuses flags: no image, the texture stays empty";
  glDeleteTextures(1, &keyed.name);
}

TEST_F(PerspTextureGLTest, ACameraImageTakesItsAlphaByTheShotsSettings) {
  ObjRef cam;
  NewScene(&cam, &scene);
  static int askedFlags, imageW;
  ThePerspShotImage.fetch = [](QilI*, int, int, int, int flags, std::vector<uint8_t>* rgba, int* W, int* H) {
    askedFlags = flags;
    *W = imageW, *H = 10;
    rgba->assign(size_t(imageW) * 10 * 4, 9);
    return true;
  };
  // The settings are tried in order: BgEnable decides first, even with the other two on, then
  // KeepAlpha, then the view's roto mask. With none of them the flags are 0 and the texture is
  // stored as RGB without alpha.
  const struct {
    int bgEnable, keepAlpha, showRoto, flags, alpha;
  } cases[] = {{1, 1, 1, 1, 1}, {0, 1, 1, 2, 1}, {0, 0, 1, 6, 1}, {0, 0, 0, 0, 0}};
  view->npotTextures = 0;
  imageW = 10;
  for (const auto& c : cases) {
    scene.SetInt(c.bgEnable, A_SHOT, 0, ShotF::BgEnable);
    scene.SetInt(c.keepAlpha, A_SHOT, 0, ShotF::KeepAlpha);
    view->showRotoMask = c.showRoto;
    CameraShotTexture r;
    MakeShotTexture(view.get(), cam.row, 4, &r);
    EXPECT_EQ(askedFlags, c.flags);
    EXPECT_EQ(r.alpha, c.alpha);
    EXPECT_EQ(r.frame, 4);
    GLint tw = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(tw, 16);  // never below 16
    EXPECT_EQ(format, c.alpha ? GL_RGBA : GL_RGB);
    EXPECT_FLOAT_EQ(r.matrix[0], 10.0f / 16);
    glDeleteTextures(1, &r.name);
  }
  imageW = 1920;
  CameraShotTexture wide;
  MakeShotTexture(view.get(), cam.row, 4, &wide);
  EXPECT_EQ(wide.matrix[0], 0.9375f);
  EXPECT_EQ(wide.matrix[5], 10.0f / 16);
  EXPECT_EQ(wide.matrix[10], 1.0f);
  EXPECT_EQ(wide.matrix[15], 1.0f);
  glDeleteTextures(1, &wide.name);
}

TEST_F(PerspTextureGLTest, AProjectedShotImageMapsTheCamerasViewOntoTheMesh) {
  ObjRef cam;
  NewScene(&cam, &scene);
  view->npotTextures = 0;
  double fov = 0;
  // The field of view is asked from the view at the frame that is built later, so the points below
  // sit exactly on the edges of that frame's picture.
  ASSERT_TRUE(view->GetSubframeFOV(cam.row, 3, &fov));
  const double t = std::tan(fov / 2);
  ASSERT_GT(t, 0);
  scene.SetDouble(2.0, A_SHOT, 0, ShotF::ImageAspect);
  // Points given in the camera's coordinates: the axis, the right edge, the
  // top edge and the upper right corner of the view at distance 5.
  const double inCamera[4][3] = {{0, 0, -5}, {5 * t, 0, -5}, {0, 5 * t / 2, -5}, {5 * t, 5 * t / 2, -5}};
  // The top edge point, vertex 2, belongs to no face but is still checked against the planes
  // below.
  mesh = ProjectedFace(cam, 3, inCamera, 0, 1, 3);
  ThePerspShotImage.fetch = [](QilI*, int, int, int, int, std::vector<uint8_t>* rgba, int* W, int* H) {
    *W = 101, *H = 51;
    rgba->assign(101 * 51 * 4, 128);
    return true;
  };
  MeshTexture r;
  BuildShotTexture(view.get(), mesh, 3, &r);
  EXPECT_EQ(r.projectionFrame, 3);
  EXPECT_EQ(r.imageFrame, 3);
  const double want[4][2] = {{0.5, 0.5}, {1, 0.5}, {0.5, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    double p[3];
    scene.Get(DT_VECTOR, p, sizeof p, A_MESH, mesh, MeshF::Vertices, i);
    // The planes are three groups of four floats, each giving a linear function of the world
    // position: the first two are the coordinates times the divisor, the third is the divisor
    // itself. Dividing gives the perspective.
    auto plane = [&p](const float* k) { return k[0] * p[0] + k[1] * p[1] + k[2] * p[2] + k[3]; };
    const double q = plane(r.planes + 8);
    // A point behind the camera flips the signs of both dividend and divisor and could still yield
    // a plausible quotient, so the sign is checked first.
    ASSERT_GT(q, 0);
    EXPECT_NEAR(plane(r.planes) / q, want[i][0], 1e-5) << i;
    EXPECT_NEAR(plane(r.planes + 4) / q, want[i][1], 1e-5) << i;
  }
  // Only the quarter the mesh covers is uploaded: x 50 .. 100, y 25 .. 50.
  GLint tw = 0, th = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
  // 51 columns go into 64 and 26 rows into 32, as both end pixels count.
  EXPECT_EQ(tw, 64);
  EXPECT_EQ(th, 32);
  EXPECT_FLOAT_EQ(r.matrix[12], -50.0f / 64);
  EXPECT_FLOAT_EQ(r.matrix[13], -25.0f / 32);
  glDeleteTextures(1, &r.name);
}

// Through a barrel lens the mesh covers less of the image than its pinhole
// projection: the uploaded rectangle starts at the lens engine's image of
// the mesh's upper left corner, not at the image's edge.
TEST_F(PerspTextureGLTest, AProjectedShotImageTakesTheRectangleThroughTheLens) {
  ObjRef cam;
  NewScene(&cam, &scene);
  view->npotTextures = 1;
  double fov = 0;
  ASSERT_TRUE(view->GetSubframeFOV(cam.row, 3, &fov));
  const double t = std::tan(fov / 2);
  scene.SetDouble(2.0, A_SHOT, 0, ShotF::ImageAspect);
  scene.SetDouble(-0.05, A_OBJ, cam.row, ObjF::Distortion);
  // The upper left corner of the view, its centre and the middle of its
  // left edge, at distance 5.
  const double inCamera[4][3] = {{-5 * t, 5 * t / 2, -5}, {0, 0, -5}, {-5 * t, 0, -5}, {0, 0, 0}};
  mesh = ProjectedFace(cam, 3, inCamera, 0, 1, 2);
  ThePerspShotImage.fetch = [](QilI*, int, int, int, int, std::vector<uint8_t>* rgba, int* W, int* H) {
    *W = 1001, *H = 501;
    rgba->assign(1001 * 501 * 4, 128);
    return true;
  };
  MeshTexture r;
  BuildShotTexture(view.get(), mesh, 3, &r);
  ASSERT_EQ(r.projectionFrame, 3);
  LensParams lens;
  scene.GetObjLens(cam, 3, &lens);
  // The expected edge comes from a lens engine set up with the same camera, frame and aspect of
  // 2.0 as the build; a change to one has to be made in the other.
  SolverLensEng eng;
  SolverLensEng::Init(&eng, lens, 2.0);
  double corner[2], edge[2];
  eng.Distort(nullptr, -1, -1, 1 / t, corner);  // v down: the top
  eng.Distort(nullptr, -1, 0, 1 / t, edge);
  // The leftmost of the two distorted points bounds the mesh; adding 1 and halving takes -1 .. 1
  // to 0 .. 1.
  const double u0 = (std::min(corner[0], edge[0]) + 1) / 2;
  // A pinhole projection would put the edge at 0, so this makes sure the lens moves it far enough
  // for the next check to tell the two apart.
  ASSERT_GT(u0, 0.05);
  // The low side rounds down, so a partly covered column is still uploaded. The factor is 1000 for
  // an image 1001 wide, while the shift is divided by the full 1001.
  EXPECT_FLOAT_EQ(r.matrix[12], -static_cast<float>(std::floor(u0 * 1000)) / 1001);
  EXPECT_FLOAT_EQ(r.matrix[13], -250.0f / 501);  // the centre is the lowest point
  glDeleteTextures(1, &r.name);
}

}  // namespace
