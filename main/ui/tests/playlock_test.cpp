// Playback the user started, beside a client's lock: the real player's
// thread and steps, the real listener over loopback. Under the lock the
// frame holds and nothing tracks, ISPLAYING answers that it plays, and
// playback goes on once the lock ends, whichever way it ends; a stop the
// client asked for lasts and the status line says so.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "script/tests/listenerclient.h"
#include "ui/tests/playingbeside.h"

namespace {

class PlayLockTest : public PlayingListenerTest {
 protected:
  // The status lines that tell of a stop under a lock.
  static int StopsSaid() {
    int n = 0;
    for (const std::string& line : StatusCapture::Lines())
      if (line.find("stopped playback") != std::string::npos) ++n;
    return n;
  }
  // What the lock's owner sees while it holds the lock: the frame as it was
  // through reads a few playback frames apart, playback playing, nothing
  // tracked and the scene not changed beside it.
  void ExpectHeld(TestListenerClient& c) {
    const std::string at = c.Ask("FRAME");
    int revision = 0, steps = 0;
    ASSERT_TRUE(OnMainLoop([&] {
      revision = scene->revision;
      steps = scene->undoable.Count();
    }));
    const int tracked = gTracked;
    for (int k = 0; k < 4; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      EXPECT_EQ(c.Ask("FRAME"), at) << "the frame moved under the client's lock";
    }
    EXPECT_EQ(c.Ask("ISPLAYING"), "1 ") << "playback the user started reads as stopped";
    EXPECT_EQ(gTracked.load(), tracked) << "trackers tracked under the client's lock";
    ASSERT_TRUE(OnMainLoop([&] {
      EXPECT_EQ(scene->revision, revision) << "the scene changed beside the client";
      EXPECT_EQ(scene->undoable.Count(), steps) << "the undo history changed beside the client";
    }));
  }
};

// Plain playback and tracking while playing, under a read-only lock and an
// open change, and the lock ended by UNLOCK or by the client's going: the
// frame holds while the lock lasts and moves on after it, without a word.
TEST_F(PlayLockTest, PlaybackHoldsItsFrameThroughAClientsLockAndGoesOnAfter) {
  const struct Lock {
    const char* line;
    const char* end;  // null: the client closes its connection instead
  } locks[] = {{"LOCK ISLOCKEDBYME", "UNLOCK ISLOCKEDBYME"},
               {"LOCK BEGIN ISLOCKEDBYME", "CANCEL UNLOCK ISLOCKEDBYME"},
               {"LOCK ISLOCKEDBYME", nullptr}};
  for (const bool tracking : {false, true}) {
    for (const Lock& lock : locks) {
      SCOPED_TRACE(std::string(tracking ? "tracking while playing" : "playing") + " under " + lock.line +
                   (lock.end ? "" : ", the client gone"));
      scene->currentPanel = tracking ? 0 : -1;  // the tracker panel
      ASSERT_TRUE(Play()) << "playback does not move the frame";
      const int said = StopsSaid();
      OnClients([&] {
        std::string held;
        {
          TestListenerClient c;
          ASSERT_TRUE(c.Open(port, kPin));
          ASSERT_EQ(c.Ask(lock.line), "1 ");
          ExpectHeld(c);
          held = c.Ask("FRAME");
          if (lock.end) EXPECT_EQ(c.Ask(lock.end, 5000), "0 ");
        }
        const int tracked = gTracked;
        TestListenerClient after;
        ASSERT_TRUE(after.Open(port, kPin));
        EXPECT_TRUE(Within(10000, [&] { return after.Ask("FRAME") != held; })) << "playback did not go on";
        EXPECT_EQ(after.Ask("ISPLAYING"), "1 ");
        if (tracking) EXPECT_TRUE(Within(10000, [&] { return gTracked > tracked; })) << "tracking did not go on";
      });
      EXPECT_EQ(StopsSaid(), said) << "a stop was said where none lasted";
      StopPlaying();
    }
  }
}

// A stop the client asked for under its lock lasts: the frame stays where
// the lock held it, playback ends, and the status line says who stopped it.
TEST_F(PlayLockTest, AStopUnderAClientsLockLastsAndIsSaid) {
  ASSERT_TRUE(Play()) << "playback does not move the frame";
  OnClients([&] {
    TestListenerClient c;
    ASSERT_TRUE(c.Open(port, kPin));
    ASSERT_EQ(c.Ask("LOCK ISLOCKEDBYME"), "1 ");
    const std::string held = c.Ask("FRAME");
    EXPECT_EQ(c.Ask("STOP UNLOCK ISLOCKEDBYME"), "0 ");
    EXPECT_TRUE(Within(10000, [&] { return c.Ask("ISPLAYING") == "0 "; })) << "playback did not stop";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(c.Ask("FRAME"), held) << "the frame moved after the stop";
  });
  EXPECT_EQ(StopsSaid(), 1) << testing::PrintToString(StatusCapture::Lines());
  bool named = false;
  for (const std::string& line : StatusCapture::Lines())
    named = named || line.rfind("Another program stopped playback", 0) == 0;
  EXPECT_TRUE(named) << testing::PrintToString(StatusCapture::Lines());
}

}  // namespace
