// Texture files as another reader sees them: OpenImageIO reads the written
// file, and each pixel holds the texel the rotation/flip setting puts there.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "mesh/tests/filefixture.h"
#include "mesh/tests/meshfixture.h"
#include "mesh/texstore.h"

namespace {

// The unequal sides make a quarter turn show in the image size, and the largest values, 40 * 3 =
// 120 and 100 * 1 = 100, still fit a byte.
constexpr int kW = 4, kH = 2;

// Texel (x, y) of the 4 x 2 texture as bytes: R = 40 x, G = 100 y.
uint8_t Red(int x) { return uint8_t(40 * x); }
uint8_t Green(int y) { return uint8_t(100 * y); }

class TexFileOracleTest : public MeshTest {};

// The texture is stored once and saved under four settings. Each texel has its own red and green
// pair, so a misplaced pixel shows up as a wrong byte.
TEST_F(TexFileOracleTest, PixelsHoldTheTexelsTheSettingMapsThere) {
  FileAndBoxes files;
  const int mesh = CreateMesh(&scene);
  std::vector<float> tex(kW * kH * 4);
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      float* p = &tex[(y * kW + x) * 4];
      // Dividing by 255 puts each value on an exact 8-bit step, so the file can give back the same
      // byte.
      p[0] = Red(x) / 255.0f, p[1] = Green(y) / 255.0f, p[2] = 0, p[3] = 1;
    }
  scene.SetInt(kW, A_MESH, mesh, MeshF::TexXRes);
  scene.SetInt(kH, A_MESH, mesh, MeshF::TexYRes);
  // The size is in bytes: 4 * 2 texels of 4 floats make 128.
  scene.Set(DT_TEXTURE, tex.data(), int(tex.size() * 4), A_MESH, mesh, MeshF::TexImage);
  struct Case {
    int flip;
    const char* name;
    // A quarter turn swaps the sides to 2 x 4, so its lambda takes tx from y (0 to 3) and ty from
    // x (0 to 1): pixel (1, 3) shows texel (3, 1), bytes 120 and 100.
    int width, height;
    // The texel shown at image pixel (x, y), row 0 the file's top row.
    std::function<void(int x, int y, int* tx, int* ty)> texel;
  } cases[] = {
      {0, "None", 4, 2, [](int x, int y, int* tx, int* ty) { *tx = x, *ty = kH - 1 - y; }},
      {1, "Rotate 90", 2, 4, [](int x, int y, int* tx, int* ty) { *tx = y, *ty = x; }},
      {2, "Rotate 180", 4, 2, [](int x, int y, int* tx, int* ty) { *tx = kW - 1 - x, *ty = y; }},
      {4, "Flip X", 4, 2, [](int x, int y, int* tx, int* ty) { *tx = kW - 1 - x, *ty = kH - 1 - y; }},
  };
  for (const Case& c : cases) {
    scene.SetInt(c.flip, A_MESH, mesh, MeshF::TexFlip);
    const std::string path = files.folder + "/tex" + std::to_string(c.flip) + ".png";
    SetMeshTextureFileName(&scene, mesh, path.c_str());
    ASSERT_TRUE(SaveTextureToFile(&scene, mesh)) << c.name;
    auto in = OIIO::ImageInput::open(path);
    ASSERT_TRUE(in) << c.name;
    const OIIO::ImageSpec& spec = in->spec();
    ASSERT_EQ(c.width, spec.width) << c.name;
    ASSERT_EQ(c.height, spec.height) << c.name;
    // The channel count comes from the file, so this size and the stride below hold for RGB and
    // RGBA alike.
    std::vector<uint8_t> px(size_t(spec.width) * spec.height * spec.nchannels);
    ASSERT_TRUE(in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::UINT8, px.data()));
    in->close();
    for (int y = 0; y < spec.height; y++)
      for (int x = 0; x < spec.width; x++) {
        int tx, ty;
        c.texel(x, y, &tx, &ty);
        const uint8_t* p = &px[(size_t(y) * spec.width + x) * spec.nchannels];
        EXPECT_EQ(Red(tx), p[0]) << c.name << " pixel " << x << "," << y;
        EXPECT_EQ(Green(ty), p[1]) << c.name << " pixel " << x << "," << y;
      }
    unlink(path.c_str());
  }
}

}  // namespace
