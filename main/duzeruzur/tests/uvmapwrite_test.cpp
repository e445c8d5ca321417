/*
 * Checks distortion maps from single pixels up to numbered files on disk. The pixel tests pass a
 * plain scaling warp to GenerateUVMap, so that each expected value can be worked out by hand. The
 * format tests set preferences between Begin and Accept, then ask ChooseUVMapFormat what a path
 * leads to; the outside-tool test feeds that answer to the generator and the image writer and
 * parses the file back. The shot and sequence tests work on the fixture's scene and its Start and
 * Stop frames. Preferences and the progress runner are shared state, so tests set or restore them
 * themselves.
 */
#include "duzeruzur/uvmapwrite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../mesh/tests/meshfixture.h"
#include "core/progresswork.h"
#include "image/imgbuffer.h"
#include "image/writerchoice.h"
#include "testing/testutil.h"

namespace {

// The map functions return raw pointers. Owning them through BufPtr frees the map even when a
// failed ASSERT leaves the test early.
struct Deleter {
  void operator()(ImgBuffer* b) const { delete b; }
};
using BufPtr = std::unique_ptr<ImgBuffer, Deleter>;

// Map points scaled about the centre; points with |x| above `fails` do not
// map.
class Scaled : public UVMapPoints {
public:
  // The default limit of 1e9 is far beyond the coordinates used here, so every point maps unless a
  // test passes a smaller one.
  Scaled(double sx, double sy, double fails = 1e9) : sx(sx), sy(sy), fails(fails) {}
  // The limit applies to x before scaling. On failure 0 is returned and out is left unwritten, so
  // a caller must check the result first.
  int Map(const double in[2], double out[2]) const override {
    if (std::fabs(in[0]) > fails) return 0;
    out[0] = in[0] * sx, out[1] = in[1] * sy;
    return 1;
  }
  double sx, sy, fails;
};

std::vector<uint16_t> Pixel16(ImgBuffer* b, int i, int j) {
  // Room for four values, of which the first three are returned; alpha is read separately through
  // Alpha.
  uint16_t p[4];
  b->GetRow16(i, j, 1, p);
  return {p[0], p[1], p[2]};
}
std::vector<float> PixelF(ImgBuffer* b, int i, int j) {
  float p[3];
  b->GetRowFloat(i, j, 1, p);
  return {p[0], p[1], p[2]};
}
// Alpha comes back in eight bits whatever the map's depth, 255 for a valid pixel and 0 for an
// invalid one.
int Alpha(ImgBuffer* b, int i, int j) {
  uint8_t a = 0;
  b->GetAlphaRow(i, j, 1, &a);
  return a;
}

class UVMapWriteTest : public MeshTest {};

TEST_F(UVMapWriteTest, IdentityPixelsStoreTheirCentres) {
  const BufPtr map(GenerateUVMap(Scaled(1, 1), 8, 4, 8, 4, false, 1, true, 0.75));
  ASSERT_TRUE(map);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 8; ++i) {
      // Red counts from the left: column 0 of 8 gives 0.0625 * 65535 = 4095.9, stored as 4096.
      // Green counts from the bottom while rows run from the top, hence the 1 minus: row 0 of 4
      // gives 0.875 * 65535 = 57343.1, stored as 57343.
      const uint16_t r = static_cast<uint16_t>(std::nearbyint((i + 0.5) / 8 * 65535));
      const uint16_t g = static_cast<uint16_t>(std::nearbyint((1 - (j + 0.5) / 4) * 65535));
      EXPECT_EQ(Pixel16(map.get(), i, j), (std::vector<uint16_t>{r, g, 0})) << i << " " << j;
      EXPECT_EQ(Alpha(map.get(), i, j), 255);
    }
}

// The last column of a 10-pixel map aimed 0.5 or 1 pixel past the right
// edge of a 10-pixel image: inside the default margin of 0.75 pixel the
// first, outside it the second.
TEST_F(UVMapWriteTest, MarginAndFillDecideTheEdgePixels) {
  // Coordinates run from -1 to 1, so column 9 is centred at 2 * 9.5 / 10 - 1 = 0.9. Scaled to 1.1
  // it lands at pixel position 10.5, and scaled to 1.2 at 11, against a right edge at 10.
  const double halfOut = 1.1 / 0.9, oneOut = 1.2 / 0.9;  // column 9's centre is at 0.9
  struct Case {
    const char* what;
    double scale;
    bool isFloat, clip;
    int alpha;
    std::vector<float> want;  // column 9, row 0, as floats
    // -1 skips the alpha check, for maps made without an alpha plane.
    int wantAlpha;
  } cases[] = {
      {"16-bit half a pixel out", halfOut, false, true, 1, {1, 0.75f, 0}, 255},
      {"16-bit a pixel out, straight", oneOut, false, true, 1, {1, 1, 1}, 0},
      {"16-bit a pixel out, premultiplied", oneOut, false, true, 2, {0, 0, 0}, 0},
      {"16-bit a pixel out, no alpha", oneOut, false, true, 0, {1, 1, 1}, -1},
      {"float clipped a pixel out", oneOut, true, true, 1, {1, 1, 1}, 0},
      {"float unclipped a pixel out", oneOut, true, false, 1, {1.1f, 0.75f, 1}, 255},
      {"float unclipped inside", 1, true, false, 1, {0.95f, 0.75f, 0}, 255},
  };
  for (const Case& c : cases) {
    const BufPtr map(GenerateUVMap(Scaled(c.scale, 1), 10, 2, 10, 2, c.isFloat, c.alpha, c.clip, 0.75));
    ASSERT_TRUE(map) << c.what;
    const std::vector<float> got = PixelF(map.get(), 9, 0);
    // The tolerance has to cover 16-bit rounding: 0.75 is stored as 49151 and reads back as
    // 0.749996.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.want[k], 2e-5) << c.what << " " << k;
    EXPECT_EQ(map->GetAlphaFormat() == kAlphaPlane, c.alpha != 0) << c.what;
    if (c.wantAlpha >= 0) {
      EXPECT_EQ(Alpha(map.get(), 9, 0), c.wantAlpha) << c.what;
    }
  }
  // A point the warp cannot map is invalid, clipped or not.
  const BufPtr map(GenerateUVMap(Scaled(1, 1, 0.5), 10, 2, 10, 2, true, 2, false, 0.75));
  // Column 0 is centred at -0.9, beyond the limit of 0.5, and alpha mode 2 fills invalid pixels
  // with zeros. Column 5, at 0.1, still maps.
  EXPECT_EQ(PixelF(map.get(), 0, 0), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(Alpha(map.get(), 0, 0), 0);
  EXPECT_EQ(Alpha(map.get(), 5, 0), 255);
}

// For .exr the clipping follows NoClipExr and not the caller's flag: the third row passes true and
// gets false, the fourth passes false and gets true. The other extensions keep the flag they are
// given. Extensions match in either case, and one that is not known, such as .0001, gives 16 bits
// without alpha.
TEST_F(UVMapWriteTest, FormatsComeFromTheExtensionAndThePreferences) {
  struct Case {
    const char* path;
    int pref, value;  // a preference set first (0 none)
    bool clip;
    bool isFloat;
    int alpha;
    bool wantClip;
    const char* compression;
  } cases[] = {
      {"/m/map.dpx", 0, 0, true, false, 1, true, "none"},
      {"/m/map.exr", 0, 0, true, true, 1, true, "none"},
      {"/m/map.EXR", UVMapPref::NoClipExr, 1, true, true, 1, false, "none"},
      {"/m/map.exr", UVMapPref::ExrMode, 1, false, true, 1, true, "none"},  // out of its list: the default
      {"/m/map.png", UVMapPref::PngMode, 2, true, false, 2, true, "none"},
      {"/m/map.png", UVMapPref::PngMode, 5, true, false, 1, true, "none"},
      {"/m/map.tif", UVMapPref::TifMode, 5, false, true, 2, false, "none"},
      {"/m/map.TIFF", UVMapPref::TifMode, 3, true, true, 0, true, "none"},
      {"/m/map.rgb", UVMapPref::SgiCompression, 0, true, false, 1, true, "none"},
      {"/m/map.jpg", 0, 0, false, false, 0, false, "none"},
      {"/m/a.0001", 0, 0, true, false, 0, true, "none"},
  };
  for (const Case& c : cases) {
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    // Preferences last from one case to the next, so all four go back to a base value first.
    // Otherwise NoClipExr from the third row would still be set in the fourth, which expects
    // clipping.
    for (int id : {UVMapPref::NoClipExr, UVMapPref::ExrMode, UVMapPref::PngMode, UVMapPref::TifMode})
      TheWFPrefs->SetInt(id == UVMapPref::ExrMode ? 4 : id == UVMapPref::NoClipExr ? 0 : 1, id);
    if (c.pref && c.pref != UVMapPref::SgiCompression) TheWFPrefs->SetInt(c.value, c.pref);
    TheWFPStore->Accept("test");
    UVMapFormat f;
    ChooseUVMapFormat(c.path, c.clip, &f);
    EXPECT_EQ(f.isFloat, c.isFloat) << c.path << " " << c.value;
    EXPECT_EQ(f.alphaMode, c.alpha) << c.path << " " << c.value;
    EXPECT_EQ(f.clip, c.wantClip) << c.path << " " << c.value;
    EXPECT_STREQ(f.compression.Text(), c.compression) << c.path;
  }
}

// The suffix goes before the last dot of the file name alone. A frame number stays in front of it,
// and the dot in the directory v1.2 is not taken for an extension, so "plain" gets the suffix at
// its end.
TEST_F(UVMapWriteTest, RedistortionPartnersTakeTheSuffixAfterTheBaseName) {
  struct Case {
    const char* in;
    const char* suffix;
    const char* out;
  } cases[] = {
      {"/maps/shot1.dpx", "Redistort", "/maps/shot1Redistort.dpx"},
      {"/maps/a.0001.exr", "Redistort", "/maps/a.0001Redistort.exr"},
      {"/maps/v1.2/plain", "_r", "/maps/v1.2/plain_r"},
  };
  for (const Case& c : cases) {
    Str out;
    RedistortPartnerName(c.in, c.suffix, &out);
    EXPECT_STREQ(out.Text(), c.out);
  }
}

// ---------------------------------------------------------------- files

// The outside tool's values of a file's pixels, row by row: the stored
// numbers (integers for integer files).
std::vector<std::vector<double>> ToolPixels(const std::string& path, std::string* info) {
  // The quotes keep a path with spaces in one piece. Error text joins the same stream, where it
  // adds no pixels unless it looks like a pixel line.
  const std::string command = "oiiotool -v --dumpdata '" + path + "' 2>&1";
  std::vector<std::vector<double>> out;
  FILE* p = popen(command.c_str(), "r");
  // An empty result makes the caller's pixel count check fail.
  if (!p) return out;
  char line[4096];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    // The first line with " x " is kept only to explain a wrong pixel count in the failure
    // message.
    if (s.find(" x ") != std::string::npos && info->empty()) *info = s;
    const size_t at = s.find("Pixel (");
    if (at == std::string::npos) continue;
    // Reading starts after the "): " that closes the coordinates and stops at a word opening a
    // parenthesis. A line "Pixel (2, 1): 10 20 0 (0.1 0.2 0)" therefore yields 10, 20 and 0.
    std::istringstream in(s.substr(s.find("): ", at) + 3));
    std::vector<double> v;
    std::string word;
    while (in >> word && word[0] != '(') v.push_back(std::stod(word));
    out.push_back(v);
  }
  pclose(p);
  return out;
}

// Every map format we write reads back in the outside tool with our values:
// 16-bit maps exactly, float maps to the float.
TEST_F(UVMapWriteTest, TheOutsideToolReadsEveryMapFormat) {
  const std::string dir = MakeTempDir("uvmaps");
  for (const char* name : {"m.dpx", "m.exr", "m.png", "m.sgi", "m.tif", "f.tif"}) {
    const std::string path = dir + "/" + name;
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    // m.tif and f.tif share an extension, so only this preference makes one 16-bit and the other
    // float. It is set on each pass because the last value would persist.
    TheWFPrefs->SetInt(name[0] == 'f' ? 4 : 1, UVMapPref::TifMode);
    TheWFPStore->Accept("test");
    UVMapFormat f;
    ChooseUVMapFormat(path.c_str(), true, &f);
    // The scale takes column 5's centre from 0.833 to 1.083, a quarter pixel past the edge of the
    // 6-pixel image. That is inside the 0.75 margin, so the pixel stays valid and its red is
    // clamped to 1.
    const BufPtr map(GenerateUVMap(Scaled(1.3, 1), 6, 3, 6, 3, f.isFloat, f.alphaMode, f.clip, 0.75));
    ASSERT_TRUE(map);
    ASSERT_EQ(WriteImageFile(path.c_str(), map.get(), f.compression.Text(), 1), 1) << name;
    std::string info;
    const std::vector<std::vector<double>> px = ToolPixels(path, &info);
    // 6 x 3 pixels, one parsed line each; the index 6 * j + i below relies on this count.
    ASSERT_EQ(px.size(), 18u) << name << ": " << info;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 6; ++i) {
        const std::vector<double>& got = px[static_cast<size_t>(6 * j + i)];
        ASSERT_EQ(got.size(), f.alphaMode ? 4u : 3u) << name;
        for (int k = 0; k < 3; ++k) {
          if (f.isFloat)
            EXPECT_NEAR(got[k], PixelF(map.get(), i, j)[k], 1e-6) << name << " " << i << " " << j;
          else
            EXPECT_EQ(got[k], Pixel16(map.get(), i, j)[k]) << name << " " << i << " " << j;
        }
        // The tool prints alpha at the file's own depth while Alpha gives eight bits, so only zero
        // or full is compared.
        const double fullAlpha = f.isFloat ? 1 : 65535;
        if (f.alphaMode) {
          EXPECT_EQ(got[3], Alpha(map.get(), i, j) ? fullAlpha : 0) << name << " " << i << " " << j;
        }
      }
  }
}

// A shot without images: maps of the default source size, identity both
// ways; an extension without a writer writes nothing.
TEST_F(UVMapWriteTest, AShotWithoutImagesMapsTheDefaultSize) {
  double aspect = 0;
  const BufPtr re(MakeUVMap16(&scene, 0, 0, true, 0, &aspect));
  ASSERT_TRUE(re);
  EXPECT_EQ(re->Wid(), 1920);
  EXPECT_EQ(re->Hei(), 1080);
  EXPECT_GT(aspect, 0);
  const BufPtr un(MakeUVMapFloat(&scene, 0, 0, false, 1, true, &aspect));
  ASSERT_TRUE(un);
  EXPECT_EQ(un->Wid(), 1920);
  EXPECT_EQ(un->Hei(), 1080);
  // The top right pixel shows both directions at once: red close to 1 at the right, green close to
  // 1 at the top.
  const std::vector<float> corner = PixelF(un.get(), 1919, 0);
  EXPECT_NEAR(corner[0], 1919.5 / 1920, 1e-6);
  EXPECT_NEAR(corner[1], 1 - 0.5 / 1080, 1e-6);
  const std::string dir = MakeTempDir("uvshot");
  EXPECT_FALSE(WriteUVMapFile(&scene, 0, 0, (dir + "/m.xyz").c_str(), false, true));
  EXPECT_FALSE(WriteUVMapFile(&scene, 0, 0, (dir + "/m.TIFF").c_str(), false, true));
  EXPECT_FALSE(PathExists(dir + "/m.xyz"));
  ASSERT_TRUE(WriteUVMapFile(&scene, 0, 0, (dir + "/m.png").c_str(), true, true));
  EXPECT_TRUE(PathExists(dir + "/m.png"));
}

// ---------------------------------------------------------------- sequences

TEST_F(UVMapWriteTest, SequencesNumberOnAndReportFailedFiles) {
  const std::string dir = MakeTempDir("uvseq");
  // Both ends count, so 97 to 99 makes three files. They are numbered on from the name given,
  // 0098, 0099 and 0100, and not from the shot's frames.
  scene.SetInt(97, A_SHOT, 0, ShotF::Start);
  scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
  const std::string first = dir + "/undist_0098.png";
  EXPECT_TRUE(WriteUVMapSequence(&scene, nullptr, 0, first.c_str(), "none", false, false, 0, true));
  for (const char* n : {"0098", "0099", "0100"}) EXPECT_TRUE(PathExists(dir + "/undist_" + n + ".png")) << n;
  EXPECT_FALSE(PathExists(dir + "/undist_0101.png"));
  // Files that cannot be written fail the sequence.
  const std::string lost = dir + "/missing/undist_0001.png";
  EXPECT_FALSE(WriteUVMapSequence(&scene, nullptr, 0, lost.c_str(), "none", true, false, 0, true));
}

// The progress dialog's Cancel, pressed once the sequence has moved on:
// the sequence stops, reports failure and keeps the maps written so far.
int CancelOnceUnderWay(QilI*, HWND, const ProgressWork& work) {
  // -1 stands for still running. The wait below ends on a result as well as on progress, so work
  // that finishes or fails before any progress cannot hang the test.
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = work.run(work.data); });
  while (answer.load() < 0 && work.percent->load() <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  work.cancel->store(1);
  // The worker uses answer and work by reference, so it must end before this function returns.
  worker.join();
  return answer.load();
}

TEST_F(UVMapWriteTest, CancelEndsASequenceWithTheMapsSoFar) {
  const std::string dir = MakeTempDir("uvcancel");
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  // With 0 to 99, frame 0 is 0 percent and frame 1 is 100 / 99, about 1.01. Progress above 0 thus
  // means frame 1 was reached, which is why the first two maps are expected, while the last should
  // be cut off long before.
  scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
  InstallProgressRunner(CancelOnceUnderWay);
  const bool written = WriteUVMapSequence(&scene, nullptr, 0, (dir + "/map_0000.png").c_str(), "none", false, false, 0, true);
  // The runner is installed globally; left in place it would cancel sequences in later tests too.
  InstallProgressRunner(nullptr);
  EXPECT_FALSE(written);
  EXPECT_TRUE(PathExists(dir + "/map_0000.png"));
  EXPECT_TRUE(PathExists(dir + "/map_0001.png"));
  EXPECT_FALSE(PathExists(dir + "/map_0099.png"));
}

// Frame 1 of 0 to 4 is 1 / 4 of the way, 25 percent. A single frame, 7 to 7, has a span of zero
// and must give 100 rather than divide by it.
TEST_F(UVMapWriteTest, SequenceProgressRunsToAHundred) {
  struct Case {
    int f, start, stop;
    double want;
  } cases[] = {{0, 0, 4, 0}, {1, 0, 4, 25}, {4, 0, 4, 100}, {7, 7, 7, 100}};
  for (const Case& c : cases) EXPECT_EQ(UVMapSequencePercent(c.f, c.start, c.stop), c.want) << c.f << " " << c.stop;
}

}  // namespace
