// The time scrub's drag: speed by modifier, clamping, modifier changes,
// cancel, and the status texts.
#include "ui/timescrub.h"

#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "platform/tests/wintest.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "testing/testutil.h"

namespace {

// Kept in a function-local static because Capture, a plain function handed to the status line
// hook, has no fixture to write to. The texts outlive a test, so SetUp clears them.
std::vector<std::string>& Status() {
  static std::vector<std::string> texts;
  return texts;
}
void Capture(const char* text) { Status().push_back(text); }

// Backs the scrub with a plain integer, so a drag can be checked by arithmetic alone, and counts
// the Refresh calls that Cancel is tested for.
struct FrameScrub : TimeScrub {
  int frame = 0;
  int refreshes = 0;
  int GetFrame() override { return frame; }
  void SetFrame(int f) override { frame = f; }
  void Refresh() override { ++refreshes; }
};

// MAKELPARAM keeps 16 bits of each coordinate, so -30000 survives as a signed word but values
// beyond -32768 to 32767 would wrap.
LPARAM At(int x, int y = 50) { return MAKELPARAM(x, y); }

class TimeScrubTest : public WindowTest {
protected:
  TimeScrubTest() : scene(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    InstallShotImages(kShotImagesOfShots);
    cam = NewScene(&scene);
    SetRange(0, 1000);
    view = Top();
    ErrorLog::InitAt(&log, (TestFolder() + "/log.txt").c_str(), false);
    oldLog = TheErrorLog;
    TheErrorLog = &log;
    ErrorLog::SetStatusLine(StatusLineHook{Capture});
    Status().clear();
  }
  void TearDown() override {
    // The status hook and TheErrorLog are global, while log is a member. Both are put back here so
    // that neither outlives this fixture.
    ErrorLog::SetStatusLine(StatusLineHook{});
    TheErrorLog = oldLog;
    WindowTest::TearDown();
  }
  void SetRange(int start, int stop) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(start, A_SHOT, 0, ShotF::Start);
    scene.SetInt(stop, A_SHOT, 0, ShotF::Stop);
    scene.Accept("shot range");
  }
  // The default x of 200 is the zero point for the distances in these tests: At(300) is 100 pixels
  // to the right, At(190) is 10 to the left.
  void Begin(int frame, WPARAM keys = 0, int x = 200) {
    scrub.frame = frame;
    TimeScrub::Begin(&scrub, &scene, view, cam, keys, At(x), nullptr);
  }

  QilI scene;
  ObjRef cam{0};
  HWND view = nullptr;
  FrameScrub scrub;
  ErrorLog log;
  ErrorLog* oldLog = nullptr;
};

TEST_F(TimeScrubTest, SpeedFollowsTheModifiers) {
  // For 100 pixels, 10 frames means 10 pixels per frame, 2 frames means 50, and 50 frames means 2.
  // With both keys down Shift wins.
  struct Case {
    WPARAM keys;
    int frames;  // moved by 100 pixels to the right
  } cases[] = {{0, 10}, {MK_CONTROL, 2}, {MK_SHIFT, 50}, {MK_SHIFT | MK_CONTROL, 50}};
  for (const Case& c : cases) {
    Begin(100, c.keys);
    TimeScrub::Drag(&scrub, c.keys, At(300));
    EXPECT_EQ(scrub.frame, 100 + c.frames) << "keys " << c.keys;
    // If the middle button bit counted as a modifier change, the scrub would take a new reference
    // here and the frame would not move.
    TimeScrub::Drag(&scrub, c.keys | MK_MBUTTON, At(100, 90));  // other bits and y play no part
    EXPECT_EQ(scrub.frame, 100 - c.frames) << "keys " << c.keys;
    TimeScrub::End(&scrub);
    EXPECT_EQ(scrub.window, nullptr);
  }
}

TEST_F(TimeScrubTest, ClampsToTheShotAndComesBackAtOnce) {
  Begin(990);
  TimeScrub::Drag(&scrub, 0, At(1200));
  EXPECT_EQ(scrub.frame, 1000);
  // Ten pixels left of the start is one frame, so 990 becomes 989. Counting back from the clamped
  // 1000 at x 1200 would give 899 instead, so overshoot must not become a new reference.
  TimeScrub::Drag(&scrub, 0, At(190));
  EXPECT_EQ(scrub.frame, 989);
  TimeScrub::Drag(&scrub, 0, At(-30000));
  EXPECT_EQ(scrub.frame, 0);
  TimeScrub::End(&scrub);
  SetRange(20, 10);  // start after stop: every frame is the stop
  // Raising to the start first and then lowering to the stop gives 10 for every frame. The reverse
  // order would give 20.
  for (int x : {-500, 200, 900}) {
    Begin(15);
    TimeScrub::Drag(&scrub, 0, At(x));
    EXPECT_EQ(scrub.frame, 10) << x;
    TimeScrub::End(&scrub);
  }
}

TEST_F(TimeScrubTest, AModifierChangeKeepsTheFrameAndCancelReturnsToIt) {
  Begin(100);
  TimeScrub::Drag(&scrub, 0, At(300));
  EXPECT_EQ(scrub.frame, 110);
  // The change of key makes x 300 and frame 110 the new reference. Applying Shift speed to the
  // whole 100 pixels would show frame 150.
  TimeScrub::Drag(&scrub, MK_SHIFT, At(300));
  EXPECT_EQ(scrub.frame, 110) << "pressing Shift made the frame jump";
  // Twenty pixels from the new reference at 2 pixels per frame add 10 frames.
  TimeScrub::Drag(&scrub, MK_SHIFT, At(320));
  EXPECT_EQ(scrub.frame, 120);
  const int refreshes = scrub.refreshes;
  // Cancel goes back to the reference frame, which the Shift press moved from 100 to 110.
  TimeScrub::Cancel(&scrub, MK_SHIFT, At(320));
  EXPECT_EQ(scrub.frame, 110);
  EXPECT_EQ(scrub.refreshes, refreshes + 1);
  EXPECT_EQ(scrub.window, nullptr);
  ASSERT_FALSE(Status().empty());
  EXPECT_EQ(Status().back(), "Back to Frame 110");
  EXPECT_EQ(Status()[0], "Scrub to Frame 110");
  // A cancel with no scrub running changes nothing.
  TimeScrub::Cancel(&scrub, 0, At(0));
  EXPECT_EQ(scrub.frame, 110);
}

TEST_F(TimeScrubTest, TheTimeBarScrubMovesTheCurrentFrame) {
  TimeBarTimeScrub bar;
  SetCurrentFrame(&scene, 5);
  TimeScrub::Begin(&bar, &scene, view, cam, 0, At(200), nullptr);
  TimeScrub::Drag(&bar, 0, At(230));
  EXPECT_EQ(scene.currentFrame, 8);
  TimeScrub::End(&bar);
  EXPECT_EQ(scene.currentFrame, 8);
}

// On the 1920 x 1080 test display: near an edge the cursor jumps by the
// display size less 48 and the reference moves with it.
TEST_F(TimeScrubTest, TheCursorWrapsAtTheScreenEdge) {
  if (!TheWFPrefs) WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetDouble(20, 1);
  TheWFPStore->Accept("Test preference");
  POINT origin{0, 0};
  ClientToScreen(view, &origin);
  // The positions are screen coordinates. At x 10 the jump is 1920 - 48 = 1872, so the cursor
  // lands on 1882, and 24 is already far enough in to stay. The result adds 1 for a horizontal
  // jump and 2 for a vertical one, and a null yRef leaves the vertical edges out.
  struct Case {
    int x, y;
    bool withY;
    int result, cursorX, cursorY, xShift, yShift;
  } cases[] = {
      {10, 500, false, 1, 1882, 500, 1872, 0},
      {24, 500, false, 0, 0, 0, 0, 0},
      {1900, 500, false, 1, 28, 500, -1872, 0},
      {500, 5, true, 2, 500, 1037, 0, 1032},
      {5, 1070, true, 3, 1877, 38, 1872, -1032},
  };
  for (const Case& c : cases) {
    int xRef = 100, yRef = 100;
    // The function takes client coordinates, so the view's origin is subtracted from the screen
    // position.
    LPARAM p = MAKELPARAM(c.x - origin.x, c.y - origin.y);
    EXPECT_EQ(WrapCursorAtScreenEdge(view, 0, p, &xRef, c.withY ? &yRef : nullptr), c.result) << c.x;
    EXPECT_EQ(xRef, 100 + c.xShift) << c.x;
    EXPECT_EQ(yRef, 100 + c.yShift) << c.x;
    if (c.result) {
      POINT at{};
      GetCursorPos(&at);
      EXPECT_EQ(at.x, c.cursorX) << c.x;
      EXPECT_EQ(at.y, c.cursorY) << c.x;
    }
  }
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetDouble(20, 0);
  TheWFPStore->Accept("Test preference");
  int xRef = 0;
  // The same point wrapped in the first row of the table, so only the changed preference can
  // account for the 0.
  EXPECT_EQ(WrapCursorAtScreenEdge(view, 0, MAKELPARAM(10 - origin.x, 500 - origin.y), &xRef, nullptr), 0);
  EXPECT_EQ(xRef, 0);
}

}  // namespace

namespace {

// The status texts show frame numbers as the user sees them: with "First
// Frame is 1" on, frame index 0 is frame 1.
TEST_F(TimeScrubTest, TheStatusTextsAddTheFrameDisplayOffset) {
  if (!TheWFPStore) WFPStore::Create();
  struct Case {
    int firstIsOne;
    const char* scrubbed;
    const char* back;
  } cases[] = {{1, "Scrub to Frame 1", "Back to Frame 6"}, {0, "Scrub to Frame 0", "Back to Frame 5"}};
  for (const Case& c : cases) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(c.firstIsOne, 16);
    TheWFPStore->Accept("test preference");
    Status().clear();
    // Both cases scrub the same frame indices, 5 to 0, so only the texts may differ: index 5 reads
    // as 6 when the offset is on.
    Begin(5);
    TimeScrub::Drag(&scrub, 0, At(150));  // 50 pixels back: frame 0
    EXPECT_EQ(scrub.frame, 0);
    TimeScrub::Cancel(&scrub, 0, At(150));
    ASSERT_GE(Status().size(), 2u);
    EXPECT_EQ(Status().front(), c.scrubbed);
    EXPECT_EQ(Status().back(), c.back);
  }
}

}  // namespace
