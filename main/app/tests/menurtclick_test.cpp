// The commands of the views' right-click menus: creation objects, the time
// bar's frame ranges and saved ranges, and the hierarchy options' root.
#include <memory>
#include <string>
#include <vector>

#include "app/menu.h"
#include "app/menu_pvt.h"
#include "platform/tests/wintest.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "ui/panels/tbar.h"
#include "ui/tests/scenetest.h"

namespace {

// Right-click commands are run by id on a scene whose shot covers frames 10 to 89 of 100, and
// their effect is read from the scene's fields, the playback range and the newest undo label. A
// click is imitated by storing its x position before the command runs, with frame f at x = 40 +
// 4f. Shot fields and objects are edited between Begin and Accept, while the playback range and
// current frame are plain members set directly. The hierarchy tests build parent links by unique
// id and toggle options on the selected object.
class RightClickTest : public SceneWindowTest {
protected:
  void SetUp() override {
    SceneWindowTest::SetUp();
    Shot(10, 89, 100);
    scene->tbarPixelsPerFrame = 4;
    scene->tbarOffset = 40;  // frame 0 at x = 40
    scene->tbarWidth = 400;
    MenuEvents().clear();
  }
  void Shot(int start, int stop, int frames) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(frames, A_SHOT, scene->activeShot, ShotF::FrameCount);
    scene->SetInt(start, A_SHOT, scene->activeShot, ShotF::Start);
    scene->SetInt(stop, A_SHOT, scene->activeShot, ShotF::Stop);
    scene->Accept("shot");
    // These are not shot fields, so changing the shot does not reset them; without this a range
    // from an earlier row would carry over.
    scene->playStart = start;
    scene->playStop = stop;
    scene->currentFrame = start;
  }
  void Run(int id) { OnMenuCommand(scene.get(), id, kCommandFromMenu); }
  // The click may lie outside the bar: frame -5 gives x = 20, left of frame 0, and frame 500 gives
  // 2040, far past the width of 400. Clamping is left to the command.
  void ClickAtFrame(double f) { scene->tbarClickX = static_cast<int>(40 + f * 4); }
  int Start() { return scene->GetInt(A_SHOT, scene->activeShot, ShotF::Start); }
  int Stop() { return scene->GetInt(A_SHOT, scene->activeShot, ShotF::Stop); }
  std::string LastUndo() {
    Str name;
    return scene->DescribeUndo(&name, 0) ? name.Text() : "";
  }
};

TEST_F(RightClickTest, ACreationObjectSetsTheTypeAndModeUnlessACreationIsUnderWay) {
  const struct {
    int id, code;
    // The bits are added to the flags already there: starting from 0x4, id 40217 leaves 0x2004.
    unsigned bits;
  } cases[] = {{40176, 0, 0x1}, {40216, 9, 0}, {40217, 10, 0x2000}, {40745, 13, 0x1}, {56003, 17, 0x1}};
  for (const auto& c : cases) {
    scene->viewFlags = 0x4;
    scene->ui.createMshMode = 0;
    Run(c.id);
    EXPECT_EQ(scene->ui.createType, c.code) << c.id;
    EXPECT_EQ(scene->ui.createMshMode, 1);
    EXPECT_EQ(scene->viewFlags, 0x4u | c.bits);
  }
  // A click count of 2 stands for a creation in progress. The command must then leave type 3
  // alone, where it would otherwise set 0.
  scene->creationClickCount = 2;
  scene->ui.createType = 3;
  Run(40176);
  EXPECT_EQ(scene->ui.createType, 3);
}

TEST_F(RightClickTest, ShotStartAtClickIsClampedToTheShot) {
  const struct {
    double frame;
    // A click before frame 0 gives start 0, and playback keeps its start of 10, which still lies
    // in the shot. A start at 20 pushes the playback start up to 20, and frame 500 stops at the
    // shot's last frame, 89.
    int start, playStart;
  } cases[] = {{-5, 0, 10}, {-0.5, 0, 10}, {20, 20, 20}, {500, 89, 89}};
  for (const auto& c : cases) {
    Shot(10, 89, 100);
    ClickAtFrame(c.frame);
    Run(40619);
    EXPECT_EQ(Start(), c.start) << c.frame;
    EXPECT_EQ(scene->playStart, c.playStart) << c.frame;
    EXPECT_GE(scene->currentFrame, c.start);
    EXPECT_EQ(LastUndo(), "Set shot start to click");
  }
}

TEST_F(RightClickTest, ShotEndAtClickStaysWithinTheShotLength) {
  // The shot has 100 frames, so the last is 99 and frame 150 is cut to that.
  ClickAtFrame(150);
  Run(40621);
  EXPECT_EQ(Stop(), 99);
  ClickAtFrame(2);
  Run(40621);
  EXPECT_EQ(Stop(), 10);  // not before the first frame
  EXPECT_EQ(scene->playStop, 10);
}

TEST_F(RightClickTest, SaveThenRestorePreviousGivesTheSavedRange) {
  scene->playStart = 30;
  scene->playStop = 40;
  Run(40630);  // Save playback as #2
  EXPECT_EQ(MenuEvents().back(), "SaveTBarRange2");
  // Moves the range away from the saved one so that the restore has something to change.
  scene->playStart = 12;
  scene->playStop = 80;
  // Saving also made 30 to 40 the previous range, so this brings it back without naming a slot.
  // The current frame, 10, lies outside it and moves to 30.
  Run(40627);  // Restore playback to previous
  EXPECT_EQ(scene->playStart, 30);
  EXPECT_EQ(scene->playStop, 40);
  EXPECT_EQ(scene->currentFrame, 30);  // the frame moved into the range
  scene->playStart = 12;
  scene->playStop = 80;
  Run(40631);  // Restore playback to #2
  EXPECT_EQ(scene->playStart, 30);
  EXPECT_EQ(scene->playStop, 40);
  // Restoring #2 kept the range it replaced, 12 to 80, as the previous one.
  Run(40627);  // the range before the restore
  EXPECT_EQ(scene->playStart, 12);
  EXPECT_EQ(scene->playStop, 80);
}

TEST_F(RightClickTest, ARestoredRangeIsClampedToAShorterShot) {
  scene->playStart = 5;
  scene->playStop = 95;
  Run(40632);  // Save #3 while the range is wider than the shot
  Run(40635);  // Restore #4: never saved, the whole shot at most
  EXPECT_EQ(scene->playStart, 10);
  EXPECT_EQ(scene->playStop, 89);
  // Slot 3 holds 5 to 95 as saved; the cut to 10 and 89 is made on restoring, against the shot as
  // it is then.
  Run(40633);
  EXPECT_EQ(scene->playStart, 10);
  EXPECT_EQ(scene->playStop, 89);
}

TEST_F(RightClickTest, PlaybackStartAtClickBeyondTheEndMovesBoth) {
  scene->playStart = 20;
  scene->playStop = 30;
  // Frame 50 lies past the playback end of 30, so the end is carried along and the range is one
  // frame long.
  ClickAtFrame(50);
  Run(40636);
  EXPECT_EQ(scene->playStart, 50);
  EXPECT_EQ(scene->playStop, 50);
  ClickAtFrame(5);
  Run(40638);  // end at click, clamped to the shot, pulls the start
  EXPECT_EQ(scene->playStop, 10);
  EXPECT_EQ(scene->playStart, 10);
}

TEST_F(RightClickTest, SolverRangeAtCurrent) {
  scene->currentFrame = 33;
  Run(40646);
  EXPECT_EQ(scene->GetInt(A_OBJ, scene->activeObject.row, ObjF::SolveBegin), 33);
  // Setting the frame by hand also switches off its automatic choice.
  EXPECT_EQ(scene->GetInt(A_OBJ, scene->activeObject.row, ObjF::SolveBeginAuto), 0);
  EXPECT_EQ(LastUndo(), "Set solver Begin frame at current");
  scene->currentFrame = 12;
  // Goes to the solver's begin frame, so the current frame jumps from 12 to the 33 set above.
  Run(40644);
  EXPECT_EQ(scene->currentFrame, 33);
}

TEST_F(RightClickTest, TheHierarchyRootSearchEndsOnACycleAndOnAMissingParent) {
  scene->Begin(QM_BEGIN_TAG);
  const int a = scene->NewObject(1).row;
  const int b = scene->NewObject(1).row;
  scene->Accept("objects");
  auto uid = [&](int row) {
    int64_t id = 0;
    scene->Get(DT_LONG, &id, 8, A_OBJ, row, ObjF::UniqueId);
    return id;
  };
  // Writes the parent's unique id straight into the field, not its row, so links can be made that
  // SetGeoHParent is not asked about: a missing parent or a cycle. A parent of 0 means none.
  auto link = [&](int row, int64_t parent) {
    scene->Begin(QM_BEGIN_TAG);
    scene->Set(DT_LONG, &parent, 8, A_OBJ, row, ObjF::GeoHParent);
    scene->Accept("link");
  };
  link(b, uid(a));
  link(a, 0);
  EXPECT_EQ(GeoHRoot(scene.get(), b), a);
  link(a, 999999999);  // a parent id that matches no object
  EXPECT_EQ(GeoHRoot(scene.get(), b), a);
  link(a, uid(b));  // a cycle written into a file
  // With a and b each other's parent there is no true root. Either is accepted; the point is that
  // the search returns.
  const int root = GeoHRoot(scene.get(), b);
  EXPECT_TRUE(root == a || root == b);
}

TEST_F(RightClickTest, AHierarchyOptionWithACameraSelectedDoesNothing) {
  const int undoBefore = scene->undoable.Count();
  Run(40574);
  EXPECT_EQ(scene->undoable.Count(), undoBefore);
}

TEST_F(RightClickTest, AHierarchyOptionFlipsItsFieldOnAMovingObject) {
  scene->Begin(QM_BEGIN_TAG);
  const int o = scene->NewObject(1).row;
  ObjThing item(scene.get(), o);
  SelectThing(scene.get(), &item);
  scene->Accept("object");
  const struct {
    int id, field;
    const char* label;
  } cases[] = {{40574, ObjF::GeoHCareful, "Set GeoH Careful"},
               {40575, ObjF::GeoHIsFine, "Set GeoH IsFine"},
               {40576, ObjF::GeoHSpinny, "Set GeoH Spinny"},
               {40577, ObjF::GeoHUnbound, "Set GeoH Unbound"}};
  for (const auto& c : cases) {
    // The flip below is read with GetInt, which needs an integer field.
    ASSERT_EQ(scene->GetSafeType(A_OBJ, o, c.field), DT_INT) << c.label;
    const int before = scene->GetInt(A_OBJ, o, c.field);
    Run(c.id);
    EXPECT_EQ(scene->GetInt(A_OBJ, o, c.field), !before) << c.label;
    EXPECT_EQ(LastUndo(), c.label);
  }
}

// The options go through the hierarchy's guarded setters: "Fine" reaches the
// selected object's whole subtree, and a locked object is refused with the
// lock-out message.
TEST_F(RightClickTest, AHierarchyOptionReachesTheSubtreeAndRefusesALockedObject) {
  // Static because the hook's lambda captures nothing; emptied at the start since it outlives the
  // test.
  static std::vector<std::string> posted;
  posted.clear();
  SetLockoutHooks(LockoutHooks{[] { return 0.0; }, [] {}, [](QilI*, const char* text) { posted.emplace_back(text); }});
  scene->Begin(QM_BEGIN_TAG);
  const ObjRef parent = scene->NewObject(1), child = scene->NewObject(1);
  scene->SetGeoHParent(child, parent);
  ObjThing item(scene.get(), parent.row);
  SelectThing(scene.get(), &item);
  scene->Accept("objects");
  // The subtree check below means something only if the link was really made.
  ASSERT_EQ(scene->GetGeoHParentRow(child), parent.row);

  Run(40575);
  EXPECT_EQ(scene->GetInt(A_OBJ, parent.row, ObjF::GeoHIsFine), 1);
  EXPECT_EQ(scene->GetInt(A_OBJ, child.row, ObjF::GeoHIsFine), 1);
  EXPECT_TRUE(posted.empty());

  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(1, A_OBJ, parent.row, ObjF::GeoHLock);
  scene->Accept("lock");
  const struct {
    int id, field;
  } cases[] = {{40574, ObjF::GeoHCareful}, {40576, ObjF::GeoHSpinny}, {40577, ObjF::GeoHUnbound}};
  for (const auto& c : cases) {
    posted.clear();
    // The value is compared with what it was, so a refused option must leave the field as well as
    // post its message.
    const int before = scene->GetInt(A_OBJ, parent.row, c.field);
    Run(c.id);
    EXPECT_EQ(scene->GetInt(A_OBJ, parent.row, c.field), before) << c.id;
    ASSERT_EQ(posted.size(), 1u) << c.id;
    EXPECT_EQ(posted[0], kLockedText);
  }
  // The hooks are program-wide, so they are taken out before other tests run.
  ResetLockoutHooks();
}

}  // namespace
