// OpenEXR reading and writing, against files made and read by oiiotool and
// the OpenEXR tools.
#include "image/exr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/tests/outputjob.h"
#include "image/tests/stilltool.h"
#include "testing/usagetest.h"

namespace {

using stilltool::BufPtr;
using stilltool::MaxDiff;

// Red reaches 2 at the bottom right, so a reader that clipped at 1 would be noticed. The trailing
// space lets callers append the size and options directly.
const char* const kGradient =
    "--pattern fill:topleft=0,0,0,1:topright=1,0.5,0,0.5:bottomleft=0,1,0.25,0.75:bottomright=2,1,1,0 ";

// With kind -1 the buffer takes the file's own float kind. The last argument acts as the gain
// itself: 2 gives a white level of 2, and 0 stands for no gain, a level of 1.
BufPtr Read(const std::string& path, int kind = -1, int alpha = 1, double stops = 0) {
  return stilltool::Read(ReadEXRFile, path, kind, alpha, stops);
}

// A tolerance of 0 demands identical values; the others bound the largest difference of a single
// channel value.
struct CompressionCase {
  const char* tool;
  float tolerance;  // lossy compressions
};

// Each compression is tried with both sample types, and the tool's own reading of the same file is
// the reference, so loss from writing the file falls on both sides.
TEST(Exr, ReadsEveryCompressionAsTheToolDoes) {
  QM_NEED_OIIOTOOL();
  const CompressionCase cases[] = {{"none", 0},   {"rle", 0},     {"zips", 0},    {"zip", 0},
                                   {"piz", 0},    {"pxr24", 0},   {"b44", 0.02f}, {"b44a", 0.02f},
                                   {"dwaa", 0.05f}, {"dwab", 0.05f}};
  const char* const types[] = {"half", "float"};
  std::vector<std::pair<std::string, std::string>> files;  // made and read back by one run each
  for (const auto& c : cases)
    for (const char* type : types)
      files.emplace_back(std::string(c.tool) + type + ".exr",
                         std::string(kGradient) + "19x21 4 -d " + type + " --compression " + c.tool);
  // Paths and tool results keep the order of the list, so the loops below must nest as the ones
  // above did for k to point at the right file.
  const std::vector<std::string> paths = stilltool::OiioFiles(files);
  std::vector<std::vector<float>> tool = dpxtool::PixelsOf(paths);
  size_t k = 0;
  for (const auto& c : cases) {
    for (const char* type : types) {
      const std::string& path = paths[k];
      const std::vector<float>& theirs = tool[k++];
      BufPtr b = Read(path);
      ASSERT_TRUE(b) << c.tool << " " << type;
      EXPECT_EQ(b->FloatKind(), std::string(type) == "half" ? 1 : 2);
      EXPECT_EQ(b->Wid(), 19);
      EXPECT_EQ(b->Hei(), 21);
      std::vector<float> ours = stilltool::Pixels(b.get(), false), rgb;
      // Must stop here on a mismatch: a failed tool run gives an empty list, and the loop below
      // relies on four channels per pixel, 19 x 21 x 4 = 1596 values in all.
      ASSERT_EQ(theirs.size(), 19u * 21 * 4) << c.tool << " " << type;
      // Drops every fourth value, the alpha, because our side is asked for colour only; 1197
      // values remain.
      for (size_t i = 0; i < theirs.size(); ++i)
        if (i % 4 != 3) rgb.push_back(theirs[i]);
      EXPECT_LE(MaxDiff(ours, rgb), c.tolerance) << c.tool << " " << type;
    }
  }
}

// The size must come from the extent of the data window, not from its far corner: 9 pixels from x
// = 3 end at 11, and from -5 they end at 3. The tiled size is no multiple of 16, so its last
// column of tiles is 5 wide and its last row 13 high.
TEST(Exr, TiledFilesAndOffsetDataWindowsRead) {
  QM_NEED_OIIOTOOL();
  struct Case {
    const char* name;
    const char* args;
    int w, h;
  } cases[] = {
      {"tiled.exr", "37x29 3 -d half --tile 16 16", 37, 29},
      {"offset.exr", "9x7 3 -d float --origin +3+2", 9, 7},
      {"negative.exr", "9x7 3 -d float --origin -5-4", 9, 7},
  };
  for (const auto& c : cases) {
    std::string path = stilltool::OiioFile(c.name, std::string(kGradient) + c.args);
    BufPtr b = Read(path);
    ASSERT_TRUE(b) << c.name;
    EXPECT_EQ(b->Wid(), c.w);
    EXPECT_EQ(b->Hei(), c.h);
    EXPECT_LE(MaxDiff(stilltool::Pixels(b.get(), false), dpxtool::Pixels(path)), 1e-6f) << c.name;
  }
}

// The parts have the same size but different colours, so only the pixels can tell which one was
// read.
TEST(Exr, MultiPartFilesReadTheirFirstPart) {
  QM_NEED_OIIOTOOL();
  QM_NEED_TOOL("exrmultipart");
  std::string first = stilltool::OiioFile("part1.exr", "--pattern constant:color=0.5,0.25,0.125 4x3 3 -d half");
  std::string second = stilltool::OiioFile("part2.exr", "--pattern constant:color=1,1,1 4x3 3 -d half");
  std::string multi = TestFolder() + "/multi.exr";
  ASSERT_TRUE(stilltool::Run(stilltool::Tool("exrmultipart") + " -combine -i '" + first + "' '" + second +
                             "' -o '" + multi + "'"));
  BufPtr b = Read(multi);
  ASSERT_TRUE(b);
  // Reading the first part alone is the reference. Both reads take the same path, so no tolerance
  // is needed.
  EXPECT_EQ(MaxDiff(stilltool::Pixels(b.get(), false), stilltool::Pixels(Read(first).get(), false)), 0);
}

TEST(Exr, AlphaAndDepthKinds) {
  QM_NEED_OIIOTOOL();
  std::string rgba = stilltool::OiioFile("rgba.exr", std::string(kGradient) + "6x4 4 -d half");
  std::string rgb = stilltool::OiioFile("rgb.exr", std::string(kGradient) + "6x4 3 -d half");
  // The three formats keep apart a file that has alpha, a file that has none although alpha was
  // asked for, and a read that did not ask.
  EXPECT_EQ(Read(rgba)->GetAlphaFormat(), kAlphaPlane);
  EXPECT_EQ(Read(rgb)->GetAlphaFormat(), kAlphaRemoved);
  EXPECT_EQ(Read(rgb, -1, 0)->GetAlphaFormat(), kAlphaNone);
  // The tool's alpha, clamped and rounded to bytes.
  std::vector<float> theirs = dpxtool::Pixels(rgba), ours = stilltool::Pixels(Read(rgba).get(), true);
  ASSERT_EQ(ours.size(), theirs.size());
  // Rounding to a byte moves a value by at most half a step, 0.5 / 255 or about 0.002; the small
  // extra term allows for float error.
  for (size_t i = 3; i < ours.size(); i += 4) EXPECT_NEAR(ours[i], theirs[i], 0.5f / 255 + 1e-6f);

  // Half as stored with the gain as white level; 8-bit with the gain
  // applied and values over 1 / gain clipped.
  BufPtr half = Read(rgb, -1, 0, 2);
  EXPECT_EQ(half->FloatKind(), 1);
  EXPECT_FLOAT_EQ(half->GetWhiteLevel(), 2.0f);
  // A gain of 0 must not become a white level of 0.
  EXPECT_FLOAT_EQ(Read(rgb, -1, 0, 0)->GetWhiteLevel(), 1.0f);
  BufPtr eight = Read(rgb, 0, 0, 2);
  ASSERT_FALSE(eight->Is16Bit());
  // Pixels are three bytes with red last, hence the + 2 in the indices. Row 0 is the top one,
  // where red runs from 0 to 1 over six pixels; in the bottom row it runs to 2, and pixel 1 would
  // give 204 instead of 102.
  uint8_t px[3 * 6];
  eight->GetRow8(0, 0, 6, px);
  EXPECT_EQ(px[3 * 5 + 2], 255);  // red 1.0 x gain 2
  EXPECT_EQ(px[3 * 1 + 2], 102);  // red 0.2 x 2 x 255
  BufPtr sixteen = Read(rgb, 1, 0, 0);
  EXPECT_TRUE(sixteen->Is16Bit());
}

TEST(Exr, LuminanceOnlyFileIsRefusedWithTheLibraryText) {
  QM_NEED_OIIOTOOL();
  std::string path = stilltool::OiioFile("luma.exr", "--pattern constant:color=0.5 4x4 1 --chnames Y");
  // Both captures have to exist before the read, as the error is reported during it.
  stilltool::LogCapture log;
  UsageCapture usage;
  EXPECT_FALSE(Read(path));
  EXPECT_NE(log.Text().find("\"G\""), std::string::npos) << log.Text();
  // The usage statistics get the text without the quoted channel name.
  const auto events = usage.Named("OpenEXRexc");
  // Asserted, not expected, because the next lines index into the list.
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events[0].fields.Count(), 1);
  const std::string message = events[0].fields.Value(0);
  EXPECT_EQ(message.find('"'), std::string::npos) << message;
  EXPECT_EQ(message.find("G"), std::string::npos) << message;
}

TEST(Exr, MalformedFilesGiveNull) {
  stilltool::LogCapture log;
  std::string dir = TestFolder();
  WriteTextFile(dir + "/empty.exr", "");
  // The explicit length keeps the zero bytes, which would otherwise end the string early. The file
  // stops right after these 8 bytes, before any attribute.
  WriteTextFile(dir + "/short.exr", std::string("\x76\x2f\x31\x01\x02\x00\x00\x00", 8));
  EXPECT_FALSE(Read(dir + "/missing.exr"));
  EXPECT_FALSE(Read(dir + "/empty.exr"));
  EXPECT_FALSE(Read(dir + "/short.exr"));
  EXPECT_NE(log.Text().find("OpenEXR:"), std::string::npos);
  // The cases above need no tool and always run; the rest patch the bytes of a file that it makes.
  // Returning here keeps their results, where a skip would hide them.
  if (dpxtool::Tool().empty()) return;
  // A header that claims a data window far larger than any buffer.
  std::string big = stilltool::OiioFile("big.exr", std::string(kGradient) + "4x4 3 -d half");
  std::string text = ReadTextFile(big);
  size_t at = text.find("dataWindow");
  ASSERT_NE(at, std::string::npos);
  // 10 + 1 + 6 + 4 + 8 moves 29 bytes on from the start of the name to the window's far corner,
  // two 32-bit integers.
  at += std::string("dataWindow").size() + 1 + 6 + 4 + 8;  // name, type, size, min
  int32_t huge[2] = {200000, 200000};
  // Every patch replaces bytes by the same number of bytes, so this position stays valid for all
  // later cases.
  text.replace(at, 8, reinterpret_cast<const char*>(huge), 8);
  WriteTextFile(dir + "/big2.exr", text);
  EXPECT_FALSE(Read(dir + "/big2.exr"));
  // An attribute that claims 1.8 GB in a file of a few hundred bytes is
  // refused before the library would allocate it.
  std::string claim = text;
  // This copy already has the oversized window; here the size field of another attribute is
  // changed as well, and the expected text is the one about the header.
  size_t attr = claim.find("screenWindowWidth");
  ASSERT_NE(attr, std::string::npos);
  attr += std::string("screenWindowWidth").size() + 1 + 6;  // name, "float"
  const int32_t claimed = 0x6e6168a8;
  claim.replace(attr, 4, reinterpret_cast<const char*>(&claimed), 4);
  WriteTextFile(dir + "/claim.exr", claim);
  EXPECT_FALSE(Read(dir + "/claim.exr"));
  EXPECT_NE(log.Text().find("OpenEXR: The header does not fit in the file"), std::string::npos);
  // 70000 x 1: one line chunk, which the library opens, wider than any
  // buffer.
  int32_t wide[2] = {69999, 0};
  // The far corner is inclusive, so 69999 means a width of 70000.
  text.replace(at, 8, reinterpret_cast<const char*>(wide), 8);
  WriteTextFile(dir + "/wide.exr", text);
  EXPECT_FALSE(Read(dir + "/wide.exr"));
  EXPECT_NE(log.Text().find("OpenEXR: Image size does not fit"), std::string::npos) << log.Text();
  // A data window of 4 x 20000 lines in a file of a few hundred bytes: its
  // line offsets are missing.
  huge[0] = 3, huge[1] = 19999;
  // The corner (3, 19999) is inclusive too. This size is modest in memory, so the refusal has to
  // come from the data that the file lacks.
  text.replace(at, 8, reinterpret_cast<const char*>(huge), 8);
  WriteTextFile(dir + "/tall.exr", text);
  EXPECT_FALSE(Read(dir + "/tall.exr"));
  // 3,014,659 x 1 without a "G" channel: the window is refused before the
  // library opens the file, which would size its line buffers by it
  // (gigabytes), and so before the channels are looked at.
  std::string noGreen = text;
  // The search starts at the channel list, so that a "G" earlier in the header is not hit, and the
  // NUL in the pattern makes sure that the name ends there.
  const size_t green = noGreen.find(std::string("G\0", 2), noGreen.find("chlist"));
  ASSERT_NE(green, std::string::npos);
  // Renaming the channel keeps the length, so the positions after it do not move.
  noGreen[green] = 'H';
  int32_t wider[2] = {3014658, 0};
  noGreen.replace(at, 8, reinterpret_cast<const char*>(wider), 8);
  WriteTextFile(dir + "/nogreen.exr", noGreen);
  // The wide file has already logged the same text. Searching from the old end of the log proves
  // that this read logged it again.
  const size_t before = log.Text().size();
  EXPECT_FALSE(Read(dir + "/nogreen.exr"));
  EXPECT_NE(log.Text().find("OpenEXR: Image size does not fit", before), std::string::npos)
      << log.Text().substr(before);
}

// Quotes pair up from left to right, so neighbouring parts both go and the text between two pairs
// stays. A quote without a partner takes everything after it.
TEST(Exr, QuotedPartsAreTakenOut) {
  const struct {
    const char* text;
    const char* out;
  } cases[] = {
      {"Cannot read image file \"/home/u/a.exr\". No such file", "Cannot read image file . No such file"},
      {"\"a\"\"b\" two \"c\"", " two "},
      {"no quotes", "no quotes"},
      {"open \"/rest/of/it", "open "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutQuotedParts(c.text), c.out) << c.text;
  // A null text counts as empty.
  EXPECT_EQ(WithoutQuotedParts(nullptr), "");
}

// A failed read is one "OpenEXRexc" event whose text keeps no file name;
// a file that is missing or empty is no read at all.
TEST(Exr, FailedReadsAreRecordedWithoutTheirQuotedParts) {
  stilltool::LogCapture log;
  UsageCapture usage;
  std::string dir = TestFolder();
  WriteTextFile(dir + "/empty.exr", "");
  WriteTextFile(dir + "/short.exr", std::string("\x76\x2f\x31\x01\x02\x00\x00\x00", 8));
  EXPECT_FALSE(Read(dir + "/missing.exr"));
  EXPECT_FALSE(Read(dir + "/empty.exr"));
  // This check has to come before the short file is read, since that read records the one event
  // expected below.
  EXPECT_TRUE(usage.Named("OpenEXRexc").empty());
  EXPECT_FALSE(Read(dir + "/short.exr"));
  const auto events = usage.Named("OpenEXRexc");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "Event");
  ASSERT_EQ(events[0].fields.Count(), 1);
  EXPECT_STREQ(events[0].fields.Key(0), "Message");
  const std::string message = events[0].fields.Value(0);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(message.find('"'), std::string::npos) << message;
  EXPECT_NE(log.Text().find(message), std::string::npos) << "the error log's text: " << message;
}

// Values the library reads by their type, not their stated size, must agree
// with that size: otherwise its reading runs on past the attributes checked
// before it, into one that claims gigabytes (found by fuzzing: a channel list
// one byte short).
TEST(Exr, ValuesThatDisagreeWithTheirSizeAreRefused) {
  stilltool::LogCapture log;
  const std::string dir = TestFolder();
  // Lays out one attribute as the file stores it: name, NUL, type, NUL, size, value. Without a
  // size the true one is written; passing one lets a case state a size that its value does not
  // have.
  auto attr = [](const char* name, const char* type, const std::string& value, int32_t size = -1) {
    if (size < 0) size = static_cast<int32_t>(value.size());
    return std::string(name) + '\0' + type + '\0' + std::string(reinterpret_cast<const char*>(&size), 4) + value;
  };
  // Copies the integer in the host's byte order, so the test relies on a little-endian machine to
  // match the file format.
  auto le = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const std::string channel = std::string("G") + '\0' + le(1) + std::string(4, '\0') + le(1) + le(1);
  // One channel takes 2 + 4 + 4 + 4 + 4 = 18 bytes and the closing NUL makes 19, so the first case
  // states 18.
  const std::string chlist = channel + '\0';
  // A string that claims far more than the file holds, reached only when the
  // reading is out of step.
  const std::string greedy = attr("note", "string", "", 0x6e000000).substr(0, 14);
  // Each value contradicts its stated size in its own way. An int needs four bytes, not two; the
  // string entry claims 0x40000000 bytes where two follow; and the preview claims 10000 x 10000
  // pixels in a value of 8 bytes.
  const struct {
    const char* name;
    std::string header;
  } cases[] = {
      {"channel list one short", attr("channels", "chlist", chlist, static_cast<int32_t>(chlist.size() - 1)) +
                                     std::string(1, '\0') + greedy},
      {"int of two bytes", attr("level", "int", std::string(2, '\0')) + greedy},
      {"string vector entry too long", attr("names", "stringvector", le(0x40000000) + "ab")},
      {"preview larger than its value", attr("preview", "preview", le(10000) + le(10000))},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/value.exr";
    // The zero byte stands for the empty name that ends the attributes. The zeros after it give a
    // reading that runs past a value something to land on, so the file does not simply end there.
    WriteTextFile(path, std::string("\x76\x2f\x31\x01\x02\x00\x00\x00", 8) + c.header + std::string(1, '\0') +
                            std::string(64, '\0'));
    EXPECT_FALSE(Read(path)) << c.name;
  }
  // A null result alone could come from some other error. Counting this text in the log, once per
  // case, ties the refusals to the header check.
  size_t refusals = 0;
  for (size_t at = 0; (at = log.Text().find("OpenEXR: The header does not fit in the file", at)) != std::string::npos; ++at)
    ++refusals;
  EXPECT_EQ(refusals, std::size(cases));
}

TEST(Exr, AttributesBecomeMetadata) {
  QM_NEED_OIIOTOOL();
  QM_NEED_TOOL("exrstdattr");
  std::string plain = stilltool::OiioFile("plain.exr", std::string(kGradient) + "4x4 3 -d half");
  std::string path = TestFolder() + "/attrs.exr";
  ASSERT_TRUE(stilltool::Run(stilltool::Tool("exrstdattr") +
                             " -expTime 0.01 -aperture 2.8 -isoSpeed 800 -focus 2.5 -pixelAspectRatio 2"
                             " -capDate '2024:03:05 07:08:09' -framesPerSecond 24000 1001"
                             " -timeCode 0x01020304 0 -string lensSqueezeFactor 2/1"
                             " -float nominalFocalLength 35 -int lens_config.axial_nominal_focal_length 50000 '" +
                             plain + "' '" + path + "'"));
  BufPtr b = Read(path);
  ASSERT_TRUE(b);
  // Attributes appear under a key with their type in front, and known ones also under a common
  // key. Some values are converted on the way: focus 2.5 becomes 2500 and the squeeze 2/1 becomes
  // 2. Two focal lengths were set, and nominalFocalLength is the one that counts. The data window
  // shows inclusive corners, so four pixels end at 3.
  const struct {
    const char *key, *value;
  } want[] = {
      {"pixelAspect", "2"},
      {"float_expTime", "0.01"},
      {"exposure", "0.01"},
      {"fnumber", "2.8"},
      {"iso", "800"},
      {"focus", "2500"},
      {"focal", "35"},
      {"shootDate", "2024-03-05"},
      {"shootTime", "07:08:09"},
      {"rational_framesPerSecond", "24000/1001"},
      {"anamorphicSqueeze", "2"},
      {"timecode", "01:02:03:04"},
      {"timecode_timeCode", "01:02:03:04"},
      {"string_capDate", "2024:03:05 07:08:09"},
      {"box2i_dataWindow", "0,0 3,3"},
      {"v2f_screenWindowCenter", "0.000000,0.000000"},
      {"compression_compression", "compression"},
  };
  for (const auto& w : want) EXPECT_STREQ(b->MetaFind(w.key), w.value) << w.key;
  // Drop frame and colour frame set: ";" before the frame, flag letters on
  // the typed key.
  std::string dropped = TestFolder() + "/drop.exr";
  // The last byte C4 is frame 04 with its two top bits set as flags. They must be masked off, or
  // the frame number would come out wrong.
  ASSERT_TRUE(stilltool::Run(stilltool::Tool("exrstdattr") + " -timeCode 0x010203C4 0 '" + plain + "' '" +
                             dropped + "'"));
  BufPtr d = Read(dropped);
  ASSERT_TRUE(d);
  // The common key shows drop frame only by the separator; the letters "dc" belong to the typed
  // key alone.
  EXPECT_STREQ(d->MetaFind("timecode"), "01:02:03;04");
  EXPECT_STREQ(d->MetaFind("timecode_timeCode"), "01:02:03;04dc");
}

// A text that is empty or meant for another format leaves compression 1 and level 45, and a name
// without a level keeps 45. Each case uses a new output, so no setting carries over from the one
// before.
TEST(Exr, SettingsParse) {
  struct Case {
    const char* text;
    int compression;
    double level;
  } cases[] = {
      {"none", 0, 45},
      {"exr: <zip-block>,80", 3, 80},
      {"exr: <Fast>,80", 1, 80},
      {"exr: <DWAB256 Lossy>,12.5", 9, 12.5},
      {"", 1, 45},
      {"jpg: 3", 1, 45},
  };
  for (const auto& c : cases) {
    EXRMovieOutput out;
    out.ParseSettings(c.text);
    EXPECT_EQ(out.Compression(), c.compression) << c.text;
    EXPECT_EQ(out.Level(), c.level) << c.text;
  }
  Str s;
  FormatEXRSettings(&s, 2, 45);
  EXPECT_STREQ(s, "exr: <ZIP-scanline>,45");
  // An index outside the table is written as "None", not read past its end.
  FormatEXRSettings(&s, 42, 1.5);
  EXPECT_STREQ(s, "exr: <None>,1.5");
}

// The pixel aspect is set to 1.5 because a value of 1 could not show whether it was written at
// all. Width and height must match the buffer or pixels that the test then writes.
SaveSeqJob Job(const std::string& path, int w, int h, const char* settings, int alpha = 0, int depth = 0) {
  SaveSeqJob job = OutputJob(path, w, h, settings);
  job.alpha = alpha;
  job.depth = depth;
  job.pixelAspect = 1.5;
  return job;
}

TEST(Exr, WrittenFilesReadBackByTheToolIdentically) {
  QM_NEED_OIIOTOOL();
  std::string source = stilltool::OiioFile("source.exr", std::string(kGradient) + "13x9 4 -d float");
  // All three compressions are lossless, which the exact comparison at the end of the loop depends
  // on.
  for (const char* settings : {"exr: <None>,45", "exr: <PIZ Wavelet>,45", "exr: <ZIP-block>,45"}) {
    for (int kind : {kDepthHalf, kDepthFloat}) {
      BufPtr b = Read(source, kind);
      std::string path = TestFolder() + "/written.exr";
      std::string keep = path;
      SaveSeqJob job = Job(path, 13, 9, settings, 1);
      EXRMovieOutput out;
      // The job must be configured before anything is written, as the compression comes from its
      // settings.
      ASSERT_EQ(out.Configure(&job), 1);
      ASSERT_EQ(out.WriteStill(path.c_str(), b.get()), 1);
      std::vector<float> theirs = dpxtool::Pixels(path);
      std::vector<float> ours = stilltool::Pixels(b.get(), true);
      // Alpha is a byte written as a half.
      const float tolerance = 5e-4f;
      // Between 0.5 and 1 half values lie about 0.00049 apart, so storing a byte alpha as a half
      // stays within the tolerance.
      EXPECT_LE(MaxDiff(ours, theirs), tolerance) << settings << " " << kind;
      BufPtr back = Read(path, kind);
      EXPECT_STREQ(back->MetaFind("pixelAspect"), "1.5");
      // The rounding of alpha is far smaller than half a byte step, so it returns to the same byte
      // and the match is exact.
      EXPECT_EQ(MaxDiff(stilltool::Pixels(back.get(), true), ours), 0);
    }
  }
}

TEST(Exr, FramesCarryDepthAndStepTheirNumber) {
  QM_NEED_OIIOTOOL();
  // Starting at 0999 makes the step to the next frame carry into a new digit while the width stays
  // four.
  std::string path = TestFolder() + "/shot0999.exr";
  SaveSeqJob job = Job(path, 2, 2, "exr: <DWAA32 Lossy>,20", 1, 1);
  EXRMovieOutput out;
  ASSERT_EQ(out.Configure(&job), 1);
  const float depth[4] = {0.25f, 0.5f, 0.75f, 1.0f};  // bottom row first
  // Depth is handed over before the colours, because WriteFrame() writes both into the file and
  // then moves on to the next name.
  ASSERT_EQ(out.WriteDepth(depth), 1);
  // Four bytes per pixel, bottom row first: red and green below, blue and a mixed colour above.
  const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 51, 102, 153, 204};
  ASSERT_EQ(out.WriteFrame(pixels, 255), 1);
  // After the write this already names the next frame, so the checks below read the original path.
  EXPECT_EQ(std::string(out.OutputPath()), TestFolder() + "/shot1000.exr");
  // The tool lists R, G, B, A, Z, top row first.
  std::vector<float> v = dpxtool::Pixels(path);
  // 2 x 2 pixels of 5 channels; pixel n starts at 5n. Index 4 is therefore the depth at the top
  // left, the third value passed in, and index 19 the one at the bottom right, the second.
  ASSERT_EQ(v.size(), 20u);
  EXPECT_FLOAT_EQ(v[0], 0.0f);
  EXPECT_FLOAT_EQ(v[2], 1.0f);  // top left: blue, from the block's last row
  EXPECT_FLOAT_EQ(v[4], 0.75f);
  // The red of the top right pixel, 51 / 255 = 0.2.
  EXPECT_NEAR(v[5], 0.2f, 1e-3f);
  EXPECT_FLOAT_EQ(v[14], 0.25f);
  EXPECT_FLOAT_EQ(v[19], 0.5f);
  std::string header = stilltool::Output(stilltool::Tool("exrheader") + " '" + path + "'", path + ".txt");
  // The header tool is optional here: without its output the level check is left out and the test
  // still counts.
  if (!header.empty()) { EXPECT_NE(header.find("dwaCompressionLevel (type float): 20"), std::string::npos); }
}

TEST(Exr, WriterFlags) {
  EXRMovieOutput out;
  SaveSeqJob job = Job("x.exr", 2, 2, "none");
  EXPECT_EQ(out.AcceptsJob(&job), 1);
  // A job with neither colour nor depth has nothing to write and is refused; depth alone is enough
  // to be accepted.
  job.rgb = 0;
  EXPECT_EQ(out.AcceptsJob(&job), 0);
  job.depth = 1;
  EXPECT_EQ(out.AcceptsJob(&job), 1);
  EXPECT_EQ(out.SupportsAlpha(), 2);
  EXPECT_STREQ(out.DefaultExtension(), "exr");
}

}  // namespace
