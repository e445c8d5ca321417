#include "prefs/preftables.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "prefs/wfprefs.h"

namespace {

bool IsGroupName(const char* name) {
  for (const char* g : kPrefGroupNames)
    if (std::strcmp(g, name) == 0) return true;
  return false;
}

TEST(PrefTable, RowsKindsAndGroups) {
  int ids = 0, headers = 0, buttons = 0;
  std::set<std::string> finished;
  std::string group;
  for (const PrefTableRow& row : kPrefTable) {
    EXPECT_EQ(row.panelFlags, 0);
    for (int v : row.panelIn) EXPECT_EQ(v, -1);
    ASSERT_TRUE(IsGroupName(row.group)) << row.group;
    if (group != row.group) {
      // A group starts with its header and its rows are consecutive.
      EXPECT_EQ(row.kind, PK_HEADER) << row.group;
      EXPECT_EQ(finished.count(row.group), 0u) << row.group;
      if (!group.empty()) finished.insert(group);
      group = row.group;
    }
    if (row.kind == PK_HEADER) {
      headers++;
      EXPECT_EQ(row.id, -1);
    } else if (row.kind == PK_BUTTON) {
      buttons++;
      EXPECT_EQ(row.id, -1);
    } else {
      ids++;
      EXPECT_GT(row.id, 0);
      EXPECT_LT(row.id, 505);
      EXPECT_NE(row.key[0], 0) << row.id;
      EXPECT_NE(row.tooltip[0], 0) << row.id;
    }
  }
  EXPECT_EQ(ids, 379);
  EXPECT_EQ(headers, 29);
  EXPECT_EQ(buttons, 5);
}

TEST(PrefTable, TellingRows) {
  struct Case {
    const char* key;
    int id, kind;
    const char* name, *range, *defaultText;
  } cases[] = {
      {"fontsize", 100, PK_INT, "UI font size", "0 300", "12"},
      {"tc_hierr", 278, PK_NUMBER, "Percentage bad frames", "0 100 1 100", "30"},
      {"plnrotmaxsm", 220, PK_ANGLE, "Smooth max rot chg", "0.000 45 0.1", "1.0"},
      {"axes", 4, PK_CHOICE, "Axis Setting", "Z Up (MAX)|Y Up (Maya)|Y Up Left(LW)", "0"},
      {"showSolid", 72, PK_CHOICE, "Initial mesh mode",
       "0=Wireframe|16=Solid|1048592=Outlined Solid|2097152=Cartoon wireframe", "1048592"},
      {"batchOutMode", 503, PK_CHOICE, "Output batch files to",
       "-1=(Ask)|0=Original folder|1=BatchOut", "0"},
      {"threads", 27, PK_CHOICE, "Multi-processing", "Disable|Enable|Single|Half|More", "1"},
      // The ARRI helper reads these device codes, and serves six frames at once.
      {"arriGPU", 427, PK_CHOICE, "GPU Mode", "-1=Guess|1=CPU|3=OpenCL|9=Metal", "1"},
      {"arriInFlight", 426, PK_INT, "Frames in Flight", "1 32", "6"},
      {"arriNWorkers", 428, PK_INT, "Number of decoders", "1 32", "4"},
      {"arriCPUThreads", 429, PK_INT, "Threads in Pools", "0 256", "0"},
      // The Blackmagic RAW helper reads the same pipeline bits; no buffers
      // would stall its GPU frames, and many exhaust GPU memory.
      {"bmdGPU", 431, PK_CHOICE, "GPU Mode", "-1=Guess|1=CPU|3=OpenCL|9=Metal", "1"},
      {"bmdNBuffers", 432, PK_INT, "Number of buffers", "1 64", "10"},
      // The RED helper reads the gpuTypes bits (1 CPU, 2 OpenCL, 8 Metal,
      // 16 RED Rocket), OpenCL devices 0 to 4 and timecodes 0 to 2.
      {"redGPU", 438, PK_CHOICE, "GPU Type Selection",
       "1=CPU|3=OpenCL|8=Metal|17=RED Rocket|19=All but Metal", "19"},
      {"redDevice", 311, PK_CHOICE, "Use specific GPU device(s)", "ALL|First|Second|Third|Fourth", "0"},
      {"redTCselect", 482, PK_CHOICE, "Timecode Display", "Default|Absolute|Edge", "0"},
      {"redNWorkers", 437, PK_INT, "Number of workers", "1 32", "4"},
      {"relNearClip", 397, PK_NUMBER, "Relative Near Clip", "0 100 0.001 1 4", "NEAR_MULT"},
      {"solvercalib", -1, PK_BUTTON, "Solver Calibration", "4", ""},
      {"setToPrefs", -1, PK_BUTTON, "Set Scene TO Preferences", "2", ""},
      {"nnSupvModel", 417, PK_MODEL, "Model name", "2", "NormSupv"},
      {"defaultRenderCompression", 452, PK_COMPRESSION, "Render cmpr", "9", "none"},
  };
  for (const Case& c : cases) {
    const PrefTableRow* row = FindPrefRowByKey(c.key);
    ASSERT_NE(row, nullptr) << c.key;
    EXPECT_EQ(row->id, c.id) << c.key;
    EXPECT_EQ(row->kind, c.kind) << c.key;
    EXPECT_STREQ(row->name, c.name) << c.key;
    EXPECT_STREQ(row->range, c.range) << c.key;
    EXPECT_STREQ(row->defaultText, c.defaultText) << c.key;
  }
  EXPECT_STREQ(FindPrefRowByKey("fontsize")->tooltip, "If zero, a default will be used.");
}

TEST(PrefTable, SharedKeyFindsTheFirstRow) {
  EXPECT_EQ(FindPrefRowByKey("oglcam")->id, 62);
  EXPECT_EQ(FindPrefRowByKey("noSuchKey"), nullptr);
  EXPECT_EQ(FindPrefRowByKey(""), nullptr);
}

TEST(PrefTable, GroupEdgeCases) {
  std::string parlune;
  int perspectiveHeaders = 0;
  for (const PrefTableRow& row : kPrefTable) {
    EXPECT_STRNE(row.group, "ProRes");
    if (std::strcmp(row.group, "Parlune") == 0 && row.id >= 0)
      parlune += std::to_string(row.id) + " ";
    if (std::strcmp(row.group, "Perspective") == 0 && row.kind == PK_HEADER) perspectiveHeaders++;
  }
  EXPECT_EQ(parlune, "321 245 244 ");
  EXPECT_EQ(perspectiveHeaders, 2);
}

TEST(PrefMap, DefinesExactlyTheTableIds) {
  WFPrefs map(2);
  ASSERT_EQ(map.map.Count(), 505);
  int defined = 0;
  for (const WFPrefs::Entry& e : map.map) defined += e.group_idx >= 0;
  EXPECT_EQ(defined, 399);
  EXPECT_EQ(map.groups.Count(), 34);
  EXPECT_EQ(map.map[0].group_idx, 32);
  EXPECT_EQ(map.map[15].group_idx, 33);
  EXPECT_EQ(map.map[101].group_idx, -1);
  EXPECT_EQ(map.group_count[8], 0);  // "ProRes" has no preferences
  EXPECT_EQ(map.folder_names.Count(), 14);
  // The hints follow table order within each group.
  EXPECT_EQ(map.map[99].hint, 0);
  EXPECT_EQ(map.map[100].hint, 1);
  EXPECT_EQ(map.map[271].hint, map.group_count[0] - 1);  // appended to Appearance
}

TEST(ColorTable, NumbersNamesAndGaps) {
  std::set<int> numbers;
  for (const ColorTableRow& row : kColorTable) {
    EXPECT_EQ(row.flags, 0);
    EXPECT_TRUE(numbers.insert(row.number).second) << row.number;
    EXPECT_EQ(row.factory & ~0xFFFFFF, 0) << row.number;
  }
  EXPECT_EQ(numbers.size(), 393u);
  EXPECT_EQ(*numbers.begin(), 0);
  EXPECT_EQ(*numbers.rbegin(), 410);
  for (int gap : {52, 54, 72, 110, 120, 195, 196, 197, 198, 269, 270, 271, 272, 273, 285, 338,
                  388, 389})
    EXPECT_EQ(numbers.count(gap), 0u) << gap;
  WFPrefs map(2);
  EXPECT_EQ(map.colour_rows.Count(), 411);
  EXPECT_EQ(map.colour_rows[88], 0);
  EXPECT_EQ(map.colour_rows[52], -1);
  struct Case {
    int number, colour;
  } factory[] = {{88, 0x303030}, {89, 0xE8E8E8}, {316, 0xFFFFFF}, {71, 0xA0A0A0}, {213, 0x3080C0},
                 {0, 0xC83C3C},  {66, 0x00FF00}, {67, 0x0000FF},  {2, 0x404040},  {60, 0xFFA040},
                 // The roto panel's checkerboard behind a machine-learned mask.
                 {409, 0xF0C0C0}, {410, 0xE08080}};
  for (const Case& c : factory)
    EXPECT_EQ(kColorTable[map.colour_rows[c.number]].factory, c.colour) << c.number;
}

// A text button's caption tells its state at a glance: an enabled one,
// plain or the default button, stands out from the button's face more than
// a disabled one does, so no enabled button is taken for a disabled one.
TEST(ColorTable, EnabledCaptionsStandOutMoreThanDisabledOnes) {
  WFPrefs map(2);
  auto factory = [&](int number) { return kColorTable[map.colour_rows[number]].factory; };
  auto luma = [](int c) { return 0.299 * (c & 0xFF) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * ((c >> 16) & 0xFF); };
  auto contrast = [&](int text, int face) { return std::abs(luma(factory(text)) - luma(factory(face))); };
  const struct {
    int number;
    const char* name;
  } kCaptions[] = {{74, "enabled"}, {283, "default"}};
  const int kDisabledText = 75;
  const double kClearly = 16;  // grey levels of 255 beyond the disabled caption's
  // The face: its top, bottom and interior colours.
  for (int face : {257, 258, 234}) {
    for (const auto& caption : kCaptions) {
      EXPECT_GT(contrast(caption.number, face), contrast(kDisabledText, face) + kClearly)
          << caption.name << " caption on face colour " << face;
    }
  }
}

// A ticked check box reads as a box with a mark in it: its interior stands
// out from the dialog background it is drawn on, and the mark from the
// interior; so does a chosen radio button's dot from its disc.
TEST(ColorTable, TickedBoxesStandOutFromTheBackground) {
  WFPrefs map(2);
  auto factory = [&](int number) { return kColorTable[map.colour_rows[number]].factory; };
  auto luma = [](int c) { return 0.299 * (c & 0xFF) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * ((c >> 16) & 0xFF); };
  auto contrast = [&](int a, int b) { return std::abs(luma(factory(a)) - luma(factory(b))); };
  const double kClearly = 48;  // grey levels of 255
  const int kBackground = 88;
  const struct {
    int a, b;
    const char* what;
  } kPairs[] = {{352, kBackground, "check box interior on the background"},
                {353, 352, "check mark on the interior"},
                {351, kBackground, "check box rim on the background"},
                {348, kBackground, "radio disc on the background"},
                {350, 348, "radio dot on its disc"}};
  for (const auto& p : kPairs) EXPECT_GT(contrast(p.a, p.b), kClearly) << p.what;
}

}  // namespace
