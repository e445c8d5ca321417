// Colour maps: the LUT readers, shaper curves and the pixel mappings.
#include "image/colormap.h"


#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/cpufeatures.h"

#include "image/tests/lutfiles.h"

namespace {

using luttest::IdentityCube;
using luttest::LutTest;
using luttest::TakeBoxes;

struct MapDeleter {
  void operator()(ColorMap* m) const { delete m; }
};
using MapPtr = std::unique_ptr<ColorMap, MapDeleter>;

class ColorMapFiles : public LutTest {
 protected:
  MapPtr Load(const std::string& name, const std::string& text, bool nameIsPath = false) {
    return MapPtr(ColorMap::LoadFile(Write(name, text).c_str(), nameIsPath));
  }
  // The file gives no map and one box naming its line, then `why`.
  void ExpectRefusedAt(const char* name, const std::string& text, int line, const std::string& why = "") {
    SCOPED_TRACE(name);
    const std::string path = Write(name, text);
    EXPECT_EQ(ColorMap::LoadFile(path.c_str(), false), nullptr);
    const auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Quillmere");
    EXPECT_EQ(boxes[0].text, LineMessage(path, line) + why);
  }
  static std::string LineMessage(const std::string& path, int line) {
    return "Error in colormap information file '" + path + "' line " + std::to_string(line);
  }
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A comment line long enough that the file could hold a table of `cells`
// points: the fault looked for comes before the file's size is.
std::string Pad(int cells) { return "#" + std::string(6 * cells, ' ') + "\n"; }

TEST_F(ColorMapFiles, CubeShapersFollowTheRanges) {
  struct Case {
    const char* what;
    std::string text;
    bool curves;
  };
  const Case cases[] = {
      {"3-D only, default ranges", IdentityCube(), false},
      {"3-D input range 0..2", IdentityCube("LUT_3D_INPUT_RANGE 0 2\n"), true},
      {"identity 1-D before the table", "LUT_1D_SIZE 3\nLUT_3D_INPUT_RANGE 0 1\n0 0 0\n0.5 0.5 0.5\n1 1 1\n" +
                                            IdentityCube(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapPtr map = Load("shape.cube", c.text);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->nR, 2);
    EXPECT_TRUE(map->cube16 && map->cubeF);
    for (ColorMapCurve* curve : map->curves) EXPECT_EQ(curve != nullptr, c.curves);
    if (c.curves) {
      // 0..2 onto the table's 0..1: an input of 1 reaches half way.
      EXPECT_DOUBLE_EQ(map->curves[0]->Eval(1.0), 0.5);
      EXPECT_DOUBLE_EQ(map->curves[2]->Eval(2.0), 1.0);
      EXPECT_EQ(map->curves[1]->table[65535], 32768);
    }
  }
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ColorMapFiles, CubeLinesGoWhereTheSizesSay) {
  // A data line before any size is ignored; after the 1-D entries the rest
  // fill the table, and the 1-D outputs are rescaled into the table's range.
  MapPtr map = Load("order.cube",
                    "# comment\n9 9 9\nLUT_1D_SIZE 2\nLUT_3D_INPUT_RANGE 0 2\n0 0 0\n1 2 2\nLUT_3D_SIZE 2\n"
                    "0.25 0.5 0.75\n" + Repeat("0 0 0\n", 7));
  ASSERT_TRUE(map);
  ASSERT_TRUE(map->curves[0]);
  EXPECT_DOUBLE_EQ(map->curves[0]->y[1], 0.5);  // 1 of range 0..2
  EXPECT_EQ(map->curves[1], nullptr);           // 0..2 rescaled is 0..1: identity
  EXPECT_EQ(map->curves[2], nullptr);
  EXPECT_FLOAT_EQ(map->cubeF[0], 0.25f);
  EXPECT_FLOAT_EQ(map->cubeF[2], 0.75f);
  EXPECT_EQ(map->cube16[1], 32768);
}

// The title names the map (it is the key a shot refers to the map by),
// unless the map is opened by its path.
TEST_F(ColorMapFiles, TheTitleNamesTheMap) {
  const std::string text = IdentityCube("TITLE \"Warm look\"\n");
  MapPtr byFile = Load("warm.cube", text);
  ASSERT_TRUE(byFile);
  EXPECT_STREQ(byFile->name, "Warm look");
  EXPECT_STREQ(byFile->title, "Warm look");
  MapPtr byPath = Load("warm.cube", text, true);
  ASSERT_TRUE(byPath);
  EXPECT_EQ(std::string(byPath->name), folder + "/warm.cube");
  EXPECT_STREQ(byPath->title, "Warm look");
  MapPtr unquoted = Load("bare.1dlut", IdentityCube("BMD_TITLE  Cold one\r\n"));
  ASSERT_TRUE(unquoted);
  EXPECT_STREQ(unquoted->name, "Cold one");
  MapPtr untitled = Load("plain.cube", IdentityCube());
  ASSERT_TRUE(untitled);
  EXPECT_STREQ(untitled->name, "plain");
  const std::string longTitle(1100, 't');
  MapPtr titled = Load("long.cube", IdentityCube("TITLE \"" + longTitle + "\"\n"));
  ASSERT_TRUE(titled);
  EXPECT_EQ(std::string(titled->name), longTitle);
}

// The title a list shows before the table is read is the header's (the
// lines before the first data line, within the first 64 kB), and a load
// takes the same one: a title after the table or past those bytes is said
// in the log and ignored by both, so that Find by the listed name finds
// the map it lists.
TEST_F(ColorMapFiles, TheHeaderGivesTheTitleToTheListAndTheLoad) {
  struct Case {
    const char* name;
    std::string text;
    const char* title;
    bool loads;
  };
  const Case cases[] = {
      {"warm.cube", "# " + std::string(1500, 'c') + "\nLUT_3D_SIZE 2\nTITLE \"Warm Look\"\n" + Repeat("0 0 0\n", 8),
       "Warm Look", true},
      {"two.1dlut", "TITLE first\nLUT_IN_VIDEO_RANGE\nBMD_TITLE second\n" + IdentityCube(), "second", true},
      {"late.cube", IdentityCube() + "TITLE late\n", "", true},
      {"none.cube", IdentityCube(), "", true},
      {"empty.cube", "TITLE\n" + IdentityCube(), "", false},
      {"title.3dl", "TITLE x\n0 4095\n", "", false},  // only the cube form has titles
      {"beyond.cube", "# " + std::string(70000, 'c') + "\nTITLE \"Far\"\n" + IdentityCube(), "", true},
      {"near.cube", "# " + std::string(60000, 'c') + "\nTITLE \"Near\"\n" + IdentityCube(), "Near", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.text);
    EXPECT_STREQ(ColorMap::FileTitle(path.c_str()), c.title);
    if (!c.loads) continue;
    luttest::LogLines log;
    MapPtr map = Load(c.name, c.text);
    ASSERT_TRUE(map);
    EXPECT_STREQ(map->title, c.title);
    const bool ignored = c.text.find("TITLE \"Far") != std::string::npos || c.text.find("TITLE late") != std::string::npos;
    EXPECT_EQ(log.Text().find("title lines after the table began or past the first 65536 bytes (1) were ignored") !=
                  std::string::npos,
              ignored)
        << log.Text();
  }
  EXPECT_STREQ(ColorMap::FileTitle((folder + "/missing.cube").c_str()), "");
  TakeBoxes();
}

TEST_F(ColorMapFiles, ThreeDlHeaderSetsTheSizeAndPointsAreTwelveBit) {
  std::string header;
  for (int i = 0; i < 17; ++i) header += std::to_string(i * 64) + " ";
  MapPtr map = Load("grade.3dl", "# made by hand\n" + header + "\n0 0 0 0\n4095 0 0\n0 2047.5 4095\n" +
                                     Repeat("0 0 0\n", 17 * 17 * 17 - 2));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->nR, 17);
  EXPECT_EQ(map->nB, 17);
  // The four-number line was skipped: the first point is (1, 0, 0) in cell 0,
  // the next one in cell (0, 0, 1) as blue runs fastest.
  EXPECT_FLOAT_EQ(map->cubeF[0], 1.0f);
  EXPECT_FLOAT_EQ(map->cubeF[1], 0.0f);
  const size_t next = map->CellOf(0, 0, 1) * 3;
  EXPECT_FLOAT_EQ(map->cubeF[next + 2], 1.0f);
  EXPECT_EQ(map->cube16[map->CellOf(0, 0, 1) * 4 + 1], 32768);
}

// The outputs are 12-bit whatever the values or a Lustre "Mesh" line say;
// the Lustre form's own lines ("3DMESH" and "Mesh" before the table, "LUT8"
// and "gamma" after) are skipped.
TEST_F(ColorMapFiles, ThreeDlOutputsAreAlwaysTwelveBit) {
  auto table = [](int top) {
    std::string t;
    for (int r = 0; r < 2; ++r)
      for (int g = 0; g < 2; ++g)
        for (int b = 0; b < 2; ++b)
          t += std::to_string(r * top) + " " + std::to_string(g * top) + " " + std::to_string(b * top) + "\n";
    return t;
  };
  struct Case {
    const char* name;
    std::string text;
    float last;  // the last cell's blue output
  } cases[] = {
      {"lustre.3dl", "3DMESH\nMesh 1 12\n0 4095\n" + table(1023) + "\nLUT8\ngamma 1.0\n",
       1023.0f / 4095},
      {"tenbitmesh.3dl", "3DMESH\nMesh 1 10\n0 1023\n" + table(1023) + "\nLUT10\n", 1023.0f / 4095},
      {"tenbit.3dl", "0 1023\n" + table(1023), 1023.0f / 4095},
      {"twelvebit.3dl", "0 4095\n" + table(4095), 1.0f},
      {"sixteenbit.3dl", "0 65535\n" + table(65535), 65535.0f / 4095},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapPtr map = Load(c.name, c.text);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->nR, 2);
    EXPECT_FLOAT_EQ(map->cubeF[map->CellOf(1, 1, 1) * 3 + 2], c.last);
    EXPECT_FLOAT_EQ(map->cubeF[map->CellOf(0, 0, 1) * 3 + 2], c.last);
  }
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ColorMapFiles, CspReadsShapersAndTable) {
  const std::string text =
      "CSPLUTV100\n3D\n\nBEGIN METADATA\nnot 3D at all\nEND METADATA\n"
      "2\n0 2\n0 1\n"
      "2\n0 1\n0 1\n"
      "3\n0 0.5 1\n0 0.25 1\n"
      "2 2 2\n" +
      Repeat("0.5 0.5 0.5\n", 8);
  MapPtr map = Load("look.csp", text);
  ASSERT_TRUE(map);
  EXPECT_TRUE(map->curves[0]);
  EXPECT_FALSE(map->curves[1]);  // identity
  ASSERT_TRUE(map->curves[2]);
  EXPECT_DOUBLE_EQ(map->curves[2]->Eval(0.5), 0.25);
  EXPECT_EQ(map->nG, 2);
  EXPECT_FLOAT_EQ(map->cubeF[7 * 3], 0.5f);
}

// Every broken file fails with the line's message and its reason, and gives
// no map.
TEST_F(ColorMapFiles, BrokenFilesFailWithTheirLine) {
  const std::string csp = "CSPLUTV100\n3D\n2\n0 1\n0 1\n2\n0 1\n0 1\n2\n0 1\n0 1\n";
  struct Case {
    const char* name;
    std::string text;
    int line;
    const char* why;
  };
  const Case cases[] = {
      {"size0.cube", "LUT_3D_SIZE 0\n", 1, "LUT_3D_SIZE 0: a table of 0 x 0 x 0 points needs at least 2 along each axis"},
      {"size1.cube", "TITLE x\nLUT_3D_SIZE 1\n0 0 0\n", 2, "LUT_3D_SIZE 1: a table of 1 x 1 x 1 points needs at least 2 along each axis"},
      {"sizeneg.cube", "LUT_3D_SIZE -1\n", 1, "LUT_3D_SIZE -1: a table of -1 x -1 x -1 points needs at least 2 along each axis"},
      {"sizehuge.cube", "LUT_3D_SIZE 100000\n", 1, "LUT_3D_SIZE 100000: a table of 100000 x 100000 x 100000 points is more than a file of 19 bytes holds"},
      {"sizeoverflow.cube", "LUT_3D_SIZE 4294967298\n", 1, "LUT_3D_SIZE needs one whole number"},
      {"nan.cube", "LUT_3D_SIZE 2\n0 nan 0\n" + Pad(8), 2, "\"nan\" is not a finite number"},
      {"infrange.cube", "LUT_3D_INPUT_RANGE 0 inf\n", 1, "LUT_3D_INPUT_RANGE: \"inf\" is not a finite number"},
      {"floatoverflow.cube", "LUT_3D_SIZE 2\n1e39 0 0\n" + Pad(8), 2, "\"1e39\" is not a finite number as a 32-bit float"},
      {"emptytitle.cube", "TITLE\n", 1, "TITLE gives no title"},
      {"twonumbers.cube", "LUT_3D_SIZE 2\n0.5 0.5\n" + Pad(8), 2, "the line holds 2 numbers, not 3"},
      {"header1.3dl", "0\n", 1, "a header of 1 numbers: a table of 1 x 1 x 1 points needs at least 2 along each axis"},
      {"header300.3dl", Repeat("1 ", 300) + "\n", 1, "a header of 300 numbers: a table of 300 x 300 x 300 points is more than a file of 601 bytes holds"},
      {"twonumbers.3dl", "0 1023 4095\n\n# note\n1 2\n" + Pad(27), 4, "the line holds 2 numbers, not 3"},
      {"nan.3dl", "0 1023\nnan 0 0\n" + Pad(8), 2, "\"nan\" is not a finite number"},
      {"longline.3dl", "0 4095\n" + Repeat("7", 10 << 20) + "\n", 2, "the line is longer than 1048576 bytes"},
      {"header.csp", "CSPLUT\n", 1, "the first line must be CSPLUTV100"},
      {"not3d.csp", "CSPLUTV100\n1D\n", 2, "the second line must be 3D"},
      {"nanout.csp", "CSPLUTV100\n3D\n2\n0 1\n0 nan\n", 5, "a shaper's outputs must be its 2 finite numbers"},
      {"shortout.csp", "CSPLUTV100\n3D\n2\n0 1\n0\n", 5, "a shaper's outputs must be its 2 finite numbers"},
      {"size0.csp", csp + "0 2 2\n", 12, "a table of 0 x 2 x 2 points needs at least 2 along each axis"},
      {"size300.csp", csp + "2 2 300\n", 12, "a table of 2 x 2 x 300 points is more than a file of 52 bytes holds"},
      {"fourth.csp", csp + "2 2 2\n0 0 0 0\n", 13, "the line holds more than 3 numbers"},
      // Tables beyond 256 cells an axis that the file is too small to hold
      // are refused before anything is allocated.
      {"big.cube", "LUT_3D_SIZE 257\n" + Pad(8), 1, "LUT_3D_SIZE 257: a table of 257 x 257 x 257 points is more than a file of 66 bytes holds"},
      {"big.3dl", Repeat("1 ", 257) + "\n" + Pad(8), 1, "a header of 257 numbers: a table of 257 x 257 x 257 points is more than a file of 565 bytes holds"},
      {"big.csp", csp + "2 2 257\n", 12, "a table of 2 x 2 x 257 points is more than a file of 52 bytes holds"},
      // A second size whose table the fill cursor already lies outside.
      {"shrunk.cube", "LUT_3D_SIZE 3\n" + Repeat("0 0 0\n", 5) + "LUT_3D_SIZE 2\n" + Pad(27), 7, "LUT_3D_SIZE 2: the points already read lie outside a table of 2 x 2 x 2"},
      // A table the file is far too small to fill, whatever its size.
      {"empty256.cube", "LUT_3D_SIZE 256\n", 1, "LUT_3D_SIZE 256: a table of 256 x 256 x 256 points is more than a file of 16 bytes holds"},
      {"empty2.cube", "TITLE x\nLUT_3D_SIZE 2\n", 2, "LUT_3D_SIZE 2: a table of 2 x 2 x 2 points is more than a file of 22 bytes holds"},
      {"empty256.3dl", Repeat("1 ", 256) + "\n", 1, "a header of 256 numbers: a table of 256 x 256 x 256 points is more than a file of 513 bytes holds"},
      {"empty256.csp", csp + "256 256 256\n", 12, "a table of 256 x 256 x 256 points is more than a file of 56 bytes holds"},
      // A 1-D table of one entry gives no curve: refused at its size.
      {"oned1.cube", "LUT_1D_SIZE 1\n1 1 1\n", 1, "LUT_1D_SIZE 1: a curve needs at least 2 entries"},
      {"oned1empty.cube", "LUT_1D_SIZE 1\n", 1, "LUT_1D_SIZE 1: a curve needs at least 2 entries"},
      {"oned3with1.cube", "TITLE x\nLUT_1D_SIZE 3\n1 1 1\n", 2, "LUT_1D_SIZE 3 is given one entry: a curve needs at least 2"},
      // The file's own lines are counted, however long.
      {"afterlong.cube", "#" + std::string(1500, 'c') + "\nLUT_3D_SIZE 2\n0.5 0.5\n" + Pad(8), 3, "the line holds 2 numbers, not 3"},
      {"afterlong.3dl", "# " + std::string(1500, 'c') + "\n0 4095\n1 2\n" + Pad(8), 3, "the line holds 2 numbers, not 3"},
  };
  for (const Case& c : cases) ExpectRefusedAt(c.name, c.text, c.line, std::string(": ") + c.why);
}

// A cube file that gives no table (no size) is no map: refused at its
// last line, "no table", not read as an identity that changes nothing.
TEST_F(ColorMapFiles, ACubeWithoutATableIsRefused) {
  struct Case {
    const char* name;
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"empty.cube", "", 1},
      {"comment.cube", "# made by hand\n", 1},
      {"title.cube", "TITLE \"Nothing\"\n", 1},
      {"header.1dlut", "TITLE x\n# note\n\nDOMAIN_MIN 0 0 0\n", 4},
      {"points.cube", "0 0 0\n1 1 1\n", 2},
      {"size0.1dlut", "LUT_1D_SIZE 0\n", 1},
      {"marks.cube", "\xEF\xBB\xBF\xEF\xBB\xBF", 1},
      {"cr.cube", "# a\r# b\rTITLE c\r", 3},
  };
  for (const Case& c : cases) ExpectRefusedAt(c.name, c.text, c.line, ": no table");
}

// Byte-order marks before the first line (one or two) and lines ended by a
// lone CR, as old editors write them, are read as the lines they are.
TEST_F(ColorMapFiles, MarksAndLoneCarriageReturnsAreLineEnds) {
  std::string cr = IdentityCube("TITLE \"Old Mac\"\n");
  for (char& ch : cr)
    if (ch == '\n') ch = '\r';
  struct Case {
    const char* name;
    std::string text;
    const char* title;
  };
  const Case cases[] = {
      {"mark.cube", "\xEF\xBB\xBF" + IdentityCube("TITLE \"Marked\"\n"), "Marked"},
      {"marks.cube", "\xEF\xBB\xBF\xEF\xBB\xBFTITLE \"Twice\"\r\n" + IdentityCube(), "Twice"},
      {"cr.cube", cr, "Old Mac"},
      {"mixed.cube", "TITLE \"Mixed\"\rLUT_3D_SIZE 2\r\n0 0 0\n1 0 0\r0 1 0\n1 1 0\r\n0 0 1\r1 0 1\n0 1 1\r1 1 1",
       "Mixed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    luttest::LogLines log;
    const std::string path = Write(c.name, c.text);
    EXPECT_STREQ(ColorMap::FileTitle(path.c_str()), c.title);
    MapPtr map = Load(c.name, c.text);
    ASSERT_TRUE(map);
    EXPECT_STREQ(map->name, c.title);
    EXPECT_EQ(map->nR, 2);
    EXPECT_FLOAT_EQ(map->cubeF[map->CellOf(1, 1, 1) * 3], 1.0f);
    EXPECT_EQ(log.Text(), "");  // every cell filled, nothing ignored
  }
  EXPECT_TRUE(TakeBoxes().empty());
}

// What the format allows is read, not refused: tables of the wrong length,
// data lines no table takes, any 1-D size and shaper count, a second size,
// ranges that are flat or fall, the largest always-allocated table and
// lines longer than the buffer (read in pieces). A table's fill and the
// lines ignored are said in the log.
TEST_F(ColorMapFiles, WhatTheFormatAllowsIsRead) {
  const std::string csp = "CSPLUTV100\n3D\n2\n0 1\n0 1\n2\n0 1\n0 1\n2\n0 1\n0 1\n";
  struct Case {
    const char* name;
    std::string text;
    int size;          // of the table; 0 for none
    const char* note;  // in the log line; null for none
  };
  const Case cases[] = {
      {"long.cube", IdentityCube() + "0 0 0\n", 2,
       "points beyond the table's last cell (1 of 9) started again"},
      {"short.cube", "LUT_3D_SIZE 2\n" + Repeat("0 0 0\n", 7), 2,
       "cells without a point (1 of 8) are 0"},
      {"long.3dl", "0 4095\n" + Repeat("0 0 0\n", 9), 2, "beyond the table's last cell (1 of 9)"},
      {"short.3dl", "0 4095\n" + Repeat("0 0 0\n", 7), 2, "cells without a point (1 of 8) are 0"},
      {"long.csp", csp + "2 2 2\n" + Repeat("0 0 0\n", 9), 2,
       "beyond the table's last cell (1 of 9)"},
      {"short.csp", csp + "2 2 2\n" + Repeat("0 0 0\n", 7), 2,
       "cells without a point (1 of 8) are 0"},
      {"long1d.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n0.5 0.5 0.5\n", 0,
       "data lines that no table takes (1)"},
      {"early.cube", "9 9 9\n" + IdentityCube(), 2, "data lines that no table takes (1)"},
      {"short1d.cube", "LUT_1D_SIZE 3\n0 0 0\n1 1 1\n", 0, nullptr},
      {"onedhuge.cube", "LUT_1D_SIZE 100000\n", 0, nullptr},
      {"twoonedsizes.cube", "LUT_1D_SIZE 2\n0 0 0\nLUT_1D_SIZE 4\n1 1 1\n", 0, nullptr},
      {"twosizes.cube", "LUT_3D_SIZE 2\nLUT_3D_SIZE 3\n" + Repeat("0 0 0\n", 27), 3, nullptr},
      {"count0.csp", "CSPLUTV100\n3D\n0\n", 0, nullptr},
      {"count1.csp", "CSPLUTV100\n3D\n1\n0\n0\n", 0, nullptr},
      {"counthuge.csp", "CSPLUTV100\n3D\n100000\n", 0, nullptr},
      {"reversed.cube", "DOMAIN_MIN 1 1 1\nDOMAIN_MAX 0 0 0\n" + IdentityCube(), 2, nullptr},
      {"reversed1d.cube", "LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 1 0\n0 0 0\n1 1 1\n", 0, nullptr},
      {"emptyrange.cube", "LUT_3D_INPUT_RANGE 0.5 0.5\n" + IdentityCube(), 2, nullptr},
      {"mesh.3dl", "3DMESH\nMesh x 12\n", 0, nullptr},
      {"longline.cube",
       "LUT_3D_SIZE 2\n0 0 0" + std::string(2000, ' ') + "\n" + Repeat("0 0 0\n", 7), 2, nullptr},
      {"longcomment.cube", "# " + Repeat("a long comment ", 100) + "\n" + IdentityCube(), 2, nullptr},
      {"longtitle.cube", "TITLE \"" + std::string(1100, 't') + "\"\n" + IdentityCube(), 2, nullptr},
      {"longcomment.3dl", "# " + Repeat("x y ", 400) + "\n0 4095\n" + Repeat("0 0 0\n", 8), 2, nullptr},
      {"longshaper.csp",
       "CSPLUTV100\n3D\n2\n0 1\n0" + std::string(300000, ' ') + "1\n2\n0 1\n0 1\n2\n0 1\n0 1\n2 2 2\n" +
           Repeat("0 0 0\n", 8),
       2, nullptr},
      // Keywords of other tools (video ranges) are ignored and said.
      {"videorange.cube", "LUT_3D_SIZE 2\nLUT_IN_VIDEO_RANGE\nLUT_OUT_VIDEO_RANGE 0 1\n" + Repeat("0 0 0\n", 8), 2,
       "keyword lines not known (2, the first LUT_IN_VIDEO_RANGE at line 2) were ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    luttest::LogLines log;
    MapPtr map = Load(c.name, c.text);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->nR, c.size);
    EXPECT_EQ(map->cubeF != nullptr, c.size != 0);
    const std::string text = log.Text();
    if (c.note) {
      EXPECT_NE(text.find("Colormap information file '" + folder + "/" + c.name + "': "),
                std::string::npos)
          << text;
      EXPECT_NE(text.find(c.note), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, "");
    }
  }
  EXPECT_TRUE(TakeBoxes().empty());
}

// Surplus points start again at cell 0,0,0 and overwrite it, in every
// reader; a short table leaves the cells after its last point 0.
TEST_F(ColorMapFiles, SurplusPointsWrapAndMissingOnesAreZero) {
  const std::string csp = "CSPLUTV100\n3D\n2\n0 1\n0 1\n2\n0 1\n0 1\n2\n0 1\n0 1\n2 2 2\n";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"wrap.cube", "LUT_3D_SIZE 2\n" + Repeat("1 1 1\n", 8) + "0.5 0.25 0.125\n"},
      {"wrap.3dl", "0 4095\n" + Repeat("4095 4095 4095\n", 8) + "2047.5 1023.75 511.875\n"},
      {"wrap.csp", csp + Repeat("1 1 1\n", 8) + "0.5 0.25 0.125\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapPtr map = Load(c.name, c.text);
    ASSERT_TRUE(map);
    EXPECT_FLOAT_EQ(map->cubeF[0], 0.5f);
    EXPECT_FLOAT_EQ(map->cubeF[1], 0.25f);
    EXPECT_FLOAT_EQ(map->cubeF[2], 0.125f);
    EXPECT_EQ(map->cube16[0], 32768);
    EXPECT_FLOAT_EQ(map->cubeF[3], 1.0f);  // the second point stays
  }
  MapPtr partial = Load("partial.cube", "LUT_3D_SIZE 2\n" + Repeat("1 1 1\n", 6));
  ASSERT_TRUE(partial);
  EXPECT_FLOAT_EQ(partial->cubeF[partial->CellOf(1, 0, 1) * 3],
                  1.0f);  // red fastest: the sixth point
  EXPECT_FLOAT_EQ(partial->cubeF[partial->CellOf(1, 1, 1) * 3], 0.0f);
  EXPECT_EQ(partial->cube16[partial->CellOf(1, 1, 1) * 4], 0);
}

TEST_F(ColorMapFiles, IntegerListsNeedTheirExactLineCount) {
  std::string olut;
  for (int i = 0; i < 4095; ++i) olut += std::to_string(i) + "," + std::to_string(i) + "," + std::to_string(i) + "\n";
  const std::string shortPath = Write("short.olut", olut);
  Str error;
  EXPECT_EQ(ColorMap::LoadFile(shortPath.c_str(), false, &error), nullptr);
  EXPECT_EQ(std::string(error), "Wrong number of data lines in colormap information file '" + shortPath +
                                    "', 4095 vs expected 4096.");
  EXPECT_TRUE(TakeBoxes().empty());  // handed to the caller instead
  MapPtr identity = Load("full.OLUT", olut + "4095,4095,4095\nnot data\n");
  ASSERT_TRUE(identity);
  EXPECT_FALSE(identity->HasCurves());
  std::string ilut;
  for (int i = 0; i < 16384; ++i) ilut += "0," + std::to_string(i) + ",16383\n";
  MapPtr shaped = Load("in.ilut", ilut);
  ASSERT_TRUE(shaped);
  EXPECT_EQ(shaped->curves[0]->table[40000], 0);
  EXPECT_FALSE(shaped->curves[1]);
  EXPECT_EQ(shaped->curves[2]->table[0], 65535);
}

TEST_F(ColorMapFiles, SilentFailures) {
  EXPECT_EQ(ColorMap::LoadFile((folder + "/missing.cube").c_str(), false), nullptr);
  EXPECT_EQ(ColorMap::LoadFile(Write("grade.lut", IdentityCube()).c_str(), false), nullptr);
  EXPECT_TRUE(TakeBoxes().empty());
}

// A FIFO named like a LUT is refused at once; a read of it would wait for a
// writer for ever.
TEST_F(ColorMapFiles, AFifoIsNotRead) {
  const std::string path = folder + "/pipe.cube";
  luttest::FifoWatchdog fifo(path);
  ASSERT_TRUE(fifo.made);
  EXPECT_EQ(ColorMap::LoadFile(path.c_str(), false), nullptr);
  EXPECT_FALSE(fifo.Stop());
}

TEST(ColorMapCurve, BuildCases) {
  EXPECT_EQ(ColorMapCurve::Build({0, 1}, {0, 1}), nullptr);
  EXPECT_EQ(ColorMapCurve::Build({0, 0.5, 1}, {0, 0.5 + 1e-6, 1}), nullptr);  // within half a step
  EXPECT_EQ(ColorMapCurve::Build({-2, -1}, {0, 1}), nullptr);                 // outside 0..1
  EXPECT_EQ(ColorMapCurve::Build({0}, {0}), nullptr);
  EXPECT_EQ(ColorMapCurve::Build({0, 1}, {0, 1, 2}), nullptr);
  std::unique_ptr<ColorMapCurve> half(ColorMapCurve::Build({0.5, 1}, {0, 1}));
  ASSERT_TRUE(half);
  EXPECT_EQ(half->table[0], 0);
  EXPECT_EQ(half->table[32768], 0);
  EXPECT_GT(half->table[32769], 0);
  EXPECT_EQ(half->table[65535], 65535);
  // A segment crossing both ends is cut at 0 and 1; values clamp to 0..65535.
  std::unique_ptr<ColorMapCurve> wide(ColorMapCurve::Build({-1, 3}, {-1, 3}));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->table[0], 0);
  EXPECT_EQ(wide->table[32768], 32768);
  EXPECT_EQ(wide->table[65535], 65535);
  std::unique_ptr<ColorMapCurve> steep(ColorMapCurve::Build({0, 0.25}, {0.5, 4}));
  ASSERT_TRUE(steep);
  EXPECT_EQ(steep->table[0], 32768);
  EXPECT_EQ(steep->table[65535], 65535);  // above the last position: its value, clamped
}

TEST(ColorMapCurve, EvalHoldsTheEnds) {
  std::unique_ptr<ColorMapCurve> c(ColorMapCurve::Build({0.2, 0.4, 0.8}, {0.1, 0.5, 0.6}));
  ASSERT_TRUE(c);
  const double cases[][2] = {{-5, 0.1}, {0.2, 0.1}, {0.3, 0.3}, {0.4, 0.5}, {0.6, 0.55}, {0.8, 0.6}, {7, 0.6}};
  for (const auto& [in, out] : cases) EXPECT_NEAR(c->Eval(in), out, 1e-12) << in;
}

// A map of 2 x 2 x 2 cells with the given fill.
MapPtr Cube2(bool identity) {
  MapPtr map(new ColorMap);
  map->nR = map->nG = map->nB = 2;
  map->AllocCube();
  for (int i = 0; i < 8; ++i) {
    const float r = i & 1, g = (i >> 1) & 1, b = (i >> 2) & 1;
    const float p[3] = {identity ? r : 0.1f + 0.1f * i, identity ? g : 0.9f - 0.1f * i, identity ? b : 0.5f};
    map->AddCubePoint(p);
  }
  return map;
}

TEST(ColorMapApply, IdentityTableSixteenBit) {
  MapPtr map = Cube2(true);
  const uint16_t cases[][2] = {{0, 0}, {32768, 32767}, {65535, 65534}, {1, 0}};
  for (const auto& [in, out] : cases) {
    uint16_t px[4] = {in, in, in, 777};
    map->Apply16(px, px, 1);
    EXPECT_EQ(px[0], out) << in;
    EXPECT_EQ(px[2], out) << in;
    EXPECT_EQ(px[3], 0);
  }
}

TEST(ColorMapApply, FloatClampsAndNaNCountsAsZero) {
  MapPtr identity = Cube2(true);
  const float cases[][2] = {{1.0f, 1.0f}, {1.5f, 1.0f}, {-3.0f, 0.0f}, {0.25f, 0.25f}};
  for (const auto& [in, out] : cases) {
    float px[3] = {in, in, in};
    identity->ApplyFloat(px, px, 1);
    EXPECT_FLOAT_EQ(px[0], out) << in;
  }
  // A NaN once indexed far outside the table; as 0 it reads cell (0, 0, 0).
  MapPtr graded = Cube2(false);
  float px[3] = {std::nanf(""), std::nanf(""), std::nanf("")};
  graded->ApplyFloat(px, px, 1);
  EXPECT_FLOAT_EQ(px[0], 0.1f);
  EXPECT_FLOAT_EQ(px[1], 0.9f);
}

TEST(ColorMapApply, ShapersAloneAndEmptyMaps) {
  ColorMap empty;
  uint16_t px[4] = {10, 20, 30, 40};
  empty.Apply16(px, px, 1);
  EXPECT_EQ(px[0], 10);
  EXPECT_EQ(px[3], 40);
  ColorMap shaped;
  shaped.curves[1] = ColorMapCurve::Build({0.25, 0.75}, {0.2, 0.6});
  float f[6] = {0.9f, 0.0f, 0.5f, 0.1f, 1.0f, 0.2f};
  shaped.ApplyFloat(f, f, 2);
  EXPECT_FLOAT_EQ(f[0], 0.9f);
  EXPECT_FLOAT_EQ(f[1], 0.2f);
  EXPECT_FLOAT_EQ(f[4], 0.6f);
  uint16_t s[4] = {0, 65535, 0, 5};
  shaped.Apply16(s, s, 1);
  EXPECT_EQ(s[1], 39321);  // round(0.6 * 65535)
  EXPECT_EQ(s[3], 5);      // no table: the fourth word is left alone
}

// A graded table of the given sizes: every cell its own value, so a wrong
// step along any axis reads another colour.
MapPtr Graded(int nR, int nG, int nB) {
  MapPtr map(new ColorMap);
  map->nR = nR, map->nG = nG, map->nB = nB;
  map->AllocCube();
  for (int b = 0; b < nB; ++b)
    for (int g = 0; g < nG; ++g)
      for (int r = 0; r < nR; ++r) {
        const float p[3] = {std::pow(float(r) / (nR - 1), 0.9f), 0.05f + 0.9f * g / (nG - 1),
                            std::sqrt(float(b) / (nB - 1)) * (0.6f + 0.4f * float(r) / (nR - 1))};
        map->AddCubePoint(p);
      }
  return map;
}

// The vector form of the 16-bit mapping against the plain loop, word for
// word: table sizes that differ per axis, with and without shapers, over
// the ends of the range, cell edges and random pixels, in place and not.
TEST(ColorMapApply, SixteenBitVectorFormMatchesThePlainLoop) {
  const uint16_t saved = ProcessorFeatures();
  if (!(saved & PF_AVX2)) GTEST_SKIP() << "no AVX2";
  struct Case {
    int nR, nG, nB;
    bool shapers;
  } cases[] = {{2, 2, 2, false}, {17, 17, 17, false}, {3, 5, 17, false}, {33, 9, 2, true}, {17, 17, 17, true}};
  std::mt19937 rng(7);
  std::vector<uint16_t> in;
  for (uint16_t v : {0, 1, 4095, 4096, 32767, 32768, 65534, 65535})
    for (int c = 0; c < 3; ++c) in.insert(in.end(), {uint16_t(c == 0 ? v : 0), uint16_t(c == 1 ? v : 65535 - v),
                                                       uint16_t(c == 2 ? v : 12345), 999});
  for (int i = 0; i < 4096; ++i) in.insert(in.end(), {uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), uint16_t(rng())});
  const int n = int(in.size() / 4);
  for (const Case& c : cases) {
    MapPtr map = Graded(c.nR, c.nG, c.nB);
    if (c.shapers) {
      map->curves[0] = ColorMapCurve::Build({0, 0.5, 1}, {0.1, 0.7, 0.9});
      map->curves[2] = ColorMapCurve::Build({0.2, 1}, {0, 1});
    }
    std::vector<uint16_t> plain(in.size()), vector(in.size()), inPlace = in;
    ProcessorFeatures() = uint16_t(saved & ~PF_AVX2);
    map->Apply16(in.data(), plain.data(), n);
    ProcessorFeatures() = saved;
    map->Apply16(in.data(), vector.data(), n);
    map->Apply16(inPlace.data(), inPlace.data(), n);
    int differ = 0;
    for (size_t i = 0; i < in.size(); ++i) differ += plain[i] != vector[i] || plain[i] != inPlace[i];
    EXPECT_EQ(differ, 0) << c.nR << " x " << c.nG << " x " << c.nB << (c.shapers ? " with shapers" : "");
  }
}

TEST(ColorMapCube, PointsPastTheEndStartAgain) {
  MapPtr map = Cube2(true);
  const float extra[3] = {0.5f, 0.5f, 0.5f};
  map->AddCubePoint(extra);
  EXPECT_FLOAT_EQ(map->cubeF[0], 0.5f);
  EXPECT_FLOAT_EQ(map->cubeF[map->CellOf(1, 0, 0) * 3], 1.0f);  // red fastest: cell 1 is r = 1
}

TEST(ParseNumberList, ExactCountsOfFiniteNumbers) {
  std::vector<double> list;
  EXPECT_TRUE(ParseNumberList(" 1\t2.5\r\n-3e2 ", 3, &list));
  EXPECT_EQ(list, (std::vector<double>{1, 2.5, -300}));
  EXPECT_FALSE(ParseNumberList("1 2", 3, &list));
  EXPECT_FALSE(ParseNumberList("1 2 3 4", 3, &list));
  EXPECT_FALSE(ParseNumberList("1 x 3", 3, &list));
  EXPECT_EQ(list, (std::vector<double>{1}));
  EXPECT_FALSE(ParseNumberList("1 inf 3", 3, &list));
  EXPECT_FALSE(ParseNumberList(("1 " + std::string(91, '2')).c_str(), 2, &list));
}

}  // namespace
