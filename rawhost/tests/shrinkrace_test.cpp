// Each camera-raw helper of the test bundle against a client that shrinks
// and regrows its shared area while frames are written into it: every frame
// either arrives in blocks or is refused with a text, the frames arrive
// again once the area is whole, and the helper ends its session alive.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "rawhost/arri/tests/fakemxf.h"
#include "rawhost/braw/tests/fakebrawfile.h"
#include "rawhost/red/tests/faker3dfile.h"
#include "rawhost/tests/helperproc.h"
#include "rawhost/tests/netfixture.h"
#include "testing/testutil.h"

namespace {

// Frames of 12 MiB at 16 bits (24 MiB in floats): the copy into the blocks takes long enough
// that a shrink lands inside it within a few frames.
constexpr uint32_t kWidth = 2048, kHeight = 1024;
constexpr int32_t kBlockSize = 1 << 20, kBlocks = 32;  // room for a float frame
constexpr auto kRaceTime = std::chrono::seconds(3);

struct Helper {
  const char* name;
  const char* program;
  const char* config;  // the configure text the program sends
  std::function<std::string(const std::string& folder)> writeClip;
};

std::string ArriClip(const std::string& folder) {
  fakemxf::Header h;
  h.width = kWidth;
  h.height = kHeight;
  h.duration = 2;
  const std::string path = folder + "/a.mxf";
  fakemxf::Write(path, h);
  return path;
}

std::string BrawClip(const std::string& folder) {
  fakebraw::ClipFile c{kWidth, kHeight, 2, 24, {}, {}};
  c.frames.push_back({"", {}, fakebraw::Pattern(kWidth, kHeight, 0)});
  const std::string path = folder + "/a.braw";
  EXPECT_TRUE(fakebraw::WriteClip(path, c));
  return path;
}

std::string RedClip(const std::string& folder) {
  faker3d::ClipFile c;
  c.width = kWidth;
  c.height = kHeight;
  c.frameCount = 2;
  c.frameRate = 24;
  faker3d::StoredFrame f;
  f.rgb[0] = faker3d::Pattern(kWidth, kHeight, 0);
  c.frames.push_back(std::move(f));
  const std::string path = folder + "/a.r3d";
  EXPECT_TRUE(faker3d::WriteClip(path, c));
  return path;
}

const Helper kHelpers[] = {
    {"arrihost", QM_TEST_BUNDLE "/arrihost", "0,2,2", ArriClip},
    {"brawhost", QM_TEST_BUNDLE "/brawhost", "-1,2,0", BrawClip},
    {"r3dhost", QM_TEST_BUNDLE "/r3dhost", "2,19,0,0,0,3,4096,4096,0,\"\"", RedClip},
};

// Shrinks the area to nothing and regrows it, 0-50 ms apart, until told.
class Shrinker {
 public:
  explicit Shrinker(const std::string& name)
      : path("/dev/shm" + name), size(int64_t{kBlockSize} * kBlocks) {
    thread = std::thread([this] {
      std::mt19937 random(7);
      std::uniform_int_distribution<int> pause(0, 50);
      for (bool small = true; !stop; small = !small) {
        if (truncate(path.c_str(), small ? 0 : size) == 0) ++changes;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
      }
      truncate(path.c_str(), size);
    });
  }
  ~Shrinker() {
    stop = true;
    thread.join();
  }
  std::atomic<int> changes{0};

 private:
  std::string path;
  int64_t size;
  std::atomic<bool> stop{false};
  std::thread thread;
};

TEST(ShrinkRace, EveryHelperRefusesFramesOfAShrunkAreaAndLives) {
  for (const Helper& h : kHelpers) {
    SCOPED_TRACE(h.name);
    const std::string folder = MakeTempDir(h.name);
    const std::string clip = h.writeClip(folder);
    int port = 0;
    const int listener = rawtest::Listen(&port);
    ASSERT_GE(listener, 0);
    const std::string errPath = folder + "/stderr.txt";
    const pid_t pid =
        rawtest::StartHelper(h.program, {"-l", std::to_string(port), "0badc0de"}, errPath);
    ASSERT_GT(pid, 0);
    pollfd f = {listener, POLLIN, 0};
    ASSERT_EQ(poll(&f, 1, rawtest::kWaitMs), 1);
    rawtest::Client c(accept(listener, nullptr, nullptr));
    close(listener);
    ASSERT_GE(c.client, 0);

    rawtest::Reply r;
    c.Request(ADVCMD_CONFIGURE, 0);
    c.Text(h.config);
    ASSERT_TRUE(c.ReadReply(ADVCMD_CONFIGURE, &r));
    rawtest::Area area(kBlockSize, kBlocks);
    c.Request(ADVCMD_ATTACH, 0, kBlockSize, kBlocks);
    c.Text(area.name);
    ASSERT_TRUE(c.ReadReply(ADVCMD_ATTACH, &r));
    ASSERT_EQ(r.text, "");
    c.Request(ADVCMD_OPEN, 1);
    c.Text(clip);
    rawtest::Reply open;
    ASSERT_TRUE(c.ReadReply(ADVCMD_OPEN, &open));
    ASSERT_GT(open.h.clip, 0) << open.text;

    // One frame asked for: true when it came in blocks (handed back at
    // once), false when refused; *answered false when no reply came.
    int frames = 0;
    bool answered = true;
    auto frameArrives = [&]() {
      c.Request(ADVCMD_GETFRAME, 2, open.h.clip, frames++ % 2);
      c.Params(1);
      rawtest::Reply frame;
      answered = c.ReadReply(ADVCMD_GETFRAME, &frame);
      if (!answered) return false;
      if (frame.h.blockCount > 0) {
        c.Request(ADVCMD_RELEASE, -1, -2, frame.h.blockCount);
        c.Send(frame.blocks.data(), 4 * frame.blocks.size());
        return true;
      }
      EXPECT_EQ(frame.text, "The shared memory area was made smaller after it was shared")
          << frame.h.width << "x" << frame.h.height << " format " << frame.h.pixelFormat << " "
          << frame.pixels.size();
      return false;
    };
    int refused = 0;
    {
      Shrinker shrinker(area.name);
      const auto end = std::chrono::steady_clock::now() + kRaceTime;
      while (answered && std::chrono::steady_clock::now() < end) refused += !frameArrives();
      EXPECT_GT(shrinker.changes, 10);
    }
    EXPECT_GT(refused, 0);
    // Whole again, the area takes frames as before: on a loaded machine a
    // shrink may land in every copy of the race, so this is asked after it.
    for (int i = 0; i < 2 && answered; ++i) EXPECT_TRUE(frameArrives()) << "frame " << frames;
    EXPECT_TRUE(answered) << "frame " << frames << " unanswered";
    c.Request(ADVCMD_QUIT, 0);
    const int status = rawtest::WaitHelper(pid);
    close(c.client);
    ASSERT_GE(status, 0) << "did not end";
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
}

}  // namespace
