/*
 * Builds vertex cache files byte by byte, loads them through VertexCache and compares the frames
 * served with values known in advance. The ".pc2" and ".mdd" writers share PutFrames, whose values
 * name their own frame and vertex, so a wrong offset, byte order or index shows up in the result.
 * The ".mcx" files come from a Python generator or are cut by hand, and their refusals are read
 * back from a redirected error log. The last tests go through the list that meshes share, where a
 * record is found by file name and lives until a pruning finds no mesh naming it.
 */
#include "duzeruzur/vtxcache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../mesh/tests/meshfixture.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "mesh/data/gmcache.h"
#include "scene/meshimport.h"
#include "testing/testutil.h"

using namespace std::string_literals;

namespace {

// Writes the bytes by shifting, so the result does not depend on the machine: 1 becomes 00 00 00
// 01 when big and 01 00 00 00 otherwise.
void Put32(std::string* s, uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(big ? v >> (24 - 8 * i) : v >> (8 * i)));
}
void PutF(std::string* s, float f, bool big) {
  uint32_t v;
  // Copies the float's bits, so that no conversion to an integer value takes place.
  std::memcpy(&v, &f, 4);
  Put32(s, v, big);
}
// Vertex k of frame f: (f, k, f + k / 8), exact in float.
void PutFrames(std::string* s, int frames, int vertices, bool big) {
  // Frames follow each other without padding, 12 bytes a vertex, so a frame of 3 vertices takes 36
  // bytes.
  for (int f = 0; f < frames; ++f)
    for (int k = 0; k < vertices; ++k) {
      PutF(s, static_cast<float>(f), big);
      PutF(s, static_cast<float>(k), big);
      PutF(s, static_cast<float>(f) + static_cast<float>(k) / 8, big);
    }
}

// The defaults describe a valid file of 32 + 3 x 2 x 12 = 104 bytes. The cases fill the fields by
// position, so their order matters.
struct Pc2 {
  int version = 1;
  int points = 2;
  float start = 0;
  int samples = 3;
  int extra = 0;      // bytes after the frames
  int dataFrames = -1;  // frames actually written (-1: samples)
};
std::string Pc2Bytes(const Pc2& p) {
  // The length 12 takes in the literal's closing zero after its 11 characters, which is part of
  // the signature.
  std::string s("POINTCACHE2", 12);
  Put32(&s, static_cast<uint32_t>(p.version), false);
  Put32(&s, static_cast<uint32_t>(p.points), false);
  PutF(&s, p.start, false);
  PutF(&s, 1, false);
  Put32(&s, static_cast<uint32_t>(p.samples), false);
  // With a negative dataFrames the stated samples and points are written out. With 0 only the
  // extra bytes follow the header, so a header can state 357,913,942 points, or negative counts,
  // without the data being produced.
  PutFrames(&s, p.dataFrames < 0 ? p.samples : p.dataFrames, p.dataFrames < 0 ? p.points : 0, false);
  s.append(static_cast<size_t>(p.extra), '\0');
  return s;
}
// Both counts, then a time for each frame, then the vertices, all big-endian: 8 + 4 x frames + 12
// x frames x vertices bytes. The number of times is also the number of frames.
std::string MddBytes(const std::vector<float>& times, int vertices) {
  std::string s;
  Put32(&s, static_cast<uint32_t>(times.size()), true);
  Put32(&s, static_cast<uint32_t>(vertices), true);
  for (float t : times) PutF(&s, t, true);
  PutFrames(&s, static_cast<int>(times.size()), vertices, true);
  return s;
}

std::string WriteFile(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir + "/" + name;
  // The stream is a temporary that closes at the end of this statement, so the bytes are in the
  // file before a caller loads it.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The buffer starts at -99, a value that no test frame holds, so a request that writes nothing can
// be told from one that writes zeros.
std::vector<float> Frame(const VertexCache& c, int frame, int count, const int32_t* map = nullptr,
                         std::vector<double> scale = {1, 1, 1}, int axis = 0) {
  std::vector<float> out(3 * static_cast<size_t>(count), -99.0f);
  c.GetFrameFloat(frame, "", count, out.data(), map, scale.data(), axis);
  return out;
}

const double kOne[3] = {1, 1, 1};

class VertexCacheFileTest : public ::testing::Test {
protected:
  void SetUp() override { dir = MakeTempDir("vtxcache"); }
  std::string dir;
};

// ---------------------------------------------------------------- loading

TEST_F(VertexCacheFileTest, HeadersAndSizesDecideWhetherAFileLoads) {
  // The extension picks the format, in either letter case: valid ".pc2" bytes named "walk.obj" or
  // "walk.0001" do not load. An ".mdd" holds times and no start frame, so the first frame is the
  // first time over the first step: 0.5 / (1 / 24) = 12. Equal first times give a step of zero,
  // and the first frame is then 0.
  struct Case {
    const char* what;
    std::string name, bytes;
    int loads, first, frames, vertices;
  } cases[] = {
      {"pc2", "a.pc2", Pc2Bytes({}), 1, 0, 3, 2},
      {"one sample", "b.pc2", Pc2Bytes({1, 2, 0, 1}), 1, 0, 1, 2},
      {"start 2.5 to even", "c.pc2", Pc2Bytes({1, 2, 2.5f}), 1, 2, 3, 2},
      {"start 3.5 to even", "d.pc2", Pc2Bytes({1, 2, 3.5f}), 1, 4, 3, 2},
      {"upper-case extension", "walk.PC2", Pc2Bytes({}), 1, 0, 3, 2},
      {"version 2", "e.pc2", Pc2Bytes({2}), 0, 0, 0, 0},
      {"one byte too long", "f.pc2", Pc2Bytes({1, 2, 0, 3, 1}), 0, 0, 0, 0},
      {"one frame short", "g.pc2", Pc2Bytes({1, 2, 0, 3, 0, 2}), 0, 0, 0, 0},
      // 32 + 357,913,942 x 12 wraps to 40 in 32 bits.
      {"size wrapping at 2^32", "h.pc2", Pc2Bytes({1, 357913942, 0, 1, 8, 0}), 0, 0, 0, 0},
      {"negative counts", "i.pc2", Pc2Bytes({1, -2, 0, -3, 24, 0}), 0, 0, 0, 0},
      {"digits only after the dot", "walk.0001", Pc2Bytes({}), 0, 0, 0, 0},
      {"other extension", "walk.obj", Pc2Bytes({}), 0, 0, 0, 0},
      {"under 8 bytes", "j.mdd", std::string("\0\0\0\2\0\0", 6), 0, 0, 0, 0},
      {"mdd", "a.mdd", MddBytes({0, 1.0f / 24, 2.0f / 24}, 2), 1, 0, 3, 2},
      {"mdd 24 a second from 12/24", "b.mdd", MddBytes({0.5f, 13.0f / 24, 14.0f / 24}, 2), 1, 12, 3, 2},
      {"mdd equal first times", "c.mdd", MddBytes({4, 4, 5}, 2), 1, 0, 3, 2},
      {"mdd one frame", "d.mdd", MddBytes({0}, 2), 0, 0, 0, 0},
      {"mdd one byte too long", "e.mdd", MddBytes({0, 1}, 2) + '\0', 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    VertexCache v;
    const std::string path = WriteFile(dir, c.name, c.bytes);
    EXPECT_EQ(v.Load(path.c_str()), c.loads) << c.what;
    EXPECT_EQ(v.Loaded(), c.loads == 1) << c.what;
    // The name is kept even when the load fails.
    EXPECT_STREQ(v.fileName.Text(), path.c_str()) << c.what;
    if (!c.loads) {
      // A refused file must leave neither a mapping nor an open descriptor behind.
      EXPECT_EQ(v.base, nullptr) << c.what;
      EXPECT_EQ(v.fd, -1) << c.what;
      continue;
    }
    EXPECT_EQ(v.firstFrame, c.first) << c.what;
    EXPECT_EQ(v.frameCount, c.frames) << c.what;
    EXPECT_EQ(v.vertexCount, c.vertices) << c.what;
  }
  VertexCache none;
  // One object takes all three failing loads, so a failure must also leave it fit for another
  // Load.
  EXPECT_EQ(none.Load(""), 0);
  EXPECT_EQ(none.Load((dir + "/missing.pc2").c_str()), 0);
  EXPECT_EQ(none.Load(dir.c_str()), 0);  // a folder
}

// The mapping is private and read-only: a file the user may not write
// loads, and nothing is shared with the file.
TEST_F(VertexCacheFileTest, FilesAreMappedReadOnlyAndPrivately) {
  const std::string path = WriteFile(dir, "ro.pc2", Pc2Bytes({}));
  // With no write permission on the file, opening it for writing would fail for an ordinary user.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  VertexCache v;
  ASSERT_EQ(v.Load(path.c_str()), 1);
  std::ifstream maps("/proc/self/maps");
  std::string line, perms;
  // A line of the maps file ends with the mapped path, so the match is on the line's tail. If
  // nothing matches, perms stays empty and the check below fails.
  while (std::getline(maps, line))
    if (line.size() > path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) {
      std::istringstream in(line);
      std::string range;
      in >> range >> perms;
    }
  // Readable, not writable, not executable, and private rather than shared.
  EXPECT_EQ(perms, "r--p");
}

// A loaded file that shrinks serves no frame (its pages past the new end
// would fault) and raises no signal; the caller's vertices stay.
TEST_F(VertexCacheFileTest, AShrunkFileServesNoFrames) {
  for (const char* name : {"cut.pc2", "cut.mdd"}) {
    // The fifth character tells "cut.pc2" from "cut.mdd". Both files hold 4 frames of 1000
    // vertices, about 48,000 bytes.
    const std::string path =
        WriteFile(dir, name, name[4] == 'p' ? Pc2Bytes({1, 1000, 0, 4}) : MddBytes({0, 1, 2, 3}, 1000));
    VertexCache v;
    ASSERT_EQ(v.Load(path.c_str()), 1) << name;
    // Shows that the last frame was served before the cut, so the later refusal comes from the
    // shrinking.
    EXPECT_EQ(Frame(v, 3, 1)[0], 3.0f) << name;
    // 100 bytes leave either header whole, so only the file's size gives the cut away.
    ASSERT_EQ(truncate(path.c_str(), 100), 0);
    // All 3000 floats keep their -99: a frame is served whole or not at all.
    EXPECT_EQ(Frame(v, 3, 1000), std::vector<float>(3000, -99.0f)) << name;
  }
}

// ---------------------------------------------------------------- frames

TEST_F(VertexCacheFileTest, FrameRequestsClampMapTurnAndScale) {
  // Both files hold 3 vertices in frames 10 to 13, the ".mdd" because 10 over a step of 1 is 10,
  // so one table of expected values serves both byte orders.
  const std::string pc2 = WriteFile(dir, "f.pc2", Pc2Bytes({1, 3, 10, 4}));
  const std::string mdd = WriteFile(dir, "f.mdd", MddBytes({10, 11, 12, 13}, 3));
  // Output i takes vertex map[i]. At frame 11, the second stored frame, entry 2 gives (1, 2, 1 + 2
  // / 8) = (1, 2, 1.25).
  const int32_t map[] = {2, -1, 0, 3, 1 << 30};
  // The axis rows read vertex 2 of frame 12, (2, 2, 2.25). Turning gives (2, -2.25, 2), and the
  // scale of 2 on z then gives (2, -2.25, 4); scaling first would give (2, -4.5, 2).
  struct Case {
    const char* what;
    int frame, count;
    const int32_t* map;
    std::vector<double> scale;
    int axis;
    std::vector<float> want;
  } cases[] = {
      {"first frame", 10, 2, nullptr, {1, 1, 1}, 0, {0, 0, 0, 0, 1, 0.125f}},
      {"before the first", -50, 1, nullptr, {1, 1, 1}, 0, {0, 0, 0}},
      {"last frame", 13, 1, nullptr, {1, 1, 1}, 0, {3, 0, 3}},
      {"after the last", 1 << 30, 1, nullptr, {1, 1, 1}, 0, {3, 0, 3}},
      // -1, a vertex past the cache's 3 and one far past give (0, 0, 0).
      {"map", 11, 5, map, {1, 1, 1}, 0, {1, 2, 1.25f, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"more outputs than vertices", 12, 4, nullptr, {1, 1, 1}, 0, {2, 0, 2, 2, 1, 2.125f, 2, 2, 2.25f, 0, 0, 0}},
      {"axis", 12, 1, map, {1, 1, 1}, 1, {2, -2.25f, 2}},
      {"axis then scale", 12, 1, map, {1, 1, 2}, 1, {2, -2.25f, 4}},
      {"scale alone", 11, 1, map, {2, 3, -1}, 0, {2, 6, -1.25f}},
      {"NaN scale is not one", 11, 1, map, {1, 1, NAN}, 0, {1, 2, NAN}},
  };
  for (const char* path : {pc2.c_str(), mdd.c_str()}) {
    VertexCache v;
    ASSERT_EQ(v.Load(path), 1) << path;
    ASSERT_EQ(v.firstFrame, 10) << path;
    for (const Case& c : cases) {
      const std::vector<float> got = Frame(v, c.frame, c.count, c.map, c.scale, c.axis);
      std::vector<double> gotD(got.size(), -99);
      // The double version must agree with the float one on the same request.
      v.GetFrameDouble(c.frame, "", c.count, gotD.data(), c.map, c.scale.data(), c.axis);
      ASSERT_EQ(got.size(), c.want.size()) << c.what;
      for (size_t i = 0; i < got.size(); ++i) {
        // NaN compares unequal to itself, so EXPECT_EQ could not check these values.
        if (std::isnan(c.want[i])) {
          EXPECT_TRUE(std::isnan(got[i]) && std::isnan(gotD[i])) << c.what << " " << i;
          continue;
        }
        EXPECT_EQ(got[i], c.want[i]) << path << " " << c.what << " " << i;
        EXPECT_EQ(gotD[i], c.want[i]) << path << " " << c.what << " " << i;
      }
    }
  }
}

// The stored vertex (1, 2, 3) with axis mode 1 and the scale (1, 1, 2).
TEST_F(VertexCacheFileTest, YUpVertexTurnsToZUpBeforeTheScale) {
  std::string s("POINTCACHE2", 12);
  // Version 1, one point, start 0, the bits of 1.0f and one sample, all passed as raw 32-bit
  // words.
  for (uint32_t v : {1u, 1u, 0u, 0x3f800000u, 1u}) Put32(&s, v, false);
  for (float f : {1.0f, 2.0f, 3.0f}) PutF(&s, f, false);
  VertexCache v;
  ASSERT_EQ(v.Load(WriteFile(dir, "one.pc2", s).c_str()), 1);
  EXPECT_EQ(Frame(v, 0, 1, nullptr, {1, 1, 1}, 1), (std::vector<float>{1, -3, 2}));
  // The turn gives (1, -3, 2) and the scale doubles the new z. Scaling first would have doubled
  // the stored 3 and given (1, -6, 2).
  EXPECT_EQ(Frame(v, 0, 1, nullptr, {1, 1, 2}, 1), (std::vector<float>{1, -3, 4}));
}

// Blender's exports (tests/blenderexport.py). Its ".mdd" gives the
// vertices Blender evaluated bit for bit, and so does its ".pc2" against the
// floats its exporter wrote; that exporter turns the vertices Y-up in
// single precision, so turned back they match the evaluation to rounding.
TEST_F(VertexCacheFileTest, BlenderExportsLoadBitForBit) {
  const std::string data = QM_VTX_DATA_DIR;
  std::ifstream text(data + "/cube.txt");
  std::vector<std::vector<uint32_t>> evaluated;
  std::string line;
  // The text has a line for each frame, numbered from 3. Checking the number catches a missing or
  // reordered line before its values are used.
  for (int f = 3; std::getline(text, line); ++f) {
    std::istringstream in(line);
    int frame;
    in >> frame;
    ASSERT_EQ(frame, f);
    std::vector<uint32_t> bits;
    std::string hex;
    while (in >> hex) bits.push_back(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
    // 8 vertices of 3 floats, each written as the hexadecimal bits of the float.
    ASSERT_EQ(bits.size(), 24u);
    evaluated.push_back(bits);
  }
  ASSERT_EQ(evaluated.size(), 4u);
  // Compares bits and not values, because 0 and -0 are equal as floats.
  auto bitsOf = [](const std::vector<float>& f) {
    std::vector<uint32_t> b(f.size());
    std::memcpy(b.data(), f.data(), 4 * f.size());
    return b;
  };

  VertexCache mdd;
  ASSERT_EQ(mdd.Load((data + "/cube.mdd").c_str()), 1);
  EXPECT_EQ(mdd.firstFrame, 0);
  ASSERT_EQ(mdd.frameCount, 4);
  ASSERT_EQ(mdd.vertexCount, 8);
  // The ".mdd" counts its frames from 0 and the ".pc2" from 3, so line i of the text is frame i
  // here and frame 3 + i below.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bitsOf(Frame(mdd, i, 8)), evaluated[i]) << "mdd frame " << i;

  std::ifstream raw(data + "/cube.pc2", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  VertexCache pc2;
  ASSERT_EQ(pc2.Load((data + "/cube.pc2").c_str()), 1);
  EXPECT_EQ(pc2.firstFrame, 3);
  ASSERT_EQ(pc2.frameCount, 4);
  ASSERT_EQ(pc2.vertexCount, 8);
  // Makes sure that the copies below stay inside the file: a 32-byte header and 4 frames of 96
  // bytes.
  ASSERT_EQ(bytes.size(), 32u + 4 * 8 * 12);
  for (int i = 0; i < 4; ++i) {
    std::vector<uint32_t> stored(24);
    std::memcpy(stored.data(), bytes.data() + 32 + 96 * i, 96);  // little-endian, as this machine
    EXPECT_EQ(bitsOf(Frame(pc2, 3 + i, 8)), stored) << "pc2 frame " << i;
    const std::vector<float> turned = Frame(pc2, 3 + i, 8, nullptr, {1, 1, 1}, 1);
    std::vector<float> want(24);
    std::memcpy(want.data(), evaluated[i].data(), 96);
    // The tolerance grows with the coordinate and keeps a floor near zero: a coordinate of 1 may
    // be off by 2e-6.
    for (int k = 0; k < 24; ++k) EXPECT_NEAR(turned[k], want[k], 1e-6 * (1 + std::fabs(want[k]))) << i << " " << k;
  }
}

// ---------------------------------------------------------------- ".mcx"

class McxTest : public VertexCacheFileTest {
protected:
  // The base class must run first, since the log's path lies in the folder it makes. The program's
  // log is then replaced by this one until TearDown puts the old one back.
  void SetUp() override {
    VertexCacheFileTest::SetUp();
    logPath = dir + "/log.txt";
    ErrorLog::InitAt(&log, logPath.c_str(), false);
    saved = TheErrorLog;
    TheErrorLog = &log;
  }
  void TearDown() override { TheErrorLog = saved; }
  std::string Make(const std::string& name, const std::string& args) {
    const std::string path = dir + "/" + name;
    const std::string command = std::string("python3 ") + QM_MCX_GEN + " '" + path + "' " + args;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
    // return.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }
  // The error log's lines since the last call, without their time stamps.
  std::vector<std::string> Logged() {
    // Lines may still be waiting in memory, so the log is flushed before its file is read.
    ErrorLog::Flush(&log);
    std::ifstream in(logPath);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      const size_t at = line.find(">>> ");
      if (at != std::string::npos) lines.push_back(line.substr(at + 4));
    }
    // The whole file is read again on each call and the lines already handed out are skipped. The
    // min keeps the start within the list if there are fewer lines than before.
    std::vector<std::string> fresh(lines.begin() + static_cast<long>(std::min(seen, lines.size())), lines.end());
    seen = lines.size();
    return fresh;
  }
  ErrorLog log;
  ErrorLog* saved = nullptr;
  std::string logPath;
  size_t seen = 0;
};

// The first frame is the first time divided by the first step, in whole numbers: 250 / 250 = 1.
// The lowest 32-bit time with a step of 1 must come through unchanged; it is written as
// -2147483647 - 1 because 2147483648 does not fit an int.
TEST_F(McxTest, FirstFramesAndValuesOfGoodFiles) {
  struct Case {
    const char* args;
    int first, frames;
  } cases[] = {
      {"--times 250,500,750", 1, 3},
      {"--times 0,250,500", 0, 3},
      {"--times 100,250", 0, 2},  // 100 / 150 truncates
      {"--times 300,300", 0, 2},  // equal first times
      {"--times=-2147483648,-2147483647", -2147483647 - 1, 2},
      {"--times 250,500 --name abcdefg", 1, 2},   // a 7-character name fills 8 bytes
      {"--times 250,500 --name abcdefgh", 1, 2},  // 8 characters fill 16
  };
  int n = 0;
  for (const Case& c : cases) {
    VertexCache v;
    ASSERT_EQ(v.Load(Make("g" + std::to_string(n++) + ".mcx", c.args).c_str()), 1) << c.args;
    EXPECT_EQ(v.firstFrame, c.first) << c.args;
    EXPECT_EQ(v.frameCount, c.frames) << c.args;
    EXPECT_EQ(v.vertexCount, 2) << c.args;
    EXPECT_EQ(v.bigEndian, 1);
    // Asks for the second stored frame, whose vertices are (1, 0, 1) and (1, 1, 1.125). This also
    // shows that the frames are counted from first.
    EXPECT_EQ(Frame(v, c.first + 1, 2), (std::vector<float>{1, 0, 1, 1, 1, 1.125f})) << c.args;
  }
  // A good file must leave no line in the log.
  EXPECT_EQ(Logged(), std::vector<std::string>{});
}

TEST_F(McxTest, RefusedFilesSayWhyInTheErrorLog) {
  struct Case {
    const char* args;
    const char* why;  // "" logs nothing
  } cases[] = {
      {"--short", "inexact amount of vertex data"},
      {"--version 0.2", "bad version string"},
      {"--head FOR4", "didn't start with FOR8 tag"},
      {"--no-size", "no mesh vertex count present"},
      {"--size-chunk 8", "no mesh vertex count present"},
      {"--verts 0", "no mesh vertex count present"},
      {"--cut 4", "truncated file"},   // the last group runs past the data
      {"--cut 200", "truncated file"},
      {"--times 250", ""},             // one frame: not loaded, nothing said
  };
  int n = 0;
  for (const Case& c : cases) {
    VertexCache v;
    EXPECT_EQ(v.Load(Make("r" + std::to_string(n++) + ".mcx", c.args).c_str()), 0) << c.args;
    EXPECT_EQ(v.base, nullptr) << c.args;
    const std::vector<std::string> want = *c.why ? std::vector<std::string>{c.why} : std::vector<std::string>{};
    // Logged returns only the lines added since the row before, so each file must give exactly its
    // own reason, once.
    EXPECT_EQ(Logged(), want) << c.args;
  }
}

// Hand-cut headers: a version string without its zero, a header group
// stating more bytes than there are.
TEST_F(McxTest, HeadersRunningPastTheDataAreTruncated) {
  // Writes the size h big-endian, after an 8-byte tag. The 12 tag bytes, 8 zeros and 8 version
  // characters that follow make 28 bytes, so h = 28 is the exact size and the file has 44 bytes.
  auto header = [](uint64_t h, const std::string& version) {
    std::string s("FOR8\0\0\0\0", 8);
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>(h >> (56 - 8 * i)));
    s.append("CACHVRSN\0\0\0\0", 12);
    s.append(8, '\0');
    return s + version;
  };
  // 100 and 2^62 state more than the 28 bytes present, while the middle case has the right size
  // but no zero to end its version. The s suffix keeps the zeros inside the literal, which would
  // otherwise end at the first one.
  const std::string cases[] = {header(100, "0.1\0\0\0\0\0"s), header(28, "0.1xxxxx"), header(1ull << 62, "0.1\0\0\0\0\0"s)};
  int n = 0;
  for (const std::string& bytes : cases) {
    VertexCache v;
    EXPECT_EQ(v.Load(WriteFile(dir, "h" + std::to_string(n++) + ".mcx", bytes).c_str()), 0) << n;
    EXPECT_EQ(Logged(), std::vector<std::string>{"truncated file"}) << n;
  }
}

// ---------------------------------------------------------------- the list

class VertexCacheListTest : public MeshTest {
protected:
  void SetUp() override {
    MeshTest::SetUp();
    dir = MakeTempDir("vtxlist");
  }
  void TearDown() override {
    PruneVertexCaches(&list, nullptr);
    MeshTest::TearDown();
  }
  VertexCacheList list;
  std::string dir;
};

// Meshes name a cache by its path, and the list holds one record for each path. Two meshes name
// the good file and none names the bad one, so a pruning treats them differently.
TEST_F(VertexCacheListTest, MeshesShareRecordsUntilNoMeshNamesThem) {
  const std::string a = WriteFile(dir, "a.pc2", Pc2Bytes({})), bad = WriteFile(dir, "bad.pc2", "not a cache");
  const int m0 = MeshWith({{0, 0, 0}}), m1 = MeshWith({{0, 0, 0}});
  scene.SetString(a.c_str(), A_MESH, m0, MeshF::VertexCache);
  scene.SetString(a.c_str(), A_MESH, m1, MeshF::VertexCache);
  VertexCache* first = FindVertexCache(&list, &scene, a.c_str());
  ASSERT_NE(first, nullptr);
  // The second lookup must return the same record and not map the file again.
  EXPECT_EQ(FindVertexCache(&list, &scene, a.c_str()), first);
  EXPECT_EQ(FindVertexCache(&list, &scene, ""), nullptr);
  EXPECT_EQ(list.caches.Count(), 1);
  // A failed name is kept, not tried again, and goes at the next pruning.
  EXPECT_EQ(FindVertexCache(&list, &scene, bad.c_str()), nullptr);
  // The file is now valid, yet the next lookup still fails, because the record of the failure
  // answers for it.
  WriteFile(dir, "bad.pc2", Pc2Bytes({}));
  EXPECT_EQ(FindVertexCache(&list, &scene, bad.c_str()), nullptr);
  EXPECT_EQ(list.caches.Count(), 2);
  PruneVertexCaches(&list, &scene);
  EXPECT_EQ(list.caches.Count(), 1);
  EXPECT_NE(FindVertexCache(&list, &scene, bad.c_str()), nullptr);  // loads afresh
  // The second mesh still names the file, so its record must survive at the same address. The
  // reloaded one, which no mesh names, goes.
  scene.SetString("", A_MESH, m0, MeshF::VertexCache);
  PruneVertexCaches(&list, &scene);
  ASSERT_EQ(list.caches.Count(), 1);
  EXPECT_EQ(list.caches[0], first);
  scene.SetString("", A_MESH, m1, MeshF::VertexCache);
  PruneVertexCaches(&list, &scene);
  EXPECT_EQ(list.caches.Count(), 0);
}

// The drawing cache of a mesh reads its frames through the installed list;
// a record pruned between the lookup and the read is not read.
TEST_F(VertexCacheListTest, DrawingCachesReadThroughTheProgramList) {
  // Sets the hook through which GMCache reaches the program's list. It is global, so the last line
  // resets it for the tests that follow.
  InstallVertexCaches();
  // Two vertices in frames 5, 6 and 7. The mesh's own vertices are all (7, 7, 7), so a cached
  // position cannot be mistaken for them.
  const std::string a = WriteFile(dir, "d.pc2", Pc2Bytes({1, 2, 5, 3}));
  const int m = MeshWith({{7, 7, 7}, {7, 7, 7}});
  scene.SetString(a.c_str(), A_MESH, m, MeshF::VertexCache);
  scene.SetInt(0, A_MESH, m, MeshF::VertexCacheAxis);
  scene.SetInt(5, A_MESH, m, MeshF::VertexCacheOffset);
  // Scene frame 1 plus the offset 5 is cache frame 6, the second stored, where vertex 1 is (1, 1,
  // 1.125). Without the offset the request would clamp to frame 5 and give (0, 1, 0.125).
  GMCache cache(&scene, m, 1);  // cache frame 6
  cache.UpdateVertices(0);
  double p[3];
  cache.GetVertex(1, p);
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{1, 1, 1.125}));

  VertexCache* c = FindVertexCache(TheVertexCaches(), &scene, a.c_str());
  ASSERT_NE(c, nullptr);
  float out[3] = {-1, -1, -1};
  // Frame 7 is the third stored, so vertex 0 is (2, 0, 2).
  EXPECT_TRUE(ReadVertexCacheFrame(TheVertexCaches(), c, 7, "", 1, out, nullptr, nullptr, kOne, 0));
  EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{2, 0, 2}));
  scene.SetString("", A_MESH, m, MeshF::VertexCache);
  PruneVertexCaches(TheVertexCaches(), &scene);
  out[0] = -1;
  // After the pruning c may serve only as a key to look up in the list. The read must return false
  // and leave the output as it was.
  EXPECT_FALSE(ReadVertexCacheFrame(TheVertexCaches(), c, 7, "", 1, out, nullptr, nullptr, kOne, 0));
  EXPECT_EQ(out[0], -1);
  InstallVertexCacheReaderHook(VertexCacheReaderHook{});
}

}  // namespace
