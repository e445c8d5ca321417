// The movie writer: its time base and pixel aspect rules, what it refuses,
// and movies read back by ffprobe (and by our own fetcher).
#include "image/avwriter.h"

#include <dirent.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <thread>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "image/abfetch.h"
#include "image/avlayer/avlasset.h"
#include "image/avlayer/avludta.h"
#include "image/bvfetch.h"
#include "image/tests/movieboxes.h"
#include "image/tests/movietool.h"
#include "image/tests/userdatafixture.h"
#include "testing/threadless.h"

namespace {

using namespace movieboxes;
using movietool::Probe;

using movietool::Within;

// A frame of w x h pixels, A, R, G, B bytes (or 16-bit big-endian samples),
// that moves with n; alpha ramps from left to right.
uint8_t* MakeFrame(int w, int h, int n, bool wide) {
  int bpp = wide ? 8 : 4;
  auto* p = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * bpp));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int v[4] = {255 * x / (w - 1), (x * 4 + n * 8) & 255, (y * 5) & 255, 128};
      uint8_t* q = p + (static_cast<size_t>(y) * w + x) * bpp;
      for (int c = 0; c < 4; ++c) {
        if (wide) {
          q[2 * c] = static_cast<uint8_t>(v[c]), q[2 * c + 1] = static_cast<uint8_t>(v[c]);
        } else {
          q[c] = static_cast<uint8_t>(v[c]);
        }
      }
    }
  return p;
}

struct Movie {
  std::string path;
  int width = 64, height = 48, frames = 10;
  std::string codec = "h264";
  int colour = -1;
  double aspect = 1.0, rate = 25, quality = 75, kbit = 2000;
  int channels = 3, bits = 8;
};

// Writes the movie; 1 when Begin, every frame and Finish succeeded.
int Write(const Movie& m) {
  AVMovieWriter w;
  if (!w.Begin(m.path.c_str(), m.width, m.height, m.codec.c_str(), m.colour, m.aspect, m.rate,
               m.quality, m.kbit))
    return 0;
  w.AddMetadata("shot", "A7");
  w.AddMetadata("com.apple.quicktime.description", "harbour at dusk");
  if (!w.SetPixelFormat(m.channels, m.bits, m.width * (m.bits == 16 ? 8 : 4))) return 0;
  for (int n = 0; n < m.frames; ++n)
    if (!w.AppendFrame(MakeFrame(m.width, m.height, n, m.bits == 16))) return 0;
  return w.Finish();
}

// ---- rules ---------------------------------------------------------------------

TEST(MovieWriterRules, TimeBases) {
  struct Case {
    double rate;
    int32_t timescale, duration;
  } cases[] = {{25, 600, 24}, {29.97, 30000, 1001}, {23.976, 24000, 1001}, {12.5, 1250, 100},
               {48, 600, 13}, {59.94, 60000, 1001}, {24, 600, 25},         {7.123, 7123, 1000}};
  for (const Case& c : cases) {
    int32_t ts = 0, d = 0;
    AVMovieWriter::TimeBaseOf(c.rate, &ts, &d);
    EXPECT_EQ(ts, c.timescale) << c.rate;
    EXPECT_EQ(d, c.duration) << c.rate;
  }
}

TEST(MovieWriterRules, PixelAspectRatios) {
  struct Case {
    double aspect;
    int width, height, h, v;
  } cases[] = {{1.5, 64, 48, 3, 2},        {0.9, 64, 48, 9, 10},     {1.0015, 64, 48, 1, 1},
               {1.0926, 720, 576, 59, 54}, {1.0926, 720, 480, 1, 1}, {2.0, 64, 48, 2, 1}};
  for (const Case& c : cases) {
    int h = 0, v = 0;
    AVMovieWriter::PixelAspectOf(c.aspect, c.width, c.height, &h, &v);
    if (c.aspect == 1.0926 && c.width == 720 && c.height == 480) {
      // Not the PAL special case: the plain search finds the nearest ratio.
      EXPECT_NEAR(double(h) / v, 1.0926, 0.001);
      continue;
    }
    EXPECT_EQ(h, c.h) << c.aspect;
    EXPECT_EQ(v, c.v) << c.aspect;
  }
}

// ---- refusals --------------------------------------------------------------------

TEST(MovieWriter, RefusesBeforeTouchingAnExistingFile) {
  std::string folder = TestFolder();
  struct Case {
    const char* name;
    int width, height;
    const char* codec;
    double rate;
  } cases[] = {
      {"small.mov", 3, 48, "h264", 25},        {"flat.mov", 64, 3, "h264", 25},
      {"still.mov", 64, 48, "h264", 0},        {"back.mov", 64, 48, "h264", -25},
      {"nan.mov", 64, 48, "h264", NAN},        {"inf.mov", 64, 48, "h264", INFINITY},
      {"prores.mp4", 64, 48, "prores422", 25}, {"raw.mp4", 64, 48, "none", 25},
      {"empty.mp4", 64, 48, "", 25},
  };
  for (const Case& c : cases) {
    std::string path = folder + "/" + c.name;
    WriteTextFile(path, "an earlier movie");
    AVMovieWriter w;
    EXPECT_EQ(w.Begin(path.c_str(), c.width, c.height, c.codec, -1, 1.0, c.rate, 75, 1000), 0)
        << c.name;
    EXPECT_FALSE(w.Error().empty()) << c.name;
    EXPECT_EQ(ReadTextFile(path), "an earlier movie") << c.name;
  }
  // Only the earlier files remain: no temporary file was left behind.
  EXPECT_EQ(FolderNames(folder).size(), std::size(cases));
  // The extension is compared without case.
  AVMovieWriter upper;
  EXPECT_EQ(upper.Begin((folder + "/ok.MOV").c_str(), 64, 48, "prores422", -1, 1.0, 25, 75, 0), 1);
}

TEST(MovieWriter, FinishWithoutFramesWritesNothing) {
  std::string path = TestFolder() + "/nothing.mov";
  WriteTextFile(path, "kept");
  AVMovieWriter w;
  ASSERT_EQ(w.Begin(path.c_str(), 64, 48, "h264", -1, 1.0, 25, 75, 1000), 1);
  EXPECT_EQ(w.Finish(), 1);
  EXPECT_EQ(ReadTextFile(path), "kept");
  EXPECT_EQ(FolderNames(TestFolder()).size(), 1u);
}

// With no thread to feed the encoder (an address-space limit) the movie is
// refused as a failed write: the first frame is answered 0, Finish too, and
// the file that was there is kept with no temporary beside it. Before, the
// queue's start ended the program.
TEST(MovieWriter, NoThreadToWriteIsAFailedWriteThatKeepsTheOldFile) {
  const std::string folder = TestFolder(), path = folder + "/kept.mov";
  WriteTextFile(path, "kept");
  EXPECT_EQ(RunWithoutThreads([&] {
              AVMovieWriter w;
              if (!w.Begin(path.c_str(), 64, 48, "jpeg", -1, 1.0, 25, 75, 1000) ||
                  !w.SetPixelFormat(3, 8, 64 * 4))
                return false;
              const int appended = w.AppendFrame(MakeFrame(64, 48, 0, false));
              const int finished = w.Finish();
              return appended == 0 && finished == 0 && !w.Error().empty();
            }),
            "refused and said");
  EXPECT_EQ(ReadTextFile(path), "kept");
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"kept.mov"});
}

TEST(MovieWriter, PixelFormatIsFixedOnce) {
  AVMovieWriter w;
  ASSERT_EQ(w.Begin((TestFolder() + "/p.mov").c_str(), 64, 48, "h264", -1, 1.0, 25, 75, 1000), 1);
  EXPECT_EQ(w.SetPixelFormat(2, 8, 256), 0);
  EXPECT_EQ(w.SetPixelFormat(3, 12, 256), 0);
  EXPECT_EQ(w.SetPixelFormat(4, 8, 256), 1);
  EXPECT_EQ(w.SetPixelFormat(3, 16, 512), 1);  // changes nothing
}

// ---- movies read back ---------------------------------------------------------------

struct ProbeCase {
  const char* file;
  const char* codec;  // the name given to the writer
  int colour;
  double rate, aspect;
  int channels, bits;
  const char* codecName;  // what ffprobe reports
  const char* profile;    // "" when not checked
  const char* timeBase;
  const char* sar;
  const char* primaries;  // "" when not checked
  const char* transfer;
  const char* matrix;
};

TEST(MovieWriter, MoviesReadBackByFfprobe) {
  QM_NEED_FFMPEG();
  const ProbeCase cases[] = {
      {"h264.mp4", "h264", 0, 25, 1.0, 3, 8, "h264", "High", "1/600", "1:1", "bt709", "bt709",
       "bt709"},
      {"hevc.mov", "hevc", 2, 29.97, 1.0, 3, 8, "hevc", "", "1/30000", "1:1", "bt2020", "smpte2084",
       "bt2020nc"},
      {"hevcalpha.mp4", "hevcalpha", -1, 23.976, 1.0, 4, 8, "hevc", "", "1/24000", "1:1", "", "",
       ""},
      {"prores422.mov", "prores422", 5, 25, 1.5, 3, 16, "prores", "Standard", "1/600", "3:2",
       "bt470bg", "bt709", "bt470bg"},
      {"proreshq.mov", "prores422hq", 4, 12.5, 0.9, 3, 8, "prores", "HQ", "1/1250", "9:10",
       "smpte170m", "bt709", "smpte170m"},
      {"prores4444.mov", "prores4444", 3, 24, 1.0, 4, 16, "prores", "4444", "1/600", "1:1",
       "bt2020", "arib-std-b67", "bt2020nc"},
      {"prores4444xq.mov", "prores4444xq", 1, 24, 1.0, 3, 16, "prores", "XQ", "1/600", "1:1",
       "bt2020", "bt709", "bt2020nc"},
      {"proxy.mov", "prores422proxy", -1, 24, 1.0, 3, 8, "prores", "Proxy", "1/600", "1:1", "", "",
       ""},
      {"lt.mov", "prores422lt", -1, 24, 1.0, 3, 8, "prores", "LT", "1/600", "1:1", "", "", ""},
      {"jpeg.mov", "jpeg", -1, 25, 1.0, 3, 8, "mjpeg", "", "1/600", "1:1", "", "", ""},
      {"upper.mp4", "H264", -1, 25, 1.0, 3, 8, "mjpeg", "", "1/600", "1:1", "", "",
       ""},  // names are exact
      {"raw.mov", "none", -1, 25, 1.0, 3, 8, "rawvideo", "", "1/600", "1:1", "", "", ""},
      {"empty.mov", "", -1, 25, 1.0, 3, 8, "rawvideo", "", "1/600", "1:1", "", "", ""},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.file);
    Movie m;
    m.path = TestFolder() + "/" + c.file;
    m.codec = c.codec;
    m.colour = c.colour;
    m.rate = c.rate;
    m.aspect = c.aspect;
    m.channels = c.channels;
    m.bits = c.bits;
    ASSERT_TRUE(Within(60, [&] { ASSERT_EQ(Write(m), 1); }));
    std::map<std::string, std::string> probed = movietool::ProbeAll(  // one run of ffprobe a movie
        m.path, "codec_name,profile,time_base,sample_aspect_ratio,nb_read_frames,width,color_primaries,"
                "color_transfer,color_space",
        "shot,com.apple.quicktime.description");
    EXPECT_EQ(probed["codec_name"], c.codecName);
    if (*c.profile) {
      EXPECT_EQ(probed["profile"], c.profile);
    }
    EXPECT_EQ(probed["time_base"], c.timeBase);
    EXPECT_EQ(probed["sample_aspect_ratio"], c.sar);
    EXPECT_EQ(probed["nb_read_frames"], "10");
    EXPECT_EQ(probed["width"], "64");
    if (*c.primaries) {
      EXPECT_EQ(probed["color_primaries"], c.primaries);
      EXPECT_EQ(probed["color_transfer"], c.transfer);
      EXPECT_EQ(probed["color_space"], c.matrix);
    }
    EXPECT_EQ(probed["TAG:com.apple.quicktime.description"], "harbour at dusk");
  }
}

bool HasItem(const std::vector<AvlMetadataItem>& items, const std::string& key, const std::string& value) {
  for (const AvlMetadataItem& m : items)
    if (m.key == key && m.value == value) return true;
  return false;
}

const std::vector<AvlMetadataItem>& VideoTrackItems(const AvlAsset& asset) {
  static const std::vector<AvlMetadataItem> kNone;
  const auto tracks = asset.TracksWithKind(AvlMediaKind::kVisual);
  return tracks.empty() ? kNone : tracks[0]->Metadata();
}

// A movie of three frames with these metadata items.
int WriteWithMetadata(const std::string& path, const std::vector<std::pair<std::string, std::string>>& items) {
  AVMovieWriter w;
  if (!w.Begin(path.c_str(), 64, 48, "jpeg", -1, 1.0, 25, 75, 2000)) return 0;
  for (const auto& [key, value] : items) w.AddMetadata(key.c_str(), value.c_str());
  if (!w.SetPixelFormat(3, 8, 64 * 4)) return 0;
  for (int n = 0; n < 3; ++n)
    if (!w.AppendFrame(MakeFrame(64, 48, n, false))) return 0;
  return w.Finish();
}

// Keys beginning with "com.apple." go into the QuickTime metadata keys, all
// others into the user data under their four-character code ("@" standing
// for the copyright sign); a key that is no such code has no place in the
// user data (nor has a text too long for its length field) and stays among
// the metadata keys rather than be lost. ffprobe
// lists the boxes it reads at trace level, shows the metadata keys by name,
// and shows user data it has no name for only when asked to export all.
TEST(MovieWriter, MetadataKeysGoIntoTheirKeySpaces) {
  QM_NEED_FFMPEG();
  const std::string kLongText(70000, 'x');
  const std::vector<std::pair<std::string, std::string>> items = {
      {"shot", "A7"},
      {"@nam", "Harbour \xC3\xA0 l'aube"},
      {"com.apple.quicktime.description", "harbour at dusk"},
      {"shootDate", "2026-11-02"},
      {"@cmt", kLongText},
  };
  struct Case {
    const char* tag;       // as ffprobe names it
    const char* value;
    bool named;            // shown without export_all: a metadata key, or user data ffprobe names
    const char* userData;  // the user-data box ffprobe's trace names, or ""
  };
  const Case cases[] = {
      {"shot", "A7", false, "type:'shot' parent:'udta'"},
      {"title", "Harbour \xC3\xA0 l'aube", true, "type:'[169]nam' parent:'udta'"},
      {"com.apple.quicktime.description", "harbour at dusk", true, ""},
      {"shootDate", "2026-11-02", true, ""},
      {"@cmt", kLongText.c_str(), true, ""},  // past the 16-bit length of user-data text
  };
  for (const char* file : {"keys.mov", "keys.mp4"}) {
    SCOPED_TRACE(file);
    const std::string path = TestFolder() + "/" + file;
    ASSERT_TRUE(Within(60, [&] { ASSERT_EQ(WriteWithMetadata(path, items), 1); }));
    const std::string tags = "shot,title,com.apple.quicktime.description,shootDate,@cmt";
    const std::string shown = movietool::Capture(movietool::Ffprobe() + " -v error -show_entries format_tags=" +
                                                 tags + " -of default=noprint_wrappers=1 '" + path + "'");
    const std::string all = movietool::Capture(movietool::Ffprobe() + " -v error -export_all 1 -show_entries format_tags=" +
                                               tags + " -of default=noprint_wrappers=1 '" + path + "'");
    const std::string trace =
        movietool::Capture("(" + movietool::Ffprobe() + " -v trace '" + path + "' 2>&1)");
    EXPECT_NE(trace.find("type:'keys' parent:'meta'"), std::string::npos) << trace;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.tag);
      const std::string line = std::string("TAG:") + c.tag + "=" + c.value + "\n";
      EXPECT_EQ(shown.find(line) != std::string::npos, c.named) << shown;
      EXPECT_NE(all.find(line), std::string::npos) << all;
      if (*c.userData) {
        EXPECT_NE(trace.find(c.userData), std::string::npos) << trace;
      }
    }
    // The program's own reader finds every item again: the user data in the
    // video track, where the writer's one input put it, under the key it
    // was written with.
    std::unique_ptr<AvlAsset> asset = AvlAsset::Open(path.c_str());
    ASSERT_TRUE(asset);
    for (const Case& c : cases) {
      EXPECT_TRUE(HasItem(asset->Metadata(), c.tag, c.value) || HasItem(VideoTrackItems(*asset), c.tag, c.value))
          << c.tag;
    }
    EXPECT_TRUE(HasItem(VideoTrackItems(*asset), "shot", "A7"));
    EXPECT_TRUE(HasItem(VideoTrackItems(*asset), "@nam", "Harbour \xC3\xA0 l'aube"));
    // The samples stay where the index says: every frame decodes.
    EXPECT_EQ(movietool::DecodeFrames(path, "rgb24").size(), 3u * 64 * 48 * 3);
  }
}

// A four-character key either reads back from the user data exactly as it
// was written, or is said in the log and written among the metadata keys,
// which hold any text: none is read back as a box (nor leaves a stray item
// of a box's bytes), changed, or lost. A key given twice keeps its last value.
TEST(MovieWriter, UserDataKeysReadBackAsWrittenOrAreSaidAndKept) {
  QM_NEED_FFMPEG();
  struct Case {
    const char* key;
    const char* value;
    const char* moved;  // the reason logged when it goes among the metadata keys, or ""
  };
  const Case cases[] = {
      {"udta", "in udta", "it names a box of the movie file"},
      {"moov", "in moov", "it names a box of the movie file"},
      {"free", "in free", "it names a box of the movie file"},
      {"meta", "in meta", "it names a box of the movie file"},
      {"trak", "in trak", "it names a box of the movie file"},
      {"ke=y", "equals", ""},
      {"a b ", "spaces", ""},
      {"\xC2\xA9\xC3\xA9", "accent", "it would read back as \"[194][169][195][169]\""},
      {"\xC2\xA9nam", "title", "it would read back as \"@nam\""},
      {"@day", "2026-11-02", ""},
      {"take", "2", ""},
  };
  std::vector<std::pair<std::string, std::string>> items = {{"take", "1"}};
  for (const Case& c : cases) items.push_back({c.key, c.value});
  for (const char* file : {"keys.mov", "keys.mp4"}) {
    SCOPED_TRACE(file);
    const std::string path = TestFolder() + "/" + file;
    const std::string logPath = path + ".log";
    ErrorLog log;
    ErrorLog::InitAt(&log, logPath.c_str(), false);
    ErrorLog* saved = TheErrorLog;
    TheErrorLog = &log;
    int written = 0;
    EXPECT_TRUE(Within(60, [&] { written = WriteWithMetadata(path, items); }));
    ErrorLog::Flush(&log);
    TheErrorLog = saved;
    ASSERT_EQ(written, 1);
    const std::string logged = ReadTextFile(logPath);
    std::unique_ptr<AvlAsset> asset = AvlAsset::Open(path.c_str());
    ASSERT_TRUE(asset);
    const std::vector<AvlMetadataItem>& track = VideoTrackItems(*asset);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      int times = 0;
      for (const auto* list : {&asset->Metadata(), &track})
        for (const AvlMetadataItem& m : *list) times += m.key == c.key;
      EXPECT_EQ(times, 1);
      const bool moved = *c.moved != 0;
      EXPECT_EQ(HasItem(track, c.key, c.value), !moved);
      EXPECT_EQ(HasItem(asset->Metadata(), c.key, c.value), moved);
      const std::string line = std::string("the key \"") + c.key +
                               "\" is written among the metadata keys, not as user data: " + c.moved;
      EXPECT_EQ(logged.find(line) != std::string::npos, moved) << logged;
    }
    // Nothing else came out of the user data, and the whole movie decodes.
    for (const AvlMetadataItem& m : track) {
      if (m.space != AvlKeySpace::kQuickTimeUserData) continue;
      bool written = false;
      for (const Case& c : cases) written |= m.key == c.key;
      EXPECT_TRUE(written) << "stray " << m.key;
    }
    EXPECT_EQ(movietool::DecodeFrames(path, "rgb24").size(), 3u * 64 * 48 * 3);
  }
}

// Each of many user-data items is read once, with no scan of the others
// and no read of its own: 160,000 items of a few bytes (1.44 MB) all reach
// the video track. (The
// image_movies benchmark's OpenMovie shows the open's time beside a movie
// without them.)
TEST(MovieWriter, ManyUserDataItemsAreEachReadOnce) {
  QM_NEED_FFMPEG();
  const std::string path = movietool::Movie("many.mov", "-f lavfi -i testsrc=size=64x48:d=0.2 -c:v mjpeg");
  ASSERT_FALSE(path.empty());
  constexpr size_t kItems = 160000;
  const std::vector<AvlMetadataItem> items = userdatafixture::ManyItems(kItems);
  std::string error;
  ASSERT_TRUE(AvlAddUserData(path, items, &error)) << error;
  AvlFileUserData read;
  size_t seen = 0;
  ASSERT_TRUE(AvlReadUserData(path, &read, &seen));
  EXPECT_EQ(seen, kItems + read.movie.size());  // the muxer's own items are the movie's
  // The user data is read in one piece and its items walked in memory: one
  // read of the box's bytes (there were one per item), a few of the others.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t body = 0, end = 0;
  for (size_t at = bytes.find("udta", 4); at != std::string::npos && !end;
       at = bytes.find("udta", at + 1)) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at - 4;
    const size_t size = size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
    if (size > 8 * kItems) body = at + 4, end = at - 4 + size;
  }
  ASSERT_GT(end, body);
  size_t reads = 0, readsOfUserData = 0;
  const AvlReadAt readAt = [&](uint64_t at, void* to, size_t n) -> int64_t {
    ++reads;
    if (at < end && at + n > body) ++readsOfUserData;
    if (at >= bytes.size()) return 0;
    n = std::min<size_t>(n, bytes.size() - at);
    std::memcpy(to, bytes.data() + at, n);
    return static_cast<int64_t>(n);
  };
  AvlFileUserData inMemory;
  size_t seenInMemory = 0;
  ASSERT_TRUE(AvlReadUserData(readAt, bytes.size(), &inMemory, &seenInMemory));
  EXPECT_EQ(readsOfUserData, 1u);
  EXPECT_LT(reads, 100u);
  EXPECT_EQ(seenInMemory, seen);
  ASSERT_EQ(inMemory.tracks.size(), read.tracks.size());
  for (size_t t = 0; t < read.tracks.size(); ++t)
    EXPECT_EQ(inMemory.tracks[t].second.size(), read.tracks[t].second.size());
  std::unique_ptr<AvlAsset> asset;
  ASSERT_TRUE(Within(60, [&] { asset = AvlAsset::Open(path.c_str()); }));
  ASSERT_TRUE(asset);
  size_t found = 0;
  for (const AvlMetadataItem& m : VideoTrackItems(*asset)) found += m.space == AvlKeySpace::kQuickTimeUserData;
  EXPECT_EQ(found, kItems);
  EXPECT_TRUE(HasItem(VideoTrackItems(*asset), items.back().key, "v"));
}

// A metadata box of more keys than the demuxer is given is read without
// it; every key keeps its value, the last when it is given twice, and
// ffprobe reads the same keys (its dictionary scans them all at each one).
TEST(MovieWriter, ManyMetadataKeysAreEachReadOnce) {
  QM_NEED_FFMPEG();
  struct Case {
    const char* name;
    size_t keys;
    bool demuxed;  // left to the demuxer
  };
  for (const Case& c : {Case{"few", kAvlMaxDemuxedKeys - 8, true}, Case{"many", 4 * kAvlMaxDemuxedKeys, false}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> items = {{"take.0", "first"}};
    for (size_t i = 0; i < c.keys; ++i) items.push_back({"take." + std::to_string(i), "value " + std::to_string(i)});
    const std::string path = TestFolder() + "/" + c.name + ".mov";
    ASSERT_TRUE(Within(60, [&] { ASSERT_EQ(WriteWithMetadata(path, items), 1); }));
    AvlFileUserData read;
    ASSERT_TRUE(AvlReadUserData(path, &read));
    EXPECT_EQ(read.unread.empty(), c.demuxed);
    std::unique_ptr<AvlAsset> asset = AvlAsset::Open(path.c_str());
    ASSERT_TRUE(asset);
    std::map<std::string, std::string> found;
    size_t taken = 0;
    for (const AvlMetadataItem& m : asset->Metadata())
      if (m.key.compare(0, 5, "take.") == 0) found[m.key] = m.value, ++taken;
    EXPECT_EQ(taken, c.keys);
    EXPECT_EQ(found.size(), c.keys);
    EXPECT_EQ(found["take.0"], "value 0");
    EXPECT_EQ(found["take." + std::to_string(c.keys - 1)], "value " + std::to_string(c.keys - 1));
    const std::string probed = movietool::Capture(movietool::Ffprobe() + " -v error -show_entries format_tags -of default=noprint_wrappers=1 '" + path + "'");
    size_t lines = 0;
    for (size_t at = probed.find("TAG:take."); at != std::string::npos; at = probed.find("TAG:take.", at + 1)) ++lines;
    EXPECT_EQ(lines, c.keys);
    // Our fetcher's demuxers read the same file, frames included.
    BVfetch f;
    f.SetWriteTimingFile(0);
    ASSERT_EQ(f.Open(path.c_str()), 1);
    EXPECT_EQ(f.FrameCount(), 3);
    ABResp* r = nullptr;
    ASSERT_EQ(f.FetchFrame(2, 1, &r), 1);
    delete r;
  }
}

// A FIFO where a movie is expected is no movie: the open answers at once
// instead of waiting for a writer.
TEST(MovieWriter, FifoIsNoMovie) {
  const std::string path = TestFolder() + "/fifo.mov";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  bool opened = true;
  EXPECT_TRUE(Within(10, [&] { opened = AvlAsset::Open(path.c_str()) != nullptr; }));
  EXPECT_FALSE(opened);
}

// Claimed sizes are believed only within their box; an item that names a
// box is no item; a key given twice keeps its last value.
TEST(MovieWriter, UserDataIsReadWithinItsBoxes) {
  const auto box = Box;
  const auto sized = Sized;
  // A version 0 track header of track ID 7.
  const std::string tkhd = box("tkhd", std::string(12, '\0') + std::string("\0\0\0\x07", 4) + std::string(72, '\0'));
  auto movie = [&](const std::string& udta) { return box("ftyp", "qt  ") + box("moov", box("trak", tkhd + udta)); };
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::pair<std::string, std::string>> track;  // the items read
  };
  const Case cases[] = {
      {"plain", movie(box("udta", box("shot", "A7") + box("take", "3"))), {{"shot", "A7"}, {"take", "3"}}},
      {"given twice", movie(box("udta", box("shot", "A7") + box("shot", "B2"))), {{"shot", "B2"}}},
      {"a box among the items", movie(box("udta", box("meta", box("shot", "no")) + box("take", "3"))), {{"take", "3"}}},
      {"an item past its box", movie(box("udta", box("shot", "A7") + sized(4000, "take", "3"))), {{"shot", "A7"}}},
      {"user data past the file", movie(sized(0x7fffffff, "udta", box("shot", "A7"))), {}},
      {"an international text", movie(box("udta", box("\xA9nam", std::string("\0\x05\x55\xc4" "Dusk!", 9)))),
       {{"@nam", "Dusk!"}}},
      {"a text longer than its item", movie(box("udta", box("\xA9nam", std::string("\0\x50\x55\xc4" "ab", 6)))),
       {{"@nam", ""}}},  // read as its bytes, which a NUL ends
      {"an item of a 64-bit size", movie(box("udta", WideBox("take", "3") + box("shot", "A7"))),
       {{"take", "3"}, {"shot", "A7"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TestFolder() + "/udta.mov";
    WriteTextFile(path, c.file);
    AvlFileUserData read;
    ASSERT_TRUE(AvlReadUserData(path, &read));
    EXPECT_TRUE(read.movie.empty());
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& [id, items] : read.tracks) {
      EXPECT_EQ(id, 7);
      for (const AvlMetadataItem& m : items) got.push_back({m.key, m.value});
    }
    EXPECT_EQ(got, c.track);
  }
}

// The bytes of a short motion-JPEG movie made by ffmpeg (its movie box last).
std::string MovieBytes(const std::string& name) {
  const std::string path = movietool::Movie(name, "-f lavfi -i testsrc=size=64x48:d=0.2 -c:v mjpeg");
  std::ifstream in(path, std::ios::binary);
  return path.empty() ? "" : std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Metadata keys are counted in every box the demuxer reads them from,
// whatever a box's handlers say: it takes keys once any handler outside a
// track has said "mdta". Each placement of 160,000 keys is hidden from it
// and read by us, and the frames still decode; so is a keys box among a
// sample description's boxes, and one that claims more keys than it holds
// (the demuxer allocates by the claim).
TEST(MovieWriter, MetadataKeysAreCountedWhereverTheDemuxerReadsThem) {
  QM_NEED_FFMPEG();
  const std::string bytes = MovieBytes("keys.mov");
  ASSERT_FALSE(bytes.empty());
  constexpr size_t kMany = 160000;
  const std::string keyed = KeysBox(NumberedKeys(kMany)) + ItemListBox(OneItemAKey(kMany));
  const std::string keyless = Box("meta", Handler("mdta") + ItemListBox({}));
  // The movie box compressed, as old QuickTime writers did, with the keys
  // inside: the demuxer inflates it where no hiding reaches, so it goes
  // whole (and the movie with it).
  auto compressed = [&](const std::string& keysBox) {
    const size_t at = bytes.find("moov") - 4;
    const std::string inner = Inserted(bytes.substr(at), {"moov"}, Box("meta", Handler("mdta") + keysBox));
    std::string packed(compressBound(inner.size()), '\0');
    uLongf n = packed.size();
    compress(reinterpret_cast<Bytef*>(&packed[0]), &n, reinterpret_cast<const Bytef*>(inner.data()), inner.size());
    packed.resize(n);
    return bytes.substr(0, at) +
           Box("moov", Box("cmov", Box("dcom", "zlib") + Box("cmvd", Be32(static_cast<uint32_t>(inner.size())) + packed)));
  };
  std::vector<std::pair<uint32_t, std::string>> roundRobin;  // items naming 1,000 keys in turn
  for (size_t i = 0; i < kMany; ++i) roundRobin.push_back({static_cast<uint32_t>(i % 1000 + 1), "v"});
  struct Case {
    const char* name;
    std::string file;
    size_t keys;         // read by us
    const char* hidden = "meta";  // the box hidden from the demuxer
    bool opens = true;
  };
  const Case cases[] = {
      {"a top-level box before the movie box", Inserted(bytes, {}, Box("meta", Handler("mdta") + keyed)), kMany},
      {"handlers mdta then mdir", Inserted(bytes, {"moov"}, Box("meta", Handler("mdta") + Handler("mdir") + keyed)), kMany},
      {"a keyless mdta box, then the keys", Inserted(bytes, {"moov"}, keyless + Box("meta", Handler("mdir") + keyed)), kMany},
      {"an ISO box with its version", Inserted(bytes, {"moov"}, Box("meta", Be32(0) + Handler("mdta") + keyed)), kMany},
      {"a claim of 100,000,000 keys",
       Inserted(bytes, {"moov"}, Box("meta", Handler("mdta") + KeysBox(NumberedKeys(2), 100000000) + ItemListBox(OneItemAKey(2)))), 2},
      {"among a sample description's boxes",
       Inserted(Inserted(bytes, {}, keyless), {"moov", "trak", "mdia", "minf", "stbl", "stsd", "jpeg"},
                Box("meta", Handler("mdta") + KeysBox(NumberedKeys(kMany)))),
       0, "keys"},
      {"inside a compressed movie box", compressed(keyed), 0, "cmov", false},
      {"items outside a metadata box naming its keys",
       Inserted(bytes, {"moov"}, Box("meta", Handler("mdta") + KeysBox(NumberedKeys(1000))) + Box("udta", ItemListBox(roundRobin))),
       0, "ilst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    const std::string path = TestFolder() + "/placed.mov";
    WriteTextFile(path, c.file);
    AvlFileUserData read;
    ASSERT_TRUE(AvlReadUserData(path, &read));
    EXPECT_EQ(read.unread.size(), 1u);
    if (read.unread.size() != 1) continue;
    EXPECT_EQ(c.file.compare(read.unread[0], 4, c.hidden), 0);
    std::unique_ptr<AvlAsset> asset;
    ASSERT_TRUE(Within(60, [&] { asset = AvlAsset::Open(path.c_str()); }));
    if (!c.opens) {
      EXPECT_TRUE(!asset || asset->TracksWithKind(AvlMediaKind::kVisual).empty());
      continue;
    }
    ASSERT_TRUE(asset);
    size_t taken = 0;
    for (const AvlMetadataItem& m : asset->Metadata()) taken += m.key.compare(0, 5, "take.") == 0;
    EXPECT_EQ(taken, c.keys);
    if (c.keys) {
      EXPECT_TRUE(HasItem(asset->Metadata(), "take." + std::to_string(c.keys - 1), "value " + std::to_string(c.keys - 1)));
    }
    BVfetch f;
    f.SetWriteTimingFile(0);
    ASSERT_EQ(f.Open(path.c_str()), 1);
    ABResp* r = nullptr;
    ASSERT_EQ(f.FetchFrame(f.FrameCount() - 1, 1, &r), 1);
    delete r;
  }
}

// A key is read once however many items name it: one of 16 MB named by
// 4,000 items (64 GB of copies, a minute, when each item copied it) keeps
// the last item's value. (A watchdog, not a timing: the read finishes in a
// fraction of it.)
TEST(MovieWriter, AKeyIsReadOnceForAllItemsNamingIt) {
  QM_NEED_FFMPEG();
  const std::string bytes = MovieBytes("bigkey.mov");
  ASSERT_FALSE(bytes.empty());
  std::vector<std::string> keys = NumberedKeys(kAvlMaxDemuxedKeys + 1);
  keys[0] = std::string(16 << 20, 'k');
  std::vector<std::pair<uint32_t, std::string>> items;
  for (int i = 0; i < 4000; ++i) items.push_back({1, "value " + std::to_string(i)});
  const std::string path = TestFolder() + "/bigkey.mov";
  WriteTextFile(path, Inserted(bytes, {"moov"}, Box("meta", Handler("mdta") + KeysBox(keys) + ItemListBox(items))));
  AvlFileUserData read;
  size_t seen = 0;
  bool ok = false;
  ASSERT_TRUE(Within(20, [&] { ok = AvlReadUserData(path, &read, &seen); }));
  ASSERT_TRUE(ok);
  EXPECT_GE(seen, 4000u);
  size_t named = 0;
  for (const AvlMetadataItem& m : read.movie)
    if (m.key == keys[0]) {
      ++named;
      EXPECT_EQ(m.value, "value 3999");
    }
  EXPECT_EQ(named, 1u);
}

// The user data goes in after the muxer has closed the file, into a movie
// box that must come last; a file whose boxes do not read, or whose movie
// box comes first (samples after it would move), is refused untouched.
TEST(MovieWriter, UserDataIsRefusedWhereItWouldMoveTheSamples) {
  QM_NEED_FFMPEG();
  const std::string faststart = movietool::Movie(
      "faststart.mov", "-f lavfi -i testsrc=size=64x48:d=0.2 -c:v mjpeg -movflags +faststart");
  ASSERT_FALSE(faststart.empty());
  const std::string claims = TestFolder() + "/claims.mov";
  // A box of 8 bytes that says it holds 4 GiB less one.
  std::ofstream(claims, std::ios::binary) << std::string("\xff\xff\xff\xffmoov", 8);
  struct Case {
    std::string path;
    const char* why;
  };
  for (const Case& c : {Case{faststart, "the movie box is not the last box"},
                        Case{claims, "the movie's boxes do not read"}}) {
    SCOPED_TRACE(c.path);
    const std::string before = ReadTextFile(c.path);
    std::string error;
    EXPECT_FALSE(AvlAddUserData(c.path, {{"shot", "A7", AvlKeySpace::kQuickTimeUserData}}, &error));
    EXPECT_EQ(error, c.path + ": " + c.why);
    EXPECT_EQ(ReadTextFile(c.path), before);
  }
}

TEST(MovieWriter, OddSizesArePaddedNotCropped) {
  QM_NEED_FFMPEG();
  for (const char* codec : {"h264", "prores422", "jpeg"}) {
    SCOPED_TRACE(codec);
    Movie m;
    m.path = TestFolder() + "/odd_" + codec + ".mov";
    m.codec = codec;
    m.width = 65;
    m.height = 49;
    ASSERT_TRUE(Within(60, [&] { ASSERT_EQ(Write(m), 1); }));
    EXPECT_EQ(Probe(m.path, "stream", "width"), "66");
    EXPECT_EQ(Probe(m.path, "stream", "height"), "50");
    // The added column repeats the last one.
    auto frame = movietool::DecodeFrame(m.path, 0, "argb");
    ASSERT_EQ(frame.size(), 66u * 50u * 4u);
    for (int y : {0, 20, 49}) {
      const uint8_t* row = &frame[static_cast<size_t>(y) * 66 * 4];
      for (int c = 1; c < 4; ++c)
        EXPECT_NEAR(row[64 * 4 + c], row[65 * 4 + c], 12) << y << " " << c;
    }
  }
}

TEST(MovieWriter, ProRes4444KeepsAlphaForOurFetcher) {
  QM_NEED_FFMPEG();
  Movie m;
  m.path = TestFolder() + "/alpha.mov";
  m.codec = "prores4444";
  m.channels = 4;
  m.bits = 16;
  ASSERT_TRUE(Within(60, [&] { ASSERT_EQ(Write(m), 1); }));
  BVfetch f;
  ASSERT_EQ(f.Open(m.path.c_str()), 1);
  EXPECT_EQ(f.HasAlpha(), 1);
  EXPECT_EQ(f.ProResKind(), 2);
  EXPECT_EQ(f.FrameCount(), 10);
  EXPECT_DOUBLE_EQ(f.FrameRate(), 25);
  ABResp* r = nullptr;
  ASSERT_EQ(f.FetchFrame(3, 1, &r), 1);
  std::unique_ptr<ABResp> keep(r);
  ASSERT_EQ(r->channels, 4);
  // Alpha (first, big-endian) ramps 0..255 over the row; blue is 128.
  const uint8_t* row = static_cast<const uint8_t*>(r->pixels) + 20 * r->bytesPerRow;
  EXPECT_NEAR(row[0], 0, 1);
  EXPECT_NEAR(row[8 * 63], 255, 1);
  EXPECT_NEAR(row[8 * 10 + 6], 128, 2);
}

// ---- failure and replacement ------------------------------------------------------------

TEST(MovieWriter, ReplacesTheOldMovieOnlyWhenFinished) {
  QM_NEED_FFMPEG();
  std::string path = TestFolder() + "/shot.mov";
  WriteTextFile(path, "the old movie");
  AVMovieWriter w;
  ASSERT_EQ(w.Begin(path.c_str(), 64, 48, "jpeg", -1, 1.0, 25, 75, 0), 1);
  ASSERT_EQ(w.SetPixelFormat(3, 8, 64 * 4), 1);
  ASSERT_TRUE(Within(30, [&] {
    for (int n = 0; n < 5; ++n) ASSERT_EQ(w.AppendFrame(MakeFrame(64, 48, n, false)), 1);
  }));
  EXPECT_EQ(ReadTextFile(path), "the old movie");
  int ok = 0;
  ASSERT_TRUE(Within(30, [&] { ok = w.Finish(); }));
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(Probe(path, "stream", "codec_name"), "mjpeg");
  EXPECT_EQ(FolderNames(TestFolder()).size(), 1u);
}

TEST(MovieWriter, EncoderFailureWakesTheCallerWithZero) {
  QM_NEED_FFMPEG();
  std::string path = TestFolder() + "/broken.mov";
  WriteTextFile(path, "the old movie");
  AvlFailEncodingAtFrame(2);
  {
    AVMovieWriter w;
    ASSERT_EQ(w.Begin(path.c_str(), 64, 48, "h264", -1, 1.0, 25, 75, 1000), 1);
    ASSERT_EQ(w.SetPixelFormat(3, 8, 64 * 4), 1);
    std::vector<int> answers;
    int finished = -1;
    ASSERT_TRUE(Within(30, [&] {
      for (int n = 0; n < 6; ++n) answers.push_back(w.AppendFrame(MakeFrame(64, 48, n, false)));
      finished = w.Finish();
    }));
    // Frames 0..2 were taken (2 failed on the queue); every later call
    // answers 0 at once, and so does Finish.
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(answers[0], 1);
    EXPECT_EQ(answers[1], 1);
    EXPECT_EQ(answers[4], 0);
    EXPECT_EQ(answers[5], 0);
    EXPECT_EQ(finished, 0);
  }
  AvlFailEncodingAtFrame(-1);
  EXPECT_EQ(ReadTextFile(path), "the old movie");
  EXPECT_EQ(FolderNames(TestFolder()).size(), 1u);
}

TEST(MovieWriter, AbandonedMovieLeavesNothing) {
  QM_NEED_FFMPEG();
  std::string path = TestFolder() + "/abandoned.mp4";
  ASSERT_TRUE(Within(30, [&] {
    AVMovieWriter w;
    ASSERT_EQ(w.Begin(path.c_str(), 64, 48, "h264", -1, 1.0, 25, 75, 1000), 1);
    ASSERT_EQ(w.SetPixelFormat(3, 8, 64 * 4), 1);
    ASSERT_EQ(w.AppendFrame(MakeFrame(64, 48, 0, false)), 1);
  }));
  EXPECT_TRUE(FolderNames(TestFolder()).empty());
}

TEST(MovieWriter, QueueThreadCarriesTheCutName) {
  QM_NEED_FFMPEG();
  AVMovieWriter w;
  ASSERT_EQ(w.Begin((TestFolder() + "/named.mov").c_str(), 64, 48, "jpeg", -1, 1.0, 25, 75, 0), 1);
  ASSERT_EQ(w.SetPixelFormat(3, 8, 64 * 4), 1);
  ASSERT_TRUE(Within(30, [&] { ASSERT_EQ(w.AppendFrame(MakeFrame(64, 48, 0, false)), 1); }));
  bool found = false;
  for (const std::string& task : FolderNames("/proc/self/task"))
    if (ReadTextFile("/proc/self/task/" + task + "/comm") == "Quillmere.AVsav\n") found = true;
  EXPECT_TRUE(found);
  ASSERT_TRUE(Within(30, [&] { EXPECT_EQ(w.Finish(), 1); }));
}

}  // namespace
