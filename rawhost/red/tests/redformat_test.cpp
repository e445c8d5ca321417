// r3dhost's formats per way and depth, frame geometry, the HDR blend and
// the configuration text.
#include "rawhost/red/redformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rawhost/red/redconfig.h"
#include "rawhost/red/sdk/r3dsdk.h"

namespace {

// Runs the format, geometry, blend and configuration helpers on literal inputs, with no clip,
// device or command loop. The tests walk tables of cases, and most print the input with a failure,
// so a broken row can be found by its value. The expected numbers are written out instead of
// computed, which makes a changed rounding or clamp show up here before it upsets decoded frames.
TEST(RedFormat, TableAndMetalFormatsByDepth) {
  struct Case {
    int32_t depth;
    bool cpu;  // the CPU and OpenCL table takes it
    uint32_t cpuType;
    int32_t cpuBytes, cpuCode;
    uint32_t metalType;
    int32_t metalCode;
  } cases[] = {
      {0, true, 0x42475238, 3, 0, 0x52423649, 12},   {1, true, 0x52423649, 6, 12, 0x52423649, 12},
      {2, true, 0x52424841, 6, 2, 0x52424841, 2},    {3, true, 0x52424841, 6, 2, 0x52424841, 2},
      {-1, true, 0x52423649, 6, 12, 0x52423649, 12},  // "as decoded"
      {4, false, 0, 0, 0, 0x52423649, 12},           {5, false, 0, 0, 0, 0x52423649, 12},
  };
  for (const Case& c : cases) {
    RedFormat f{};
    // The return value is the verdict: depths 4 and 5 are refused, and f is then not looked at.
    ASSERT_EQ(RedTableFormat(c.depth, &f), c.cpu) << c.depth;
    if (c.cpu) {
      EXPECT_EQ(f.pixelType, c.cpuType) << c.depth;
      EXPECT_EQ(f.bytesPerPixel, c.cpuBytes) << c.depth;
      EXPECT_EQ(f.replyCode, c.cpuCode) << c.depth;
    }
    // Metal's lookup has no refusal. Depths 2 and 3 give code 2 and the other depths here, 0
    // included, give 12.
    const RedFormat m = RedMetalFormat(c.depth);
    EXPECT_EQ(m.pixelType, c.metalType) << c.depth;
    EXPECT_EQ(m.replyCode, c.metalCode) << c.depth;
  }
  EXPECT_EQ(RedRocketFormat().pixelType, r3d::kPixelRGB16);
  EXPECT_EQ(RedRocketFormat().replyCode, 12);
}

TEST(RedFormat, RowsRiseTo16AndBuffersTo512) {
  EXPECT_EQ(RedRowBytes(4096, 6), 24576);
  // 1001 * 6 = 6006 rises to 6016, while 4096 * 6 = 24576 is already a multiple of 16 and stays.
  EXPECT_EQ(RedRowBytes(1001, 6), 6016);
  EXPECT_EQ(RedRowBytes(1001, 3), 3008);
  EXPECT_EQ(RedBufferSize(3, 6016), 18432);        // 18048 raised
  EXPECT_EQ(RedBufferSize(3, 6016, true), 18048);  // the OpenCL way's exact size
  EXPECT_EQ(RedBufferSize(2160, 24576), 2160 * 24576);
}

TEST(RedFormat, BlendIsATenthOfTheOffsetWithinOne) {
  struct Case {
    // Offsets past 10 either way stop at 1 or -1, and a NaN must come out as 0 because it would
    // slip through plain comparisons.
    double offset;
    float blend;
  } cases[] = {{20, 1},
               {10, 1},
               {-15, -1},
               {3, 0.3f},
               {-2.5, -0.25f},
               {0, 0},
               {std::numeric_limits<double>::infinity(), 1},
               {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(RedBlend(c.offset), c.blend) << c.offset;
}

TEST(RedConfig, OneScanKeepsWhatDoesNotParse) {
  struct Case {
    const char* text;
    int32_t workers, gpuTypes, device, timecodeSelect, hostPool;
    const char* folder;
  } cases[] = {
      {"4,19,2,0,0,3,4096,4096,1,\"/c/RedCache\"", 4, 19, 2, 1, 4096, "/c/RedCache"},
      {"6,1,0,0,0,3,2048,4096,2,\"\"", 6, 1, 0, 2, 2048, ""},
      {"", 8, -1, 0, 0, 4096, ""},
      {"2,8", 2, 8, 0, 0, 4096, ""},
      {"3,x,5", 3, -1, 0, 0, 4096, ""},  // the scan stops at the first that does not parse
      {"0,1,0,0,0,3,4096,4096,0,\"/f\"", 1, 1, 0, 0, 4096, "/f"},  // no worker would answer
      {"-5,1", 1, 1, 0, 0, 4096, ""},
      {"2000000000,1", RedConfig::kMaxWorkers, 1, 0, 0, 4096, ""},
      {"1,1,0,0,0,3,4096,4096,0,\"/a b/c\"d\"", 1, 1, 0, 0, 4096, "/a b/c"},
  };
  for (const Case& c : cases) {
    // A fresh config for each text, so fields the scan never reached show their defaults: "3,x,5"
    // sets 3 workers but leaves device at 0, not 5.
    RedConfig config;
    ScanRedConfig(c.text, &config);
    EXPECT_EQ(config.workers, c.workers) << c.text;
    EXPECT_EQ(config.gpuTypes, c.gpuTypes) << c.text;
    EXPECT_EQ(config.device, c.device) << c.text;
    EXPECT_EQ(config.timecodeSelect, c.timecodeSelect) << c.text;
    EXPECT_EQ(config.hostPoolMB, c.hostPool) << c.text;
    EXPECT_EQ(config.cacheFolder, c.folder) << c.text;
  }
  // A folder of more than 1020 characters is cut there.
  RedConfig config;
  ScanRedConfig(("1,1,0,0,0,3,4096,4096,0,\"" + std::string(2000, 'f') + "\"").c_str(), &config);
  EXPECT_EQ(config.cacheFolder, std::string(1020, 'f'));
}

}  // namespace
