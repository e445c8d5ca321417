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
      // The clean-up thresholds keep the ranges the Clean Up Trackers panel
      // offers; the bit sets are 16-bit with the sign as "fix by deleting".
      {"tc_uithres", 277, PK_NUMBER, "Bad frame threshold", "0 100 0.05", "2.0"},
      {"tc_neterr", 279, PK_NUMBER, "Total error threshold", "0 100 0.002", "2.0"},
      {"tc_short", 280, PK_INT, "Minimum frames", "0 1000", "6"},
      {"tc_farish", 281, PK_NUMBER, "Minimum shift", "0 1000 0.05", "5.0"},
      {"tc_fixes", 282, PK_INT, "Items fixed", "-65535 65535", "-326"},
      {"tc_showing", 283, PK_INT, "Items shown", "-65535 65535", "0"},
      // Each choice names the tracker type it makes, neural match included.
      {"defaultTrackerType", 422, PK_CHOICE, "Default tracker type",
       "0=Pattern Match|5=Neural Match|1=Black spot|2=White spot|3=Symmetric", "0"},
      // Key generation: none, zero-weighted trackers only, or all trackers,
      // as the Track menu's three items set it.
      {"autogen", 73, PK_CHOICE, "Key Autogenerate mode", "None|ZWT|ALL", "2"},
      // It seeds each new camera's projection-screen mode, so it offers
      // that mode's four choices, Automatic first shown.
      {"psmode", 209, PK_CHOICE, "PScn mode", "Never|Automatic|Locked|Always", "1"},
      {"plnrotmaxsm", 220, PK_ANGLE, "Smooth max rot chg", "0.000 45 0.1", "1.0"},
      {"axes", 4, PK_CHOICE, "Axis Setting", "Z Up (MAX)|Y Up (Maya)|Y Up Left(LW)", "0"},
      {"showSolid", 72, PK_CHOICE, "Initial mesh mode",
       "0=Wireframe|16=Solid|1048592=Outlined Solid|2097152=Cartoon wireframe", "1048592"},
      {"batchOutMode", 503, PK_CHOICE, "Output batch files to",
       "-1=(Ask)|0=Original folder|1=BatchOut", "0"},
      {"threads", 27, PK_CHOICE, "Multi-processing", "Disable|Enable|Single|Half|More", "1"},
      // New keys are linear for 1 and splines for 0, whichever the order shown.
      {"defkeytypePos", 324, PK_CHOICE, "New position key type", "1=Linear|0=Spline", "1"},
      {"defkeytypeRot", 325, PK_CHOICE, "New rotation key type", "1=Linear|0=Spline", "1"},
      // The ARRI helper reads these device codes, and serves six frames at once.
      {"arriGPU", 427, PK_CHOICE, "GPU Mode", "-1=Guess|1=CPU|3=OpenCL|9=Metal", "1"},
      {"arriInFlight", 426, PK_INT, "Frames in Flight", "1 32", "6"},
      {"arriNWorkers", 428, PK_INT, "Number of decoders", "1 32", "4"},
      {"arriCPUThreads", 429, PK_INT, "Threads in Pools", "0 256", "0"},
      // The Blackmagic RAW helper reads the same pipeline bits; no buffers
      // would stall its GPU frames, and many exhaust GPU memory.
      {"bmdGPU", 431, PK_CHOICE, "GPU Mode", "-1=Guess|1=CPU|3=OpenCL|9=Metal", "1"},
      {"bmdNBuffers", 432, PK_INT, "Number of buffers", "1 64", "10"},
      // The fetcher reads image lists and camera-raw clips on several
      // threads in the middle mode, every reader in the last.
      {"rdrthread", 191, PK_CHOICE, "Reader Threading Mode", "None|IFL/Red/etc|All", "2"},
      // The third answers differ: auto-save asks once; an untitled scene is
      // saved in the user folder as "untitled".
      // The room bar draws icons alone in mode 1 and text alone in mode 0.
      {"roomIcons", 272, PK_CHOICE, "Icons, text on Room bar?", "Text only|Icons only|Icons and text", "2"},
      {"thicker", 30, PK_INT, "Tracker line width", "0 20", "2"},
      {"hitlineTOL", 363, PK_INT, "Line hit tolerance", "0 20", "4"},
      // A range adjustment darkens as well as brightens a float shot.
      {"expose", 13, PK_NUMBER, "Range Adjustment", "-20 20 0.1", "0"},
      {"defaultFPS", 327, PK_NUMBER, "Default frame rate", "0 250 0.1", "24"},
      {"maxTooltipWidth", 465, PK_INT, "Max Tooltip Width", "100 2000", "400"},
      // A shot without settings of its own saves with the writers' built-in
      // defaults.
      {"defaultImageOutCompression", 300, PK_COMPRESSION, "SaveSeq cmpr", "8", "none"},
      {"prDecodeIntel", 500, PK_INT, "Intel ProRes mode", "0 100", "23"},
      {"framesInFlight", 435, PK_INT, "Frames in flight", "0 200", "12"},
      {"readsInFlight", 434, PK_INT, "Reads in flight", "0 200", "12"},
      // The arrow keys nudge a tracker by fractions of a pixel.
      {"nudge", 71, PK_NUMBER, "Nudge distance", "0 10 0.005", "0.25"},
      {"noteDefaultFrames", 250, PK_INT, "New note frms", "0 1000", "24"},
      {"autosaveEnable", 246, PK_CHOICE, "Enable auto-save?", "No|Yes|Ask", "2"},
      {"autosaveAsk", 247, PK_CHOICE, "If no filename?", "Don't save|Ask|Save as untitled", "1"},
      {"bmdInFlight", 430, PK_INT, "Frames in Flight", "1 32", "6"},
      // The helpers' shared-memory area: blocks in kilobytes, the area in
      // megabytes; a block below 8 KB cannot hold four rows of a small frame.
      {"advnetBkSize", 424, PK_INT, "Window block size", "8 65536", "2048"},
      {"advnetWinSize", 425, PK_INT, "Window size", "8 65536", "5120"},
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
      {"colorMapSides", 351, PK_INT, "Color Map Resolution", "8 256 1", "64"},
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
  EXPECT_STREQ(FindPrefRowByKey("alphaSuffix")->tooltip,
               "Suffix added to image sequence files when looking for a separate alpha image. If the extension is "
               "omitted, the RGB file's extension is used. Support for gray-scale images is limited.");
  EXPECT_STREQ(FindPrefRowByKey("cinemaDNGrules")->tooltip,
               "Use the Cinema DNG sequence rules for DNG files. If not, use the standard IFL reader.");
  EXPECT_STREQ(FindPrefRowByKey("tc_farish")->tooltip,
               "Required perspective shift (hpix) to not be Far. Usually adjusted from the Clean Up Trackers panel.");
  EXPECT_STREQ(FindPrefRowByKey("autoclean")->tooltip,
               "Run Track/Clean up trackers automatically after a full-auto track and solve. Be sure to set the "
               "tracker cleanup parameters or preferences first.");
  EXPECT_STREQ(FindPrefRowByKey("advnetWinSize")->tooltip,
               "Should be able to contain the number of in-flight images.");
  EXPECT_STREQ(FindPrefRowByKey("advnetBkSize")->tooltip,
               "At least 4x the number of bytes per image line, or performance will be terrible.");
}

// Each case's row exists with its range and help text (and group, when given).
template <class Case, size_t N>
void ExpectRangesAndTips(const Case (&cases)[N], const char* group = nullptr) {
  for (const Case& c : cases) {
    const PrefTableRow* row = FindPrefRowByKey(c.key);
    ASSERT_NE(row, nullptr) << c.key;
    if (group) {
      EXPECT_STREQ(row->group, group) << c.key;
    }
    EXPECT_STREQ(row->range, c.range) << c.key;
    EXPECT_STREQ(row->tooltip, c.tooltip) << c.key;
  }
}

// The vertex-cache dialog picks the axis by extension at -1 (".pc2" Z-up,
// others Y-up); the panel must say so rather than suggest the scene decides.
TEST(PrefTable, VertexCacheAxisRowNamesTheExtensionRule) {
  static const struct {
    const char *key, *range, *tooltip;
  } kCases[] = {
      {"vtcAxisMode", "0=Z Up (MAX)|1=Y Up (Maya)|-1=PC2:Z-up, others Y-up",
       "Default axis setting for reading vertex cache files."},
  };
  ExpectRangesAndTips(kCases, "Meshes");
  EXPECT_STREQ(FindPrefRowByKey("vtcAxisMode")->defaultText, "-1");
}

// The history limits and branching rows, with the help texts users read in
// the panel (trailing blanks included) and the ranges the panel enforces.
TEST(PrefTable, UndoRowsRangesAndTooltips) {
  struct Case {
    const char* key;
    const char* range;
    const char* tooltip;
  } cases[] = {
      {"undoLimit", "1 100000 1", "Maximum number of UNDOs"},
      {"undoMinimum", "1 100 1", "Minimum number of UNDOs retained, regardless of memory consumption."},
      {"undoMemory", "1 100000 1", "Maximum undo memory consumption before culling begins."},
      {"undoOverage", "1 10000 1", "Allowable overage in MB of smaller undo records past the limit."},
      {"undoBranching", "",
       "When checked, if you make a change after some UNDOs, you create multiple undo trees that "
       "you can switch back to later, rather than permanently erasing what you have undone. "},
      {"branchToLeaf", "",
       "Default for the 'To leaf without questions' checkbox when selecting among multi-way redo "
       "branches. "},
      {"branchDescHead", "0 100 1",
       "The number of undo descriptions at the beginning of a branch tooltip description. "},
      {"branchDescTail", "0 100 1",
       "The number of undo descriptions at the end of a branch tooltip description. "},
  };
  ExpectRangesAndTips(cases, "Undo/Redo");
}

// The frame-reading rows say what each setting costs and gains.
TEST(PrefTable, FrameReadingRowsTellTheirTradeOffs) {
  struct Case {
    const char* key, *range, *tooltip;
  } cases[] = {
      {"rdrthread", "None|IFL/Red/etc|All", "How image readers use threads."},
      {"read1f", "", "Slower but safer on some networks and codecs. "},
      {"prefetchEna", "", "Use multiple cores to grab images quickly. Turn off for slow processors or networks."},
      {"rawcache", "",
       "Cache raw images, BEFORE color, distortion, and stabilization. If off, cache the fully-preprocessed images. "
       "ON for preprocessor adjustments without flushing the cache, but slower user interface. OFF preprocesses "
       "only once, as it fills the cache."},
  };
  ExpectRangesAndTips(cases);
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

// The factory colours the views, panels and controls are drawn with when the
// user has changed nothing: each as the drawing code that reads it expects.
TEST(ColorTable, FactoryColoursOfTheViews) {
  WFPrefs map(2);
  const struct {
    int number, colour;
  } kFactory[] = {
      {3, 0x606060}, {4, 0x808080}, {5, 0xC0C0C0}, {6, 0xF0F0F0}, {7, 0xE00000}, {8, 0x0000E0},
      {9, 0x0000C8}, {10, 0x00C000}, {11, 0x808080}, {12, 0x0000C8}, {13, 0x00C000}, {14, 0xC0C000},
      {15, 0x00E0E0}, {17, 0x0000FF}, {20, 0x0000FF}, {21, 0x0000FF}, {22, 0x00F0F0}, {24, 0xC0C000},
      {42, 0xFF00FF}, {43, 0x000000}, {44, 0x00FFFF}, {45, 0x0000FF}, {46, 0x0000FF}, {47, 0xFF0000},
      {48, 0x0000C0}, {49, 0xC00000}, {50, 0xC00000}, {51, 0xC000C0}, {53, 0xC00000}, {68, 0x0000FF},
      {73, 0xE1FFFF}, {74, 0xE8E8E8}, {75, 0x808080}, {77, 0xA0A0A0}, {78, 0xFFFFFF}, {79, 0x000000},
      {80, 0xE0A0A0}, {86, 0x66CCFF}, {87, 0xCCCCCC}, {93, 0x404040}, {94, 0xFFFFFF}, {96, 0x303030},
      {97, 0xE8E8E8}, {98, 0x309030}, {102, 0xC00000}, {103, 0x0000C0}, {104, 0x00C000}, {105, 0x0000C0},
      {106, 0xC000C0}, {107, 0xC0C000}, {108, 0x00C0FF}, {114, 0x00C000}, {115, 0x00C000}, {116, 0x808080},
      {123, 0x0080FF}, {129, 0xFF0000}, {133, 0xC08040}, {134, 0xC020C0}, {135, 0x0000FF}, {136, 0x00C000},
      {137, 0xFF0000}, {138, 0xFF00FF}, {139, 0x00FFFF}, {140, 0xFFFF00}, {141, 0xFF20FF}, {142, 0x0000FF},
      {143, 0x00C000}, {144, 0xFF0000}, {145, 0xFF00FF}, {146, 0x00FFFF}, {147, 0xFFFF00}, {148, 0xFF20FF},
      {149, 0xC020C0}, {150, 0xFF20FF}, {151, 0xFFFF00}, {152, 0xC0C0FF}, {153, 0xC0FFC0}, {154, 0xFF00FF},
      {155, 0x00FFFF}, {156, 0x0000FF}, {157, 0x00C000}, {158, 0xFF0000}, {159, 0xFFFF00}, {160, 0x0000FF},
      {161, 0x00C000}, {162, 0xFF0000}, {163, 0xFF00FF}, {164, 0xFFC0C0}, {165, 0xC0C0FF}, {166, 0xC0C0C0},
      {167, 0x00C000}, {168, 0x0000FF}, {169, 0xFF00FF}, {170, 0xFFFF00}, {171, 0x0000FF}, {172, 0x00C000},
      {173, 0xFF00FF}, {174, 0xFFFF00}, {175, 0xC0C0FF}, {176, 0x0080FF}, {177, 0xC0C0FF}, {178, 0xC0FFC0},
      {199, 0x2020FF}, {200, 0x8080FF}, {201, 0x0099FF}, {202, 0x99CCFF}, {208, 0xFFC0C0}, {209, 0xC000FF},
      {210, 0x0080FF}, {211, 0x484848}, {212, 0x0070E0}, {216, 0x0096F0}, {217, 0x0096F0}, {218, 0x404040},
      {219, 0xEEA6A6}, {220, 0xEEEEEE}, {221, 0xD62FE8}, {222, 0xE01E1E}, {224, 0x0000FF}, {225, 0xFFC0C0},
      {226, 0xFF0000}, {228, 0x484848}, {229, 0x606060}, {230, 0x9A9A9A}, {231, 0x4080C0}, {232, 0x8040C0},
      {233, 0x806060}, {234, 0x3A3A3A}, {235, 0x404040}, {236, 0xA03030}, {237, 0xFF8000}, {239, 0xFF00FF},
      {240, 0x0000C8}, {241, 0x383838}, {242, 0x606060}, {243, 0x606060}, {244, 0xE01E1E}, {245, 0xFFFFFF},
      {247, 0x202020}, {248, 0x202020}, {249, 0x101010}, {250, 0x000000}, {251, 0x404040}, {252, 0x0000C8},
      {253, 0x80F080}, {254, 0x4040C8}, {255, 0x80F080}, {256, 0x4040C8}, {257, 0x5A5A5A}, {258, 0x141414},
      {259, 0xC88080}, {260, 0x3C2828}, {263, 0x000000}, {264, 0x787878}, {265, 0xC8C8C8}, {266, 0xA08080},
      {268, 0x606060}, {274, 0x008000}, {275, 0x10A010}, {276, 0x108010}, {284, 0xB48080}, {286, 0x808080},
      {287, 0x000000}, {288, 0x0070E0}, {290, 0x006400}, {291, 0x8C1EA5}, {292, 0xC0C0F0}, {293, 0x8080E0},
      {294, 0xC00000}, {295, 0x0000C0}, {296, 0x90E0E0}, {297, 0x101010}, {308, 0x00E000}, {309, 0x00FFFF},
      {310, 0x0000FF}, {311, 0x101010}, {312, 0xFFFFFF}, {313, 0x181818}, {314, 0x101010}, {315, 0xFF9080},
      {317, 0x8E10D8}, {319, 0xFF3CC8}, {320, 0x40A040}, {321, 0x181870}, {322, 0x6060C0}, {325, 0x404040},
      {332, 0xFF0080}, {333, 0x8080FF}, {334, 0x80FF80}, {335, 0xFF8080}, {336, 0x0000FF}, {337, 0x00C000},
      {339, 0xFF0000}, {340, 0x4080C0}, {341, 0xFFC0FF}, {344, 0xFFD08C}, {345, 0x0096F0}, {346, 0x8040C0},
      {347, 0xA0A0A0}, {348, 0xA0A0A0}, {349, 0x505050}, {350, 0x101010}, {351, 0xA0A0A0}, {352, 0xA0A0A0},
      {353, 0x202020}, {354, 0x505050}, {355, 0x606060}, {356, 0x646464}, {358, 0x606060}, {362, 0x8C8C8C},
      {368, 0x484848}, {369, 0x6C9CFF}, {371, 0xFF20FF}, {372, 0xFFFF00}, {373, 0xC0C0FF}, {374, 0xFFC0C0},
      {375, 0x00F0FF}, {376, 0x0000FF}, {377, 0xFF00FF}, {378, 0x0000F0}, {379, 0x00F000}, {380, 0x00E0E0},
      {381, 0x303030}, {382, 0x808080}, {383, 0xC8C8C8}, {384, 0x3C3CC8}, {385, 0x3CC83C}, {386, 0xC83C3C},
      {387, 0xC83CC8}, {390, 0xC04040}, {391, 0x606060}, {392, 0x00FFFF}, {401, 0x4030FF}, {402, 0x606060},
      {408, 0xFF4040},
  };
  for (const auto& c : kFactory) {
    ASSERT_GE(map.colour_rows[c.number], 0) << c.number;
    EXPECT_EQ(kColorTable[map.colour_rows[c.number]].factory, c.colour)
        << "colour " << c.number << " " << kColorTable[map.colour_rows[c.number]].name;
  }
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
