// The tile view's popup and its commands, and the mouse on the tiles and
// the scroll bar, through the window's messages (under the test display).
#include "tracker/panels/vidudacmds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "core/base/str.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/trackframe.h"
#include "tracker/panels/vidudawnd.h"

namespace {

// Drives the tile view through a real window with commands, mouse and key messages, then reads the
// results from the scene, the name of the latest undo step and the view's own fields. The fixture
// makes one shot of 100 frames with three trackers keyed at frames 10 and 50; Open selects some of
// them, creates the window and hooks the animation pause so that every pause adds an entry to this
// list. The list outlives a test, so a test that compares it clears it first. The tests call
// BuildTrackerList themselves where view->show has to follow a change before they read it.
std::vector<std::vector<int>> gSteps;  // the bytes at each pause

// Googletest makes a new object for each test, so the scene, the trackers and the window are never
// shared between tests. What SetUpTestSuite installs is shared by all of them.
class TileCommandTest : public ::testing::Test {
protected:
  TileCommandTest() : scene(1) {}
  static void SetUpTestSuite() {
    InitApplication(0);
    // The preferences are global and may already exist when this suite starts, so they are created
    // only once.
    if (!TheWFPrefs) WFPStore::Create();
    RegisterSimul();
    InstallTrackerSearch();
    InstallShotImages(kShotImagesOfShots);
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    scene.activeObject = cam;
    // Edits stand between Begin and Accept, and the text given to Accept becomes the name of the
    // undo step, which LastStep reads back.
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    for (int i = 0; i < 3; ++i) {
      const int t = scene.CreateTracker(cam.row);
      scene.SetName(t, ("Tracker" + std::to_string(i + 1)).c_str());
      scene.SetInt(0, A_TRACKER, t, TrkF::Kind);  // no snapping
      scene.SetEnable(t, 0, true);
      // Each tracker moves along a straight line: at frame 10 it is at (0.01, 0.02), at frame 50
      // at (0.05, 0.1).
      for (int f = 0; f < 100; ++f) scene.SetPos2D(t, f, kTrkEnabled | kTrkValid, 0.001 * f, 0.002 * f, true, 0.5);
      for (int f : {10, 50}) {
        // A key is recorded twice, in the tracker's key list and as a flag on the frame's
        // position, so both are set for frames 10 and 50.
        scene.SetKey(t, f, 0.001 * f, 0.002 * f, true);
        scene.SetPos2D(t, f, kTrkEnabled | kTrkValid | kTrkKey, 0.001 * f, 0.002 * f, true, 0.5);
      }
      trackers.push_back(t);
    }
    scene.Accept("Fixture");
    scene.currentFrame = 10;
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so the window goes while the scene it
    // points to still exists.
    if (w) DestroyWindow(w);
  }
  // Opens the view over the selected trackers.
  VidudA* Open(const std::vector<int>& selected) {
    // The selection comes before the window because the view lists the selected trackers.
    scene.Begin(QM_BEGIN_TAG);
    for (int t : selected) scene.SetSelected(t, 1);
    scene.Accept("Select");
    scene.RefreshSelection();
    VidudACreate create{&scene, 4};
    // The creation data may live on the stack: CreateWindowEx delivers it to the window before it
    // returns.
    w = CreateWindowEx(0, kSimulClass, "RivadAduro", WS_OVERLAPPEDWINDOW, 300, 300, 500, 300, nullptr, nullptr,
                       nullptr, &create);
    VidudA* view = VidudAOf(w);
    // Records the expansion byte of frame 10, one value for each shown tracker, at every pause of
    // an animation. The lambda captures nothing, which is why it writes to a global.
    view->animationPause = [](VidudA* v) {
      std::vector<int> bytes;
      for (int t : v->show.trackers) bytes.push_back(GetTileByte(v->scene, kTileExpandId, t, 10));
      gSteps.push_back(bytes);
    };
    view->BuildTrackerList();
    return view;
  }
  // A command on the tile under the point.
  void Command(int id, POINT at) {
    // Stands in for the right click that opens the popup: a command takes its tile from this
    // point.
    VidudAOf(w)->lastRightClick = at;
    SendMessage(w, WM_COMMAND, static_cast<WPARAM>(id), 0);
  }
  // Coordinates are relative to the window's client area. SendMessage returns after the message is
  // handled, so the next line can already check the outcome.
  void Mouse(UINT msg, WPARAM keys, int x, int y) { SendMessage(w, msg, keys, MAKELPARAM(x, y)); }
  // Index 0 is the latest step; with no step to describe the result is an empty string.
  std::string LastStep() {
    Str name;
    return scene.DescribeUndo(&name, 0) ? name.Text() : "";
  }
  // The last argument asks for the tracked position itself, without the tracker's offset.
  void Pos(int t, int f, double* u, double* v) { scene.GetPos2D(t, f, u, v, nullptr, true); }
  QilI scene;
  ObjRef cam;
  std::vector<int> trackers;
  HWND w = nullptr;
};

TEST(TileLabels, AreasInTheirOrder) {
  TileLabelSizes m;
  m.frameW = 14, m.frameH = 12, m.strobeW = 7, m.nameW = 40, m.nameH = 12, m.A = 9, m.B = 12;
  // Rows of the top labels: 0 to 12 - 3 + 4 = 13; the name from 96 - 12 - 5 = 79.
  struct Case {
    int x, y, want;
  } const cases[] = {
      {97, 40, kTileExpandHandle}, {96, 40, kTileImage},     {1, 0, kTileFrameLabel},  {19, 13, kTileFrameLabel},
      {0, 5, kTileImage},          {20, 5, kTileImage},      {1, 14, kTileImage},      {82, 5, kTileStrobeLabel},
      {93, 13, kTileStrobeLabel},  {94, 5, kTileImage},      {81, 5, kTileImage},      {25, 79, kTileNameLabel},
      {69, 95, kTileNameLabel},    {24, 90, kTileImage},     {70, 90, kTileImage},     {48, 78, kTileImage},
      {48, 48, kTileImage},
  };
  // Many of the points sit in pairs on either side of a border. With a tile 96 wide, x = 97 is the
  // expansion handle and 96 still the image; the frame label ends at x = 19 and the name spans 25
  // to 69.
  for (const Case& c : cases) EXPECT_EQ(HitTestTileLabels(m, 96, 96, c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST_F(TileCommandTest, PopupStatesFollowTheTileAndTheView) {
  VidudA* view = Open({trackers[0]});
  ASSERT_EQ(view->show.mode, kTileFrameGrid);
  scene.Begin(QM_BEGIN_TAG);
  scene.SetDone(trackers[0], 1);
  scene.Accept("Lock");
  // The value is 2 and not 1, so the check mark has to come from any nonzero strobe byte.
  SetTileByte(&scene, kTileStrobeId, trackers[0], 10, 2);
  // The popup as the right-click menu resource carries it.
  HMENU menus = LoadMenu(AppInstance, kRightClickMenus);
  ASSERT_NE(menus, nullptr);
  HMENU menu = GetSubMenu(menus, kTileViewPopup);
  ASSERT_NE(menu, nullptr);
  // Returns the whole state word, so comparing it with MFS_CHECKED or 0 also proves that the item
  // is not grayed.
  const auto state = [&](UINT id) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    EXPECT_TRUE(GetMenuItemInfo(menu, id, FALSE, &info)) << id;
    return info.fState;
  };
  // Set by the test because the item's state is checked below.
  view->showErr = 0;
  SetVidudAMenuStates(view, menu, view->TileUnder(20, 20));
  EXPECT_EQ(state(IDM_VIDUDA_SHOW_FOM), static_cast<UINT>(MFS_CHECKED));
  EXPECT_EQ(state(IDM_VIDUDA_SHOW_ERR), 0u);
  EXPECT_EQ(state(IDM_TRK_DONE), static_cast<UINT>(MFS_CHECKED));
  EXPECT_EQ(state(IDM_VIDUDA_STROBE_THIS), static_cast<UINT>(MFS_CHECKED));
  EXPECT_EQ(state(IDM_VIDUDA_EXPAND_THIS), 0u);
  for (UINT id : {IDM_VIDUDA_SPOUSES, IDM_VIDUDA_LEFTS, IDM_VIDUDA_RIGHTS})
    EXPECT_EQ(state(id), static_cast<UINT>(MFS_GRAYED)) << "not a stereo shot";
  // This point lies below the last tile: the tracker can still be told, but there is no frame.
  SetVidudAMenuStates(view, menu, view->TileUnder(20, 250));
  EXPECT_EQ(state(IDM_TRK_DONE), static_cast<UINT>(MFS_CHECKED)) << "the only tracker, past its frames";
  EXPECT_EQ(state(IDM_VIDUDA_STROBE_THIS), 0u) << "no frame: enabled and unchecked";
  // Destroys the submenu as well, so menu must not be used or destroyed after this.
  DestroyMenu(menus);
}

// The cases build on each other, so their order matters: the first command sets the strobe byte
// and the same command clears it again. The expectations then tell the scopes apart, such as all
// frames of one tracker, all trackers at one frame, or everything.
TEST_F(TileCommandTest, StrobeAndExpansionCommandsReachTheirTrackersAndFrames) {
  VidudA* view = Open(trackers);
  ASSERT_EQ(view->show.mode, kTileTrackerGrid) << "three rows do not fit";
  const POINT second{view->g.pitchX + 20, 20};  // the second tracker at frame 10
  // The view's own list tells which tracker the second column shows.
  const int t0 = trackers[0], t1 = view->show.trackers[1];
  struct Case {
    int id;
    int32_t scratch;
    int tracker, frame, want;
  } const cases[] = {
      {IDM_VIDUDA_STROBE_THIS, kTileStrobeId, t1, 10, 1},  {IDM_VIDUDA_STROBE_THIS, kTileStrobeId, t1, 10, 0},
      {IDM_VIDUDA_STROBE_ALL_FRMS, kTileStrobeId, t1, 99, 1}, {IDM_VIDUDA_STROBE_ALL_FRMS, kTileStrobeId, t0, 99, 0},
      {IDM_VIDUDA_UNSTROBE_ALL_FRMS, kTileStrobeId, t1, 40, 0}, {IDM_VIDUDA_STROBE_ALL_TRK, kTileStrobeId, t0, 10, 1},
      {IDM_VIDUDA_STROBE_ALL_TRK, kTileStrobeId, t0, 11, 0}, {IDM_VIDUDA_UNSTROBE_ALL, kTileStrobeId, t0, 10, 0},
      {IDM_VIDUDA_EXPAND_ALL, kTileExpandId, t0, 77, 127},  {IDM_VIDUDA_CLOSE_ALL_FRMS, kTileExpandId, t1, 77, 0},
      {IDM_VIDUDA_CLOSE_ALL_FRMS, kTileExpandId, t0, 77, 127}, {IDM_VIDUDA_CLOSE_ALL, kTileExpandId, t0, 77, 0},
      {IDM_VIDUDA_EXPAND_ALL_FRMS, kTileExpandId, t1, 3, 127}, {IDM_VIDUDA_EXPAND_ALL_FRMS, kTileExpandId, t0, 3, 0},
  };
  for (const Case& c : cases) {
    Command(c.id, second);
    EXPECT_EQ(GetTileByte(&scene, c.scratch, c.tracker, c.frame), c.want) << c.id << " tracker " << c.tracker;
  }
}

TEST_F(TileCommandTest, AnimatedCommandsStepThroughQuarters) {
  VidudA* view = Open({trackers[0]});
  const POINT key{20, 20};  // frame 10, a key before 39 tracked frames and the key at 50
  gSteps.clear();
  Command(IDM_VIDUDA_EXPAND_THIS, key);
  // The run goes from the key at 10 to the key at 50, so the pauses see 10, 20 and 30 of its 40
  // frames. The end value 127, fully open, is set after the last pause.
  EXPECT_EQ(gSteps, (std::vector<std::vector<int>>{{10}, {20}, {30}})) << "run 40: 0.25, 0.5 and 0.75 of it";
  EXPECT_EQ(GetTileByte(&scene, kTileExpandId, trackers[0], 10), 127);
  gSteps.clear();
  Command(IDM_VIDUDA_CLOSE_ALL_TRK, key);
  EXPECT_EQ(gSteps, (std::vector<std::vector<int>>{{30}, {20}, {10}}));
  EXPECT_EQ(GetTileByte(&scene, kTileExpandId, trackers[0], 10), 0);
  // A key followed by two tracked frames closes with a run of 1.
  scene.Begin(QM_BEGIN_TAG);
  // Leaves out the valid flag, so tracking from the key at 10 now ends with frame 12.
  scene.SetPos2D(trackers[0], 13, kTrkEnabled, 0, 0, true, 0);
  scene.Accept("Lose frame 13");
  SetTileByte(&scene, kTileExpandId, trackers[0], 10, 5);
  gSteps.clear();
  Command(IDM_VIDUDA_CLOSE_ALL_TRK, key);
  // The quarters of a run of 1 are 0.75, 0.5 and 0.25, which round to 1, 0 and 0, with the half
  // going to the even number. The starting byte of 5 has no part in the steps.
  EXPECT_EQ(gSteps, (std::vector<std::vector<int>>{{1}, {0}, {0}}));
  EXPECT_EQ(GetTileByte(&scene, kTileExpandId, trackers[0], 10), 0);
  (void)view;
}

TEST_F(TileCommandTest, SceneCommandsAreOneNamedStepEach) {
  VidudA* view = Open(trackers);
  const POINT first{20, 20};
  // A copy, because the commands below change the selection from which the view makes its list.
  const std::vector<int> shown = view->show.trackers;
  const int t0 = shown[0];
  scene.Begin(QM_BEGIN_TAG);
  // The first and third share a colour and the second differs, so selecting by colour from the
  // first tile has to give the pattern 1, 0, 1.
  scene.SetColor(shown[0], 0x0000FF);
  scene.SetColor(shown[1], 0x00FF00);
  scene.SetColor(shown[2], 0x0000FF);
  scene.SetPos2D(shown[1], 10, kTrkEnabled, 0, 0, true, 0);  // lost at frame 10
  scene.Accept("Colours");
  const auto selected = [&] {
    std::vector<int> out;
    for (int t : shown) out.push_back(scene.GetInt(A_TRACKER, t, TrkF::Selected) != 0);
    return out;
  };
  Command(IDM_VIDUDA_SELCOLR, first);
  EXPECT_EQ(LastStep(), "Select by color");
  EXPECT_EQ(selected(), (std::vector<int>{1, 0, 1}));
  Command(IDM_VIDUDA_SELVALI, first);
  EXPECT_EQ(LastStep(), "Select only valid");
  EXPECT_EQ(selected(), (std::vector<int>{1, 0, 1})) << "the second is lost at the tile's frame";
  Command(IDM_VIDUDA_LOCKALL, first);
  EXPECT_EQ(LastStep(), "Lock all");
  for (int t : {shown[0], shown[2]}) EXPECT_TRUE(scene.IsDone(t));
  Command(IDM_VIDUDA_UNLOCKALL, first);
  EXPECT_EQ(LastStep(), "Unlock all");
  Command(IDM_TRK_DONE, first);
  EXPECT_EQ(LastStep(), "Toggle lock");
  // The toggle touches the clicked tile's tracker alone, while the lock commands before it reached
  // the others too.
  EXPECT_TRUE(scene.IsDone(t0));
  EXPECT_FALSE(scene.IsDone(shown[2]));
  Command(IDM_VIDUDA_ISZWT, first);
  EXPECT_EQ(LastStep(), "Toggle is ZWT");
  EXPECT_EQ(scene.GetInt(A_TRACKER, t0, TrkF::ZeroWeighted), 1);
  scene.Undo(1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t0, TrkF::ZeroWeighted), 0) << "undone as one step";
}

// Gives the camera a solved path and the tracker a solved point, so that the point projects to a
// definite place at frame 50. The command has to put the key there, and has to do nothing once the
// tracker is locked.
TEST_F(TileCommandTest, ExactifyKeysTheSolvedProjectionUnlessLocked) {
  VidudA* view = Open({trackers[0]});
  const int t = trackers[0];
  scene.Begin(QM_BEGIN_TAG);
  for (int f = 0; f < 100; ++f) {
    OldTransformKey pose{};
    // An unrotated camera that slides along x, 1.0 by frame 50, so the projected place differs
    // from frame to frame.
    pose.xform.m[0] = pose.xform.m[4] = pose.xform.m[8] = 1;
    pose.xform.m[9] = 0.02 * f;
    pose.state = 1;
    scene.SetObjPose(cam, f, &pose, kPathSolved);
    scene.SetObjSolvedFOV(cam, f, 1, 1.0);
  }
  scene.SetSolvedPos3D(t, Vector{0.3, -0.2, -5}, 1);
  scene.Accept("Solve");
  double pu, pv;
  ASSERT_TRUE(scene.ProjectSolved(t, 50, &pu, &pv));
  const POINT second{view->g.pitchX + 40, 40};  // frame 50
  Command(IDM_VIDUDA_EXACTIFY, second);
  EXPECT_EQ(LastStep(), "Set exact key");
  // FindKey gives an index into the tracker's keys, negative when the frame has none.
  const int k = scene.FindKey(t, 50);
  ASSERT_GE(k, 0);
  double ku, kv;
  scene.GetKey(t, k, &ku, &kv, true);
  EXPECT_NEAR(ku, pu, 1e-6);  // keys keep single precision
  EXPECT_NEAR(kv, pv, 1e-6);
  Str tip;
  ASSERT_EQ(SendMessage(w, WMU_GETTIPTEXT, reinterpret_cast<WPARAM>(&tip), MAKELPARAM(40, 40)), 1);
  EXPECT_NE(std::string(tip.Text()).find("\rError: "), std::string::npos) << "a solved tracker: " << tip.Text();
  // Locked, nothing moves.
  Command(IDM_TRK_DONE, second);
  scene.Begin(QM_BEGIN_TAG);
  // With the point moved from 0.3 to 0.5 the projection is a different one, so a key still at pu
  // shows that the command left it alone.
  scene.SetSolvedPos3D(t, Vector{0.5, -0.2, -5}, 1);
  scene.Accept("Move the solve");
  scene.RefreshSelection();
  Command(IDM_VIDUDA_EXACTIFY, second);
  scene.GetKey(t, scene.FindKey(t, 50), &ku, &kv, true);
  EXPECT_NEAR(ku, pu, 1e-6);  // keys keep single precision
}

TEST_F(TileCommandTest, ViewSettingsAndScrolling) {
  VidudA* view = Open({trackers[0]});
  for (int f = 0; f < 100; f += 2) SetTileByte(&scene, kTileExpandId, trackers[0], 10, 127);
  Command(IDM_VIDUDA_TOEND, POINT{0, 0});
  const int content = TileContentHeight(&scene, view->show, view->g);
  ASSERT_GT(content, view->g.H);
  // The furthest offset puts the last line of the content at the bottom of the view.
  EXPECT_EQ(view->yOffset, content - view->g.H);
  Command(IDM_VIDUDA_TOHOME, POINT{0, 0});
  EXPECT_EQ(view->yOffset, 0);
  view->yOffset = 40;
  Mouse(WM_RBUTTONDOWN, 0, view->g.W - 5, 30);
  EXPECT_EQ(view->yOffset, 0) << "a right click on the scroll bar";
  const int pitch = view->g.pitchX;
  Command(IDM_VIDUDA_BIGTILES, POINT{0, 0});
  EXPECT_EQ(view->bigTiles, 1);
  EXPECT_GT(view->g.pitchX, pitch);
  Command(IDM_VIDUDA_FORCEROW, POINT{0, 0});
  EXPECT_EQ(view->forceRow, 1);
  // The display mode is worked out while the list is built, so the list is rebuilt before the mode
  // is read.
  view->BuildTrackerList();
  EXPECT_EQ(view->show.mode, kTileRows);
  Command(IDM_VIDUDA_SHOW_FOM, POINT{0, 0});
  EXPECT_EQ(view->showFom, 0);
  const int ghost = VidudAMenuGhost;
  Command(IDM_GRH_KILLMENUGHOST, POINT{0, 0});
  EXPECT_EQ(TheWFPrefs->GetInt(52), !ghost);
  // The command toggles a preference that outlives this test, so the second call also puts it back
  // for the tests that follow.
  Command(IDM_GRH_KILLMENUGHOST, POINT{0, 0});
  EXPECT_EQ(TheWFPrefs->GetInt(52), ghost);
}

// With one tracker and nothing expanded, the first tile shows frame 10 at x = 0 and the second
// shows frame 50 one pitch further. The clicks aim at the labels along the tile's edges and at the
// gap after it.
TEST_F(TileCommandTest, LabelClicksSetTheFrameSelectStrobeAndExpand) {
  VidudA* view = Open({trackers[0]});
  const int tw = view->g.tileW, th = view->g.tileH, second = view->g.pitchX;  // frame 50
  Mouse(WM_LBUTTONDOWN, 0, second + 3, 3);
  EXPECT_EQ(scene.currentFrame, 50) << "the frame number";
  Mouse(WM_LBUTTONDOWN, 0, second + tw - 4, 3);
  EXPECT_EQ(GetTileByte(&scene, kTileStrobeId, trackers[0], 50), 1) << "the strobe mark";
  gSteps.clear();
  // From here on no hook is set, and the expansion below still has to reach its end value.
  view->animationPause = nullptr;
  Mouse(WM_LBUTTONDOWN, 0, tw + 3, 40);
  EXPECT_EQ(GetTileByte(&scene, kTileExpandId, trackers[0], 10), 127) << "the gutter opens frame 10";
  // The bottom middle of the tile is the name. With Shift the click toggles this tracker's
  // selection; further down, a plain click selects one tracker and drops the others.
  Mouse(WM_LBUTTONDOWN, MK_SHIFT, tw / 2, th - 3);
  EXPECT_EQ(LastStep(), "Unselect tracker");
  EXPECT_EQ(scene.GetInt(A_TRACKER, trackers[0], TrkF::Selected), 0);
  EXPECT_EQ(scene.flashTrackers.Count(), 1);
  // Unselected, the view is empty: select it again from a view of all three.
  DestroyWindow(w);
  view = Open(trackers);
  view->yOffset = 30;
  // At a scroll offset of 30 the tile is drawn 30 pixels higher, so the click moves up by the same
  // amount to hit the name.
  Mouse(WM_LBUTTONDOWN, 0, view->g.pitchX + tw / 2, th - 3 - 30);  // the tiles scrolled up
  EXPECT_EQ(LastStep(), "Select tracker");
  std::vector<int> selected;
  for (int t : trackers) selected.push_back(scene.GetInt(A_TRACKER, t, TrkF::Selected));
  EXPECT_EQ(selected, (std::vector<int>{0, 1, 0})) << "that one alone";
  // The new selection also sends the view back to the top.
  EXPECT_EQ(view->yOffset, 0);
}

TEST_F(TileCommandTest, StereoModesToggleAndNoneOfThemChangesAMonoShot) {
  VidudA* view = Open(trackers);
  // Choosing the active mode again returns to 0, while choosing another one switches straight to
  // it, as in the step from 3 to 1.
  const std::pair<int, int> steps[] = {{IDM_VIDUDA_SPOUSES, 1}, {IDM_VIDUDA_LEFTS, 2}, {IDM_VIDUDA_LEFTS, 0},
                                       {IDM_VIDUDA_RIGHTS, 3}, {IDM_VIDUDA_SPOUSES, 1}, {IDM_VIDUDA_SPOUSES, 0}};
  for (auto [id, mode] : steps) {
    Command(id, POINT{0, 0});
    EXPECT_EQ(view->stereo, mode) << id;
    view->BuildTrackerList();
    EXPECT_EQ(view->show.trackers.size(), 3u) << "a mono shot shows its own trackers";
  }
}

TEST_F(TileCommandTest, DragsMoveTheKeySlowWithControlAndCancelToTheStart) {
  VidudA* view = Open({trackers[0]});
  const int t = trackers[0];
  double su, sv, u0, v0, u, v;
  scene.GetSizeWH(t, 10, &su, &sv);
  Pos(t, 10, &u0, &v0);
  // Half a tile's width shows the tracker's size su, so one mouse pixel is worth su / (tileW / 2).
  // For a tile 96 pixels wide that is su / 48.
  const double unit = su / (view->g.tileW / 2);
  Mouse(WM_LBUTTONDOWN, 0, 40, 40);
  ASSERT_EQ(view->dragMode, kTileMoveKey);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 50, 40);
  Pos(t, 10, &u, &v);
  // The tile stays centred on the tracker, so pulling the image to the right moves the tracker to
  // the left in the frame, hence the minus sign.
  EXPECT_NEAR(u, u0 - 10 * unit, 1e-9) << "the image follows the mouse";
  // The same mouse position with Control added: the slow part counts from here and does not
  // rescale the 10 pixels already moved.
  Mouse(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, 50, 40);
  Pos(t, 10, &u, &v);
  EXPECT_NEAR(u, u0 - 10 * unit, 1e-9) << "no jump when Control goes down";
  Mouse(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, 70, 40);
  Pos(t, 10, &u, &v);
  // With Control a pixel counts a twentieth, so 20 pixels add one unit to the 10 before. The long
  // constant is 0.05 in single precision, widened to double.
  EXPECT_NEAR(u, u0 - 10 * unit - 20 * unit * 0.05000000074505806, 1e-9);
  Mouse(WM_LBUTTONUP, 0, 70, 40);
  EXPECT_EQ(view->dragMode, kTileIdle);
  EXPECT_EQ(LastStep(), "Move Tracker");
  // A drag cancelled by a right press leaves the tracker as it was.
  Pos(t, 10, &u0, &v0);
  const int keys = scene.KeyCount(t);
  Mouse(WM_LBUTTONDOWN, 0, 40, 40);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 80, 60);
  Mouse(WM_RBUTTONDOWN, MK_LBUTTON, 80, 60);
  EXPECT_EQ(view->dragMode, kTileIdle);
  Pos(t, 10, &u, &v);
  // Compared exactly, because cancelling has to bring back the old position itself and not move
  // back by the same distance.
  EXPECT_EQ(u, u0);
  EXPECT_EQ(v, v0);
  EXPECT_EQ(scene.KeyCount(t), keys);
  EXPECT_EQ(LastStep(), "Move Tracker") << "no step for the cancelled drag";
  // A locked tracker does not drag.
  Command(IDM_TRK_DONE, POINT{40, 40});
  Mouse(WM_LBUTTONDOWN, 0, 40, 40);
  EXPECT_EQ(view->dragMode, kTileIdle);
}

TEST_F(TileCommandTest, EscapeCancelsAKeyDragAndTheOffsetMarkDragsTheOffset) {
  VidudA* view = Open({trackers[0]});
  const int t = trackers[0];
  double u0, v0, u, v;
  Pos(t, 10, &u0, &v0);
  Mouse(WM_LBUTTONDOWN, 0, 40, 40);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 70, 20);
  ASSERT_EQ(view->dragMode, kTileMoveKey);
  // Escape arrives as a key message in the middle of the drag, with no button release before it.
  SendMessage(w, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(view->dragMode, kTileIdle);
  Pos(t, 10, &u, &v);
  EXPECT_EQ(u, u0);
  EXPECT_EQ(v, v0);
  // An active offset: its mark's right arm sits 4 to 8 pixels right of the
  // mark, which lies at the offset scaled into the tile.
  double su, sv;
  scene.GetSizeWH(t, 10, &su, &sv);
  scene.Begin(QM_BEGIN_TAG);
  scene.SetOffsetActive(t, 0, true);
  scene.SetOffset(t, 10, su / 4, 0);
  scene.Accept("Offset");
  // Half a tile stands for su, so an offset of su / 4 lies an eighth of the tile's width right of
  // the centre.
  const int X = view->g.tileW / 2 + view->g.tileW / 8, Y = view->g.tileH / 2;
  Mouse(WM_LBUTTONDOWN, 0, X + 6, Y);
  ASSERT_EQ(view->dragMode, kTileMoveOffset);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, X + 6 + 24, Y);
  Mouse(WM_LBUTTONUP, 0, X + 6 + 24, Y);
  EXPECT_EQ(LastStep(), "Change Offset");
  double ou, ov;
  scene.GetOffset(t, 10, &ou, &ov);
  // The 24 pixels count as 8, and the sign is positive because here the mark itself follows the
  // mouse, not the image under it.
  EXPECT_NEAR(ou, su / 4 + su * 24 / (view->g.tileW / 2) / 3, 1e-6) << "a third of the mouse's way";
  EXPECT_NEAR(ov, 0, 1e-9);
  Pos(t, 10, &u, &v);
  EXPECT_EQ(u, u0) << "the key stays";
}

TEST_F(TileCommandTest, AShiftDragMovesThePatternAndKeepsTheOffsetPoint) {
  VidudA* view = Open({trackers[0]});
  const int t = trackers[0];
  double su, sv;
  scene.GetSizeWH(t, 10, &su, &sv);
  scene.Begin(QM_BEGIN_TAG);
  scene.SetOffsetActive(t, 0, true);
  scene.SetOffset(t, 10, su / 4, 0);
  scene.Accept("Offset");
  // The raw pair is the tracked position; the point pair is read with the flag false and includes
  // the offset.
  double raw0[2], point0[2], raw[2], point[2];
  scene.GetPos2D(t, 10, &raw0[0], &raw0[1], nullptr, true);
  scene.GetPos2D(t, 10, &point0[0], &point0[1], nullptr, false);
  const double unit = su / (view->g.tileW / 2);
  Mouse(WM_LBUTTONDOWN, MK_SHIFT, 20, 30);
  ASSERT_EQ(view->dragMode, kTileMoveKeepOffset);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 30, 30);
  Mouse(WM_LBUTTONUP, MK_SHIFT, 30, 30);
  EXPECT_EQ(LastStep(), "Drag tracker, not offset");
  scene.GetPos2D(t, 10, &raw[0], &raw[1], nullptr, true);
  scene.GetPos2D(t, 10, &point[0], &point[1], nullptr, false);
  EXPECT_NEAR(raw[0], raw0[0] - 10 * unit, 1e-6) << "the pattern follows the mouse";
  // The point is the position plus the offset. When the position goes back by 10 units, the offset
  // has to grow by 10 units for the point to stay.
  EXPECT_NEAR(point[0], point0[0], 1e-6) << "the offset point stays";
  EXPECT_NEAR(point[1], point0[1], 1e-6);
}

TEST_F(TileCommandTest, TheMiddleButtonPansAndARightPressPutsItBack) {
  VidudA* view = Open({trackers[0]});
  SetTileByte(&scene, kTileExpandId, trackers[0], 10, 127);
  view->BuildTrackerList();
  // The extra 100 pixels leave room below, so the offsets of 50 and 80 are not cut off at the end
  // of the content.
  ASSERT_GT(TileContentHeight(&scene, view->show, view->g), view->g.H + 100);
  view->yOffset = 50;
  Mouse(WM_MBUTTONDOWN, 0, 100, 100);
  ASSERT_EQ(view->dragMode, kTilePan);
  Mouse(WM_MOUSEMOVE, MK_MBUTTON, 100, 70);
  // Thirty pixels up add 30 to the offset of 50. The next move is 100 below the press and would
  // give -50, which is held at 0.
  EXPECT_EQ(view->yOffset, 80) << "the tiles follow the mouse";
  Mouse(WM_MOUSEMOVE, MK_MBUTTON, 100, 200);
  EXPECT_EQ(view->yOffset, 0) << "held at the top";
  Mouse(WM_RBUTTONDOWN, MK_MBUTTON, 100, 200);
  EXPECT_EQ(view->dragMode, kTileIdle);
  // The right press restores the offset from the moment of the press, not the last one shown.
  EXPECT_EQ(view->yOffset, 50);
}

TEST_F(TileCommandTest, TheScrollBarPagesDragsItsKnobAndJumps) {
  VidudA* view = Open({trackers[0]});
  SetTileByte(&scene, kTileExpandId, trackers[0], 10, 127);
  view->BuildTrackerList();
  const int C = TileContentHeight(&scene, view->show, view->g), H = view->g.H, bar = view->g.W - 5;
  // Content over four times the view's height keeps the knob short, which leaves room on the bar
  // below it for a page click.
  ASSERT_GT(C, 4 * H);
  // A page is one row less than the view, so one row stays in sight across the jump.
  const int page = H - view->g.pitchY;
  Mouse(WM_LBUTTONDOWN, 0, bar, H - 10);
  EXPECT_EQ(view->yOffset, page) << "below the knob: a page down";
  Mouse(WM_LBUTTONDOWN, 0, bar, 1);
  EXPECT_EQ(view->yOffset, 0) << "above it: a page up";
  Mouse(WM_LBUTTONDOWN, 0, bar, 5);
  ASSERT_EQ(view->dragMode, kTileKnob);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, bar, 25);
  // One pixel of knob travel is worth C / H pixels of content. Here the knob moved 20 pixels, from
  // 5 to 25.
  EXPECT_EQ(view->yOffset, static_cast<int>(std::nearbyint(static_cast<double>(C) / H * 20)));
  Mouse(WM_RBUTTONDOWN, MK_LBUTTON, bar, 25);
  EXPECT_EQ(view->dragMode, kTileIdle);
  EXPECT_EQ(view->yOffset, 0) << "a right press puts the knob back";
  Mouse(WM_LBUTTONDOWN, 0, bar, 5);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, bar, 15);
  Mouse(WM_LBUTTONUP, 0, bar, 15);
  EXPECT_EQ(view->dragMode, kTileIdle);
  EXPECT_EQ(view->yOffset, static_cast<int>(std::nearbyint(static_cast<double>(C) / H * 10))) << "kept";
  Mouse(WM_LBUTTONDBLCLK, 0, bar, H / 2);
  // A double click jumps so that the chosen place lies in the middle of the view: the bar position
  // scaled to the content, less half the view's height.
  EXPECT_EQ(view->yOffset, static_cast<int>(std::nearbyint(static_cast<double>(C) / H * (H / 2) - H / 2.0)));
  Mouse(WM_LBUTTONDBLCLK, 0, bar, H - 1);
  EXPECT_EQ(view->yOffset, C - H) << "held at the end";
}

TEST_F(TileCommandTest, ShiftRightClickTogglesTheKeyAndTheTipDescribesTheTile) {
  VidudA* view = Open({trackers[0]});
  const int second = view->g.pitchX;  // frame 50, a key
  Mouse(WM_RBUTTONDOWN, MK_SHIFT, second + 40, 40);
  EXPECT_EQ(LastStep(), "Remove Key");
  // A negative index means that frame 50 no longer has a key.
  EXPECT_LT(scene.FindKey(trackers[0], 50), 0);
  Str tip;
  // The text goes into the Str whose address is passed in WPARAM. The result is 1 when there is a
  // tip and 0 when there is none.
  EXPECT_EQ(SendMessage(w, WMU_GETTIPTEXT, reinterpret_cast<WPARAM>(&tip), MAKELPARAM(40, 40)), 1);
  // Frame 50 is tracked again without its key: the frames show nothing (no
  // files), so it is lost and 99 frames stay valid.
  EXPECT_EQ(std::string(tip.Text()).rfind("Tracker1 supervised\rValid 0-99 (99 frames, 1 keys)", 0), 0u)
      << tip.Text();
  EXPECT_EQ(SendMessage(w, WMU_GETTIPTEXT, reinterpret_cast<WPARAM>(&tip), MAKELPARAM(view->g.tileW + 4, 40)), 0)
      << "the gutter has no tip";
}

TEST_F(TileCommandTest, SizingSnapsToWholeColumns) {
  VidudA* view = Open({trackers[0]});
  RECT frame{0, 0, 0, 0};
  AdjustWindowRect(&frame, 0x10CD0000, TRUE);
  const int extra = frame.right - frame.left, pitch = view->g.pitchX;
  // Three and a half columns and one pixel more, so the nearest whole number is four. The frame's
  // extra width and the fixed 12 pixels are no part of a column.
  RECT r{100, 100, 100 + extra + 12 + 3 * pitch + pitch / 2 + 1, 400};
  EXPECT_EQ(SendMessage(w, WM_SIZING, 2, reinterpret_cast<LPARAM>(&r)), 1);
  // The handler changes the rectangle in place and returns 1 to say so; for the left edge it
  // returns 0 and the rectangle keeps its values.
  EXPECT_EQ(r.right, 100 + extra + 4 * pitch + 12);
  RECT left{100, 100, 333, 400};
  EXPECT_EQ(SendMessage(w, WM_SIZING, 1, reinterpret_cast<LPARAM>(&left)), 0) << "the left edge is left alone";
  EXPECT_EQ(left.right, 333);
}

}  // namespace

namespace {

TEST_F(TileCommandTest, AltDragsTheFrameAQuarterPerPixelAndCancelsBack) {
  VidudA* view = Open({trackers[0]});
  // The modifier is set only around the press: what the drag does is decided there and holds after
  // the key is let go.
  SetHardwareModifierFlags(kModCommand);  // VK_MENU
  Mouse(WM_LBUTTONDOWN, 0, 100, 40);
  SetHardwareModifierFlags(0);
  ASSERT_EQ(view->dragMode, kTileFrameDrag);
  struct Step {
    int x, frame;
  } const steps[] = {{140, 20}, {102, 10}, {106, 12}, {20, 0}, {470, 99}, {160, 25}};  // 2 px: 0.5 rounds to 0
  // The frame is 10 plus a quarter of the distance from the press at x = 100, rounded, halves to
  // even, and held within 0 to 99. So 106 gives 1.5, rounded to 2, and frame 12, while 20 gives
  // -20 and frame 0. Each position counts from the press, so a move past an end loses nothing.
  for (const Step& s : steps) {
    Mouse(WM_MOUSEMOVE, MK_LBUTTON, s.x, 40);
    EXPECT_EQ(scene.currentFrame, s.frame) << s.x;
  }
  Mouse(WM_LBUTTONUP, 0, 160, 40);
  EXPECT_EQ(view->dragMode, kTileIdle);
  EXPECT_EQ(scene.currentFrame, 25);
  // Cancelled by a right press or the loss of the capture: back to the
  // frame at the press.
  for (UINT cancel : {static_cast<UINT>(WM_RBUTTONDOWN), static_cast<UINT>(WM_CAPTURECHANGED)}) {
    SetHardwareModifierFlags(kModCommand);  // VK_MENU
    Mouse(WM_LBUTTONDOWN, 0, 100, 40);
    SetHardwareModifierFlags(0);
    Mouse(WM_MOUSEMOVE, MK_LBUTTON, 200, 40);
    // The second drag starts at frame 25, and 100 pixels add 25.
    EXPECT_EQ(scene.currentFrame, 50);
    Mouse(cancel, 0, 200, 40);
    EXPECT_EQ(view->dragMode, kTileIdle) << cancel;
    EXPECT_EQ(scene.currentFrame, 25) << cancel;
  }
}

TEST_F(TileCommandTest, ControlMiddleScrubsTimeAndARightPressGoesBack) {
  VidudA* view = Open({trackers[0]});
  SetEventModifierFlags(kModControl);
  Mouse(WM_MBUTTONDOWN, MK_MBUTTON | MK_CONTROL, 100, 40);
  SetEventModifierFlags(0);
  ASSERT_EQ(view->dragMode, kTileScrub);
  // Positions are taken relative to the view's stored reference, not to the coordinates sent with
  // the press.
  const int x0 = view->reference.x;  // the cursor at the press
  Mouse(WM_MOUSEMOVE, MK_MBUTTON | MK_CONTROL, x0 + 100, 40);
  EXPECT_EQ(scene.currentFrame, 12) << "Control held: 0.02 frames a pixel";
  Mouse(WM_MOUSEMOVE, MK_MBUTTON, x0 + 150, 40);
  EXPECT_EQ(scene.currentFrame, 12) << "letting go of Control starts a segment without a jump";
  // The new segment starts at x0 + 150, so this move counts 100 pixels, or 10 frames.
  Mouse(WM_MOUSEMOVE, MK_MBUTTON, x0 + 250, 40);
  EXPECT_EQ(scene.currentFrame, 22) << "then 0.1 frames a pixel";
  Mouse(WM_MBUTTONUP, 0, x0 + 250, 40);
  EXPECT_EQ(view->dragMode, kTileIdle);
  EXPECT_EQ(scene.currentFrame, 22) << "the release keeps the frame";
  SetEventModifierFlags(kModControl);
  Mouse(WM_MBUTTONDOWN, MK_MBUTTON | MK_CONTROL, 100, 40);
  SetEventModifierFlags(0);
  // The reference is read again because the second press set a new one. With Control, 200 pixels
  // add 4 frames to 22.
  Mouse(WM_MOUSEMOVE, MK_MBUTTON | MK_CONTROL, view->reference.x + 200, 40);
  EXPECT_EQ(scene.currentFrame, 26);
  Mouse(WM_RBUTTONDOWN, MK_MBUTTON, view->reference.x + 200, 40);
  EXPECT_EQ(view->dragMode, kTileIdle);
  // Back to the frame at the second press, not to frame 10 of the first.
  EXPECT_EQ(scene.currentFrame, 22);
}

}  // namespace

namespace {

// The same right press has two meanings on the bar: it scrolls home when nothing is being dragged,
// and during a knob drag it restores the offset from the drag's start. Starting from 300 keeps the
// two results apart.
TEST_F(TileCommandTest, ARightPressOnTheBarGoesHomeUnlessAKnobDragGoesBack) {
  VidudA* view = Open({trackers[0]});
  SetTileByte(&scene, kTileExpandId, trackers[0], 10, 127);
  view->BuildTrackerList();
  const int H = view->g.H, bar = view->g.W - 5;
  ASSERT_GT(TileContentHeight(&scene, view->show, view->g), 4 * H);
  view->yOffset = 300;
  Mouse(WM_RBUTTONDOWN, 0, bar, 40);
  EXPECT_EQ(view->yOffset, 0) << "no knob drag: home";
  view->yOffset = 300;
  // The offset was set by hand, so the stored knob rectangle is out of date until a paint; the
  // middle read next depends on it.
  SendMessage(w, WM_PAINT, 0, 0);  // places the knob
  const int knobMiddle = (view->knob.top + view->knob.bottom) / 2;
  Mouse(WM_LBUTTONDOWN, 0, bar, knobMiddle);
  ASSERT_EQ(view->dragMode, kTileKnob);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, bar, knobMiddle + 30);
  EXPECT_GT(view->yOffset, 300);
  Mouse(WM_RBUTTONDOWN, MK_LBUTTON, bar, knobMiddle + 30);
  EXPECT_EQ(view->dragMode, kTileIdle);
  EXPECT_EQ(view->yOffset, 300) << "the knob drag's start";
}

}  // namespace

namespace {

TEST_F(TileCommandTest, TheTipAsksItsOwnWindowForTheText) {
  VidudA* view = Open({trackers[0]});
  char* text = view->GetTipText(w, POINT{40, 40});
  ASSERT_NE(text, nullptr);
  // Searching backwards from position 0 can match only at the start, so this checks how the text
  // begins. The fixture's tracker is valid on all 100 frames and has two keys.
  EXPECT_EQ(std::string(text).rfind("Tracker1 supervised\rValid 0-99 (100 frames, 2 keys)", 0), 0u) << text;
  // The returned text belongs to the caller and is released with free; without a tip the pointer
  // is null.
  free(text);
  EXPECT_EQ(view->GetTipText(w, POINT{view->g.tileW + 4, 40}), nullptr) << "the gutter";
  EXPECT_EQ(view->GetTipText(w, POINT{view->g.W - 4, 40}), nullptr) << "the scroll bar";
  EXPECT_EQ(view->colourIndex, 73);
}

}  // namespace
