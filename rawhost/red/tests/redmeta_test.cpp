// The timecode choice and the keys r3dhost derives from a frame's "red_"
// pairs.
#include "rawhost/red/redmeta.h"

#include <gtest/gtest.h>

#include <string>

#include "image/imgmeta.h"

namespace {

std::string Value(const ImgMetadata& list, const char* key) {
  const char* v = list.Find(key);
  return v ? v : "<none>";
}

TEST(RedMeta, TimecodeIsTheChosenOneElseTheFirstThatIsThere) {
  struct Case {
    int32_t select;
    const char *def, *abs, *edge, *want;
  } cases[] = {
      {0, "01:00:00:00", "02:00:00:00", "03:00:00:00", "01:00:00:00"},
      {1, "01:00:00:00", "02:00:00:00", "03:00:00:00", "02:00:00:00"},
      {2, "01:00:00:00", "02:00:00:00", "03:00:00:00", "03:00:00:00"},
      {1, "01:00:00:00", "", "03:00:00:00", "01:00:00:00"},  // empty absolute: the default
      {5, nullptr, "", "03:00:00:00", "03:00:00:00"},        // no choice: the first non-empty
      {-1, "", "02:00:00:00", nullptr, "02:00:00:00"},
      {0, "", nullptr, "", "<none>"},
  };
  for (const Case& c : cases) {
    ImgMetadata list;
    // Selects 0, 1 and 2 name def, abs and edge in that order. Null and empty both count as
    // absent, and the fallback tries the same order: select 5 with a null def and an empty abs
    // ends at edge. With all three absent the key is not set.
    AdvRedSetTimecode(&list, c.select, c.def, c.abs, c.edge);
    EXPECT_EQ(Value(list, "timecode"), c.want) << c.select;
  }
}

TEST(RedMeta, DerivedKeysFromTheirSources) {
  ImgMetadata list;
  list.Set("red_lens_aperture", "28");
  list.Set("red_exposure_time", "20833");
  list.Set("red_framerate", "24");
  list.Set("red_local_date", "20240308");
  list.Set("red_local_time", "142530");
  list.Set("red_lens_focal_length", "35");
  list.Set("red_lens_focus_distance", "2500");
  list.Set("red_iso", "800");
  list.Set("red_pixel_aspect_ratio", "1.8");
  AdvRedDeriveKeys(&list);
  // The source holds tenths of a stop number: 28 / 10 = 2.8.
  EXPECT_EQ(Value(list, "fnumber"), "2.8");
  EXPECT_EQ(Value(list, "exposure"), "0.020833");
  // Degrees come from the exposure in microseconds and the frame rate: 0.020833 s x 24 x 360 =
  // 179.99712, printed with six significant digits.
  EXPECT_EQ(Value(list, "shutter"), "179.997");
  EXPECT_EQ(Value(list, "shootDate"), "2024-03-08");
  EXPECT_EQ(Value(list, "shootTime"), "14:25:30");
  EXPECT_EQ(Value(list, "focal"), "35");
  EXPECT_EQ(Value(list, "focus"), "2500");
  EXPECT_EQ(Value(list, "iso"), "800");
  // One source feeds both this key and the squeeze below.
  EXPECT_EQ(Value(list, "pixelAspect"), "1.8");
  EXPECT_EQ(Value(list, "anamorphicSqueeze"), "1.8");
}

TEST(RedMeta, ShutterDegreesWinAndShortOrOddSourcesStayHarmless) {
  struct Case {
    const char *key, *value, *derived, *want;
  } cases[] = {
      {"red_shutter_degrees", "172.8", "shutter", "172.8"},
      {"red_exposure_time", "0", "shutter", "0"},
      {"red_exposure_time", "abc", "exposure", "0"},
      {"red_lens_aperture", "", "fnumber", "0"},
      {"red_local_date", "2024", "shootDate", "2024-"},
      {"red_local_date", "", "shootDate", ""},
      {"red_local_time", "14253", "shootTime", "14:25:3"},
      {"red_local_date", "20240308123", "shootDate", "2024-03-08"},
  };
  for (const Case& c : cases) {
    ImgMetadata list;
    list.Set("red_exposure_time", "20833");
    list.Set("red_framerate", "24");
    // Set after the two defaults so that a row naming red_exposure_time replaces 20833. In the
    // degrees row both defaults remain, so 172.8 must win over the computed 179.997.
    list.Set(c.key, c.value);
    AdvRedDeriveKeys(&list);
    // Dates and times are cut by position, not parsed: "2024" still gets its first dash, and
    // digits past the eighth are dropped.
    EXPECT_EQ(Value(list, c.derived), c.want) << c.key << "=" << c.value;
  }
  // Without its source no key is made.
  ImgMetadata empty;
  AdvRedDeriveKeys(&empty);
  EXPECT_EQ(empty.Count(), 0);
}

}  // namespace
