// Stored textures: the image of a texture in its rotation/flip, texture
// files written and read back, the alpha re-derived from the raw alpha and
// repainted, and the answers for missing or mismatched data.
#include "mesh/texstore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/imgbuffer.h"
#include "mesh/tests/filefixture.h"
#include "mesh/tests/meshfixture.h"
#include "ui/analytics.h"

namespace {

// Stores textures in the fields of a mesh, runs the texture functions on them and reads the fields
// back. Each test starts with a new mesh in the fixture's scene. Float texels live in TexImage,
// byte texels read from a PNG in TexCompact, and the unpainted alpha in TexAlpha, from which the
// visible alpha can be derived again. The resolution fields are set separately from the texel
// data, so tests can make them disagree on purpose. Strokes are appended to the mesh and take
// effect when an alpha update runs.
class TexStoreTest : public MeshTest {
protected:
  void SetUp() override {
    MeshTest::SetUp();
    mesh = CreateMesh(&scene);
  }
  // A W x H float texture whose texel (x, y) has colour (x / 8, y / 8,
  // 0.5) and alpha a; stored with a matching raw alpha.
  std::vector<float> Store(int W, int H, float a = 1) {
    std::vector<float> t(size_t(W) * H * 4);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        float* p = &t[(size_t(y) * W + x) * 4];
        p[0] = x / 8.0f, p[1] = y / 8.0f, p[2] = 0.5f, p[3] = a;
      }
    scene.SetInt(W, A_MESH, mesh, MeshF::TexXRes);
    scene.SetInt(H, A_MESH, mesh, MeshF::TexYRes);
    // Lengths are in bytes: 16 for a texel here, 4 for a texel of the raw alpha below.
    scene.Set(DT_TEXTURE, t.data(), int(t.size() * 4), A_MESH, mesh, MeshF::TexImage);
    std::vector<float> raw(size_t(W) * H, a);
    scene.Set(DT_TEXALPHA, raw.data(), int(raw.size() * 4), A_MESH, mesh, MeshF::TexAlpha);
    return t;
  }
  // Gives an empty vector when the mesh has no float texture.
  std::vector<float> Texture() {
    std::vector<float> t(scene.GetLen(A_MESH, mesh, MeshF::TexImage) / 4);
    if (!t.empty()) scene.Get(DT_TEXTURE, t.data(), int(t.size() * 4), A_MESH, mesh, MeshF::TexImage);
    return t;
  }
  // Appends a stroke of one key. np is read before the point is stored, so firstKey names the slot
  // that the point then fills.
  void AddStroke(float density, float size, double s, double t) {
    int n = scene.GetSafeCount(A_MESH, mesh, MeshF::StrokeHeaders);
    int np = scene.GetSafeCount(A_MESH, mesh, MeshF::StrokePoints);
    StrokeHeader h{};
    h.density = density, h.size = size, h.sharpness = 0.5f, h.firstKey = np, h.keyCount = 1, h.keyType = 0;
    scene.Set(DT_STROKEHDR, &h, sizeof h, A_MESH, mesh, MeshF::StrokeHeaders, n);
    Point p{s, t};
    scene.Set(DT_POINT, &p, sizeof p, A_MESH, mesh, MeshF::StrokePoints, np);
  }
  int mesh = -1;
};

TEST_F(TexStoreTest, ImageOfA4By2TextureInEachRotation) {
  Store(4, 2);
  // Flip 0 puts texel row 0 in the last image row, y = 1 of 2, so texture and image rows run in
  // opposite directions. Flips 1 and 3 swap width and height. Flip 4 mirrors flip 0 sideways,
  // moving texel (0, 0) from column 0 to column 3.
  struct Case {
    int flip, w, h, x00, y00;  // image size, pixel of texel (0, 0)
  } cases[] = {{0, 4, 2, 0, 1}, {1, 2, 4, 0, 0}, {2, 4, 2, 3, 0}, {3, 2, 4, 1, 3}, {4, 4, 2, 3, 1}};
  for (const Case& c : cases) {
    scene.SetInt(c.flip, A_MESH, mesh, MeshF::TexFlip);
    // The exact 0.5 expected below would not survive 8-bit channels, where it falls between 127
    // and 128.
    scene.SetInt(3, A_MESH, mesh, MeshF::TexFormat);
    ImgBuffer* img = GetMeshTextureImage(&scene, mesh);
    ASSERT_NE(nullptr, img);
    EXPECT_EQ(c.w, img->Wid()) << c.flip;
    EXPECT_EQ(c.h, img->Hei()) << c.flip;
    std::vector<float> row(size_t(img->Wid()) * 3);
    img->GetRowFloat(0, c.y00, img->Wid(), row.data());
    // Red grows with x and green with y, so only texel (0, 0) has both at zero.
    EXPECT_EQ(0.0f, row[3 * c.x00]) << c.flip;      // texel x 0
    EXPECT_EQ(0.0f, row[3 * c.x00 + 1]) << c.flip;  // texel y 0
    EXPECT_EQ(0.5f, row[3 * c.x00 + 2]) << c.flip;
    EXPECT_NE(kAlphaPlane, img->GetAlphaFormat()) << "every texel opaque";
    // The caller owns the returned image.
    delete img;
  }
}

TEST_F(TexStoreTest, FilesWriteAndReadBackInEveryRotation) {
  FileAndBoxes files;
  for (const char* ext : {"png", "exr"})
    for (int flip = 0; flip < 8; flip++) {
      // Unequal sides make a rotation that is not undone on reading show up in the resolution or
      // the texel order.
      std::vector<float> want = Store(5, 3, 1);
      want[3] = 0.2f;  // one translucent texel: the file gets an alpha plane
      scene.Set(DT_TEXTURE, want.data(), int(want.size() * 4), A_MESH, mesh, MeshF::TexImage);
      scene.SetInt(flip, A_MESH, mesh, MeshF::TexFlip);
      scene.SetInt(std::string(ext) == "exr" ? 3 : 0, A_MESH, mesh, MeshF::TexFormat);
      const std::string path = files.folder + "/tex" + std::to_string(flip) + "." + ext;
      SetMeshTextureFileName(&scene, mesh, path.c_str());
      ASSERT_TRUE(SaveTextureToFile(&scene, mesh)) << ext << flip;
      // The texels are dropped and the width is made wrong, so what the checks find must come from
      // the file.
      scene.Set(DT_TEXTURE, nullptr, 0, A_MESH, mesh, MeshF::TexImage);
      scene.SetInt(1, A_MESH, mesh, MeshF::TexXRes);
      ASSERT_TRUE(ReadTextureFromFile(&scene, mesh, 0)) << ext << flip;
      EXPECT_EQ(5, scene.GetInt(A_MESH, mesh, MeshF::TexXRes));
      // The resolution is that of the unrotated texture, even for flips whose image is 3 wide and
      // 5 high.
      EXPECT_EQ(3, scene.GetInt(A_MESH, mesh, MeshF::TexYRes));
      if (std::string(ext) == "exr") {
        std::vector<float> got = Texture();
        ASSERT_EQ(want.size(), got.size()) << flip;
        for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(want[i], got[i], 2e-3) << flip << " " << i;
      } else {
        std::vector<uint8_t> got(scene.GetLen(A_MESH, mesh, MeshF::TexCompact));
        // One byte per channel and four channels, so the byte count equals the number of floats:
        // 60.
        ASSERT_EQ(want.size(), got.size()) << flip;
        scene.Get(DT_TEXTURE, got.data(), int(got.size()), A_MESH, mesh, MeshF::TexCompact);
        // Values round to the nearest byte: 0.2 becomes 51, and 0.5, at 127.5, goes to the even
        // 128.
        for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(std::rint(want[i] * 255), got[i]) << flip << " " << i;
        // An 8-bit file fills only the compact texture; the float one stays empty.
        EXPECT_EQ(0, scene.GetLen(A_MESH, mesh, MeshF::TexImage));
      }
      unlink(path.c_str());
    }
}

TEST_F(TexStoreTest, UpperCaseExtensionIsWrittenUnderTheWritersOwnAndFoundAgain) {
  FileAndBoxes files;
  Store(4, 4);
  const std::string named = files.folder + "/tex.PNG", written = files.folder + "/tex.png";
  SetMeshTextureFileName(&scene, mesh, named.c_str());
  ASSERT_TRUE(SaveTextureToFile(&scene, mesh));
  EXPECT_EQ(0, access(written.c_str(), F_OK));
  Str name;
  scene.GetString(&name, A_MESH, mesh, MeshF::TextureFile);
  // The mesh keeps the name as the user gave it, although the file on disk ends in .png.
  EXPECT_STREQ(named.c_str(), name.Text());
  scene.Set(DT_TEXTURE, nullptr, 0, A_MESH, mesh, MeshF::TexImage);
  // Earlier reads may have left records; clearing them makes the count and back() below refer to
  // this read.
  TheAnalytics.records.clear();
  const size_t before = 0;
  // Where file names are case-sensitive, tex.PNG does not exist, so the read has to try the
  // writer's spelling as well.
  EXPECT_TRUE(ReadTextureFromFile(&scene, mesh, 1));
  ASSERT_EQ(before + 1, TheAnalytics.records.size());
  const Analytics::Record& r = TheAnalytics.records.back();
  EXPECT_EQ("ReadTexture", r.name);
  ASSERT_EQ(4, r.fields.Count());
  EXPECT_STREQ("4", r.fields.Value(0));
  EXPECT_STREQ("4", r.fields.Value(1));
  EXPECT_STREQ("no", r.fields.Value(2));
  EXPECT_STREQ("8-bit int", r.fields.Value(3));
  EXPECT_EQ(4 * 4 * 3, scene.GetLen(A_MESH, mesh, MeshF::TexCompact)) << "opaque: 3-byte texels";
  unlink(written.c_str());
}

TEST_F(TexStoreTest, NothingIsWrittenOrReadWithoutAFileOrAWriter) {
  FileAndBoxes files;
  Store(2, 2);
  EXPECT_FALSE(SaveTextureToFile(&scene, mesh)) << "no file name";
  const std::string odd = files.folder + "/tex.xyz";
  SetMeshTextureFileName(&scene, mesh, odd.c_str());
  EXPECT_FALSE(SaveTextureToFile(&scene, mesh)) << "no writer";
  // The failed save above must not have left a file under this name.
  EXPECT_FALSE(ReadTextureFromFile(&scene, mesh, 0)) << "no file";
  EXPECT_EQ(2 * 2 * 16, scene.GetLen(A_MESH, mesh, MeshF::TexImage)) << "mesh unchanged";
}

TEST_F(TexStoreTest, MismatchedTexturesAreLeftAlone) {
  // The texel count has to equal xres * yres and the raw alpha needs one value per texel. The last
  // case has 4 of each, but 4 x 2 fields ask for 8.
  struct Case {
    const char* what;
    int texels, raw, xres, yres;
  } cases[] = {
      {"no texture", 0, 0, 2, 2},
      {"raw alpha of another size (a texture read from a file)", 4, 0, 2, 2},
      {"size fields larger than the texture", 4, 4, 4, 2},
  };
  for (const Case& c : cases) {
    // Raw alpha differs from the texture's 0.5, so an update that went ahead by mistake could be
    // seen in the texels.
    std::vector<float> tex(size_t(c.texels) * 4, 0.5f), raw(size_t(c.raw), 0.25f);
    scene.Set(DT_TEXTURE, tex.data(), int(tex.size() * 4), A_MESH, mesh, MeshF::TexImage);
    scene.Set(DT_TEXALPHA, raw.data(), int(raw.size() * 4), A_MESH, mesh, MeshF::TexAlpha);
    scene.SetInt(c.xres, A_MESH, mesh, MeshF::TexXRes);
    scene.SetInt(c.yres, A_MESH, mesh, MeshF::TexYRes);
    EXPECT_EQ(0, UpdateMeshAlpha(&scene, mesh)) << c.what;
    EXPECT_EQ(0, PartialMeshAlpha(&scene, mesh)) << c.what;
    EXPECT_EQ(tex, Texture()) << c.what;
  }
}

TEST_F(TexStoreTest, SpreadMapsToAlphaAndEqualHighAndLowCutAtLow) {
  scene.SetInt(1, A_MESH, mesh, MeshF::TexWantAlpha);
  // The first component is the spread where alpha starts to fall, the last the one where it
  // reaches 0. With both at 0.5 there is no ramp to divide by: 0.5 stays opaque and 0.5001 is
  // already clear.
  Vector adj{0.5, 1, 0.5};
  scene.Set(DT_VECTOR, &adj, sizeof adj, A_MESH, mesh, MeshF::TexAlphaAdjust);
  std::vector<float> rgba = {0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5001f,
                             0.5f, 0.5f, 0.5f, 3.0f};
  // The fourth channel passed in is the spread, not an alpha, and may exceed 1.
  StoreExtractedTexture(&scene, mesh, rgba.data(), 2, 2);
  std::vector<float> t = Texture();
  ASSERT_EQ(16u, t.size());
  EXPECT_EQ(1.0f, t[3]);
  EXPECT_EQ(1.0f, t[7]);
  EXPECT_EQ(0.0f, t[11]);
  EXPECT_EQ(0.0f, t[15]);
  std::vector<float> raw(4);
  scene.Get(DT_TEXALPHA, raw.data(), 16, A_MESH, mesh, MeshF::TexAlpha);
  EXPECT_EQ(3.0f, raw[3]) << "the raw alpha keeps the spread";
  // A new setting re-derives the alpha from the raw alpha.
  adj = Vector{0, 1, 4};
  scene.Set(DT_VECTOR, &adj, sizeof adj, A_MESH, mesh, MeshF::TexAlphaAdjust);
  // UpdateMeshAlpha refuses a texture whose size fields do not match its data, so both are set
  // before the call.
  scene.SetInt(2, A_MESH, mesh, MeshF::TexXRes);
  scene.SetInt(2, A_MESH, mesh, MeshF::TexYRes);
  ASSERT_EQ(1, UpdateMeshAlpha(&scene, mesh));
  // With a ramp from 0 to 4, spread 3 gives 1 - 3/4. The stored alpha had been cut to 0, so this
  // value can only come from the raw alpha.
  EXPECT_NEAR(0.25f, Texture()[15], 1e-6);
}

TEST_F(TexStoreTest, PartialPaintOfTheLastStrokeEqualsRepaintingAll) {
  Store(32, 32, 0);
  AddStroke(1, 0.2f, 0.25, 0.25);
  ASSERT_EQ(1, UpdateMeshAlpha(&scene, mesh));
  // The dots overlap, so the order of painting matters: centres are about 11 texels apart, radii
  // 6.4 and 9.6.
  AddStroke(-0.5f, 0.3f, 0.5, 0.5);
  // Relies on the update above having painted the first stroke; only the new one is added.
  ASSERT_EQ(1, PartialMeshAlpha(&scene, mesh));
  std::vector<float> partial = Texture();
  // A full update starts again from the raw alpha, otherwise both strokes would be applied twice.
  ASSERT_EQ(1, UpdateMeshAlpha(&scene, mesh));
  EXPECT_EQ(Texture(), partial);
  EXPECT_EQ(1, MeshTextureHasAlpha(&scene, mesh));
}

TEST_F(TexStoreTest, HasAlphaOnlyForTexelsAwayFromOpaque) {
  struct Case {
    float a;
    int want;
  } cases[] = {{1, 0}, {0.999f, 0}, {0.99f, 1}, {0, 1}};
  for (const Case& c : cases) {
    Store(3, 1, 1);
    std::vector<float> t = Texture();
    // Index 7 is the alpha of the middle texel of three, so one texel has to be enough. The limit
    // lies between 0.99 and 0.999, which lets tiny deviations from 1 count as opaque.
    t[7] = c.a;
    // The raw alpha stays at 1, so the answer has to come from the texture itself.
    scene.Set(DT_TEXTURE, t.data(), int(t.size() * 4), A_MESH, mesh, MeshF::TexImage);
    EXPECT_EQ(c.want, MeshTextureHasAlpha(&scene, mesh)) << c.a;
  }
}

}  // namespace
