// The 3-D object panel: the creation list, the mesh, colour and export
// controls, path keys and resets, closing, and the spinner drags with their
// undo steps.
#include "panels/xyzpanel.h"

#include <string>
#include <vector>

#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/keys.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/translate.h"
#include "ui/viewrefresh.h"

namespace {

// Message boxes answer from a queue and are recorded.
std::vector<std::string>& Asked() {
  // One list serves the whole program, built at the first call, so SetUp has to empty it between
  // tests.
  static std::vector<std::string> asked;
  return asked;
}
// Answers are used up from the front, one for each box, so a test queues them in the order in
// which the boxes will appear.
std::vector<int>& Answers() {
  static std::vector<int> answers;
  return answers;
}
// Boxes arrive with template -1; a dialog with a real template gets kNoAnswer and is neither
// recorded nor charged to the queue.
int AnswerBox(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  // Building a std::string from a null pointer is undefined, hence the fallback.
  Asked().push_back(text ? text : "");
  // An unexpected box is refused instead of waiting for a user, and its text is already recorded
  // for the test to find.
  if (Answers().empty()) return IDCANCEL;
  const int a = Answers().front();
  Answers().erase(Answers().begin());
  return a;
}

// Each test gets a new scene with one camera and an open panel over it. The helpers change the
// scene directly inside Quiet, and then Command and Notify send the panel the messages its
// controls would send. The panel shows such direct changes after a Refresh, which the two
// selection helpers do themselves.
class XyzPanelTest : public WindowTest {
 protected:
  XyzPanelTest() : qi(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    // The preferences are global and outlive a test, so they are created just once.
    if (!TheWFPrefs) WFPStore::Create();
    cam = NewScene(&qi);
    // A dialog cannot be created while a window class named in its template is unregistered, so
    // the controls are registered before the panel opens.
    RegisterButt();
    RegisterBoxer();
    RegisterChekr();
    RegisterGroupAndTextControls();
    RegisterSpinner();
    RegisterSwatch();
    Asked().clear();
    Answers().clear();
    SetDialogAnswerHook(AnswerBox);
    parent = Top(100, 100, 300, 800);
    panel = OpenXyzPanel(&qi, parent);
    // A fatal failure here skips the test body but not TearDown, which is why that checks the
    // handle.
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    // A test that stopped while Control was held down must not pass it on to the next one.
    SetHardwareModifierFlags(0);
    if (panel && IsWindow(panel)) DestroyWindow(panel);
    SetDialogAnswerHook(nullptr);
    WindowTest::TearDown();
  }
  template <class F>
  void Quiet(F f) {
    // A counter, not a flag: a nested call returns to the outer level instead of ending it.
    qi.mondoDepth++;
    f();
    qi.mondoDepth--;
  }
  int Mesh(int color = 0xFFFFFF) {
    int m = -1;
    Quiet([&] {
      m = CreateMesh(&qi);
      qi.SetInt(color, A_MESH, m, MeshF::Color);
    });
    return m;
  }
  // Meshes are added to what is already selected. The Delete test relies on this to have a tracker
  // and meshes selected together.
  void SelectMeshes(std::initializer_list<int> meshes) {
    Quiet([&] {
      for (int m : meshes) SetMeshSelectedState(&qi, m, true);
    });
    Refresh();
  }
  // The refresh at the end picks up the tool mode too, so qi.ui.toolType is set before this call
  // where the mode matters.
  void SelectCamera() {
    Quiet([&] {
      ObjThing item(&qi, cam.row);
      SelectThing(&qi, &item);
    });
    Refresh();
  }
  // Sent and not posted, so the controls are up to date when this returns.
  void Refresh() { SendMessage(panel, WMU_PANELREFRESH, 0, 0); }
  HWND Item(int id) { return GetDlgItem(panel, id); }
  void Command(int id, int code = 0) {
    SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
  }
  // The message has room for the control's id and the flags but not for the number, so the value
  // is put into the spinner first, where the panel can read it.
  void Notify(int id, double v, WPARAM flags) {
    SpinnerSetValue(SpinnerOf(Item(id)), v);
    SendMessage(panel, WMU_SPINNERNOTIFY, static_cast<WPARAM>(id) | flags, reinterpret_cast<LPARAM>(Item(id)));
  }
  double Value(int id) { return SpinnerOf(Item(id))->value; }
  // The last step's label without the size the history adds.
  std::string LastStep() {
    Str s;
    std::string text = qi.DescribeUndo(&s, 0) ? s.Text() : "";
    // The search is for the last space followed by a bracket, so "Deleted path key(s)" keeps its
    // own bracket, which has no space before it, and loses just the size after it.
    if (const size_t at = text.rfind(" ("); at != std::string::npos && text.back() == ')') text.resize(at);
    return text;
  }
  int Steps() { return qi.undoable.Count(); }
  // A keyed entry with every channel unkeyed but the ones in `keyed`.
  HexKey Entry(double x, int keyed = 0) {
    HexKey k{};
    k.x = x;
    k.state = 2;
    // A set bit in 0x3f00 means that the channel is not keyed. Keying 0x800 leaves 0x3700, and
    // passing 0x3f00 keys them all and leaves 0.
    k.keyTypes = 0x3f00 & ~keyed;
    return k;
  }
  // Every fifth frame is a key and the others are plain solved entries: 30 frames give keys at 0,
  // 5, 10, 15, 20 and 25. The x of each entry is its frame number, which shows later where a
  // copied key came from.
  void Solve(int frames) {
    Quiet([&] {
      for (int f = 0; f < frames; ++f) {
        HexKey k = Entry(f, 0x3f00);
        k.state = f % 5 == 0 ? 2 : 1;
        qi.SetObjPathKey(cam, f, &k, kPathSolved);
        qi.SetObjSolvedFOV(cam, f, k.state, 0.5);
      }
    });
  }
  // Returned as a vector so that one comparison covers all three axes.
  std::vector<double> Scale(int m) {
    Vector v{};
    qi.Get(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::Scale);
    return {v.x, v.y, v.z};
  }
  double Divisions(int m, int i) {
    Vector v{};
    qi.Get(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::Divisions);
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
  }

  QilI qi;
  ObjRef cam;
  HWND parent = nullptr, panel = nullptr;
};

TEST(XyzCreationKinds, ListPositionsAndKindsAreInverse) {
  // The list order departs from the kind numbers in the middle. Rows 6, 7 and 8 hold kinds 11, 13
  // and 12, which pushes the following kinds down by three: row 9 is kind 6 and row 13 is kind 10.
  // From 14 on they agree again.
  struct {
    int position, kind;
  } cases[] = {{0, 0}, {5, 5}, {6, 11}, {7, 13}, {8, 12}, {9, 6}, {11, 8}, {13, 10}, {14, 14}, {20, 20}};
  for (const auto& c : cases) {
    EXPECT_EQ(ListIndexToCreationKind(c.position), c.kind) << c.position;
    EXPECT_EQ(CreationKindToListIndex(c.kind), c.position) << c.kind;
  }
  // No kind maps to no row; -1 is also what a combo box uses for an empty selection.
  EXPECT_EQ(CreationKindToListIndex(-1), -1);
}

TEST_F(XyzPanelTest, ChoosingDiskStoresItsKindAndAChoiceDuringACreationIsPutBack) {
  HWND list = Item(kXyzCreateList);
  ASSERT_EQ(SendMessage(list, CB_GETCOUNT, 0, 0), 14);
  // CB_SETCURSEL does not notify the parent, so the selection change is sent by hand; its code is
  // 1.
  SendMessage(list, CB_SETCURSEL, 6, 0);
  Command(kXyzCreateList, 1);
  EXPECT_EQ(qi.ui.createType, 11);
  EXPECT_EQ(qi.ui.createMshMode, 1) << "choosing a kind starts creating";
  // Mid-creation the list goes back and nothing changes.
  qi.creationClickCount = 1;
  SendMessage(list, CB_SETCURSEL, 10, 0);
  Command(kXyzCreateList, 1);
  EXPECT_EQ(qi.ui.createType, 11);
  // The list must return to row 6, or it would show a kind other than the stored 11.
  EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), 6);
}

TEST_F(XyzPanelTest, RefreshFollowsTheSelectionAndTheToolMode) {
  Refresh();
  for (int id : {kXyzSpinX, kXyzDistance, kXyzOpacity, kXyzMakeKey, kXyzReset, kXyzBlast, kXyzVtxCache, kXyzSwatch,
                 kXyzDelete, kXyzExportable})
    EXPECT_FALSE(IsWindowEnabled(Item(id))) << "nothing selected: " << id;
  EXPECT_EQ(static_cast<int>(GetSwatchColor(Item(kXyzSwatch))), kXyzNoColor);
  // A camera moves and rotates but neither scales nor has segments.
  struct {
    int mode, kind;
    bool enabled;
    int down;
  } cases[] = {{0, 3, true, kXyzMove}, {1, kSpinnerAngle, true, kXyzRotate}, {2, kSpinnerDecimal, false, kXyzScale},
               {3, kSpinnerInteger, false, kXyzSegments}};
  for (const auto& c : cases) {
    // The mode comes before the selection because the refresh inside SelectCamera reads it.
    qi.ui.toolType = c.mode;
    SelectCamera();
    // The spinner's kind follows the mode even in modes 2 and 3, where a camera leaves it
    // disabled.
    EXPECT_EQ(SpinnerOf(Item(kXyzSpinY))->kind, c.kind) << c.mode;
    EXPECT_EQ(IsWindowEnabled(Item(kXyzSpinY)) != 0, c.enabled) << c.mode;
    EXPECT_TRUE(IsWindowEnabled(Item(kXyzMakeKey)));
    EXPECT_EQ(IsWindowEnabled(Item(kXyzDistance)) != 0, c.mode == 0) << c.mode;
    // All four buttons are looked at, so a button left down from the previous mode fails as well.
    for (int id : {kXyzMove, kXyzRotate, kXyzScale, kXyzSegments})
      EXPECT_EQ(SendMessage(Item(id), BM_GETCHECK, 0, 0) > 0, id == c.down) << c.mode << " " << id;
  }
}

TEST(XyzTooltips, TheVertexCacheTableGoesInFrontOfThePanels) {
  static const ToolTipRow rows[] = {{1, "cache"}, {0, nullptr}};
  RegisterXyzTooltipTables(rows);
  ASSERT_NE(TheToolTipTables, nullptr);
  EXPECT_STREQ(TheToolTipTables->name, "vtxcache");
  ASSERT_NE(TheToolTipTables->next, nullptr);
  EXPECT_STREQ(TheToolTipTables->next->name, "xyzpan");
}

TEST_F(XyzPanelTest, BackFacesFollowTheFirstSelectedMesh) {
  const int a = Mesh(), b = Mesh(), c = Mesh();
  Quiet([&] {
    qi.SetInt(0, A_MESH, a, MeshF::BackFace);
    qi.SetInt(1, A_MESH, b, MeshF::BackFace);
    qi.SetInt(1, A_MESH, c, MeshF::BackFace);
  });
  // The first mesh has 0, so all three are set to 1. Toggling each mesh by itself would give 1, 0,
  // 0.
  SelectMeshes({a, b, c});
  Command(kXyzBackFaces);
  for (int m : {a, b, c}) EXPECT_EQ(qi.GetInt(A_MESH, m, MeshF::BackFace), 1) << m;
  EXPECT_EQ(LastStep(), "Backface");
  // Without a selected mesh nothing is recorded.
  Quiet([&] { SelectThing(&qi, nullptr); });
  // Counted after the deselection, so that the comparison covers the button alone.
  const int before = Steps();
  Command(kXyzInvertNormals);
  EXPECT_EQ(Steps(), before);
}

TEST_F(XyzPanelTest, DeleteTakesSelectedMeshesBeforeTrackers) {
  const int a = Mesh(), b = Mesh();
  Mesh();  // stays
  int t = -1;
  // The tracker is selected together with the meshes, so the first Delete has to choose between
  // the two.
  Quiet([&] {
    t = qi.CreateTracker(cam.row);
    qi.SetSelected(t, 1);
  });
  SelectMeshes({a, b});
  Command(kXyzDelete);
  EXPECT_EQ(LastStep(), "Delete meshes");
  EXPECT_EQ(qi.GetSafeCount(A_MESH), 1);
  EXPECT_EQ(qi.GetSafeCount(A_TRACKER), 1) << "the trackers wait for the next Delete";
  // The selected meshes are gone, so this press falls through to the tracker; the unselected mesh
  // must survive both.
  Command(kXyzDelete);
  EXPECT_EQ(LastStep(), "Delete trackers");
  EXPECT_EQ(qi.GetSafeCount(A_TRACKER), 0);
  EXPECT_EQ(qi.GetSafeCount(A_MESH), 1);
}

TEST_F(XyzPanelTest, SwatchShowsTheSharedColourOrTheMixedOne) {
  int t1 = -1, t2 = -1;
  Quiet([&] {
    t1 = qi.CreateTracker(cam.row);
    t2 = qi.CreateTracker(cam.row);
    qi.SetInt(0x0000FF, A_TRACKER, t1, TrkF::Color);
    qi.SetInt(0x00FF00, A_TRACKER, t2, TrkF::Color);
    qi.SetSelected(t1, 1);
    qi.SetSelected(t2, 1);
  });
  Refresh();
  // Trackers of different colours give the default colour, unlike meshes, whose mixed selection
  // shows kXyzNoColor below.
  EXPECT_EQ(static_cast<int>(GetSwatchColor(Item(kXyzSwatch))), kDefaultColor);
  // The trackers would otherwise still be selected when the meshes are added.
  Quiet([&] { qi.DeselectAll(); });
  const int a = Mesh(0x112233), b = Mesh(0x445566);
  SelectMeshes({a, b});
  EXPECT_EQ(static_cast<int>(GetSwatchColor(Item(kXyzSwatch))), kXyzNoColor);
  Quiet([&] { qi.SetInt(0x112233, A_MESH, b, MeshF::Color); });
  Refresh();
  EXPECT_EQ(static_cast<int>(GetSwatchColor(Item(kXyzSwatch))), 0x112233);
}

TEST_F(XyzPanelTest, ACancelledChooserLeavesAMixedSelectionsColours) {
  const int a = Mesh(0x112233), b = Mesh(0x445566);
  SelectMeshes({a, b});
  const int before = Steps();
  Command(kXyzSwatch);  // the swatch still shows what the refresh set
  EXPECT_EQ(qi.GetInt(A_MESH, a, MeshF::Color), 0x112233);
  EXPECT_EQ(qi.GetInt(A_MESH, b, MeshF::Color), 0x445566);
  EXPECT_EQ(Steps(), before);
  // A new colour in the swatch stands for an accepted choice. The command before it found the
  // colour that the last refresh had set, and so counted as a cancel.
  SetSwatchColor(Item(kXyzSwatch), 0x0A0B0C);
  Command(kXyzSwatch);
  EXPECT_EQ(qi.GetInt(A_MESH, a, MeshF::Color), 0x0A0B0C);
  EXPECT_EQ(qi.GetInt(A_MESH, b, MeshF::Color), 0x0A0B0C);
  EXPECT_EQ(LastStep(), "Set Color");
}

TEST_F(XyzPanelTest, ExportableShowsTheMixedState) {
  const int a = Mesh(), b = Mesh();
  Quiet([&] {
    qi.SetInt(1, A_MESH, a, MeshF::IsExported);
    qi.SetInt(0, A_MESH, b, MeshF::IsExported);
  });
  SelectMeshes({a, b});
  EXPECT_TRUE(IsWindowEnabled(Item(kXyzExportable)));
  // 2 is the indeterminate state of a three-state check box, and 1 is checked.
  EXPECT_EQ(IsDlgButtonChecked(panel, kXyzExportable), 2u);
  // CheckDlgButton changes the mark without a click notification, so the command has to follow.
  CheckDlgButton(panel, kXyzExportable, 1);
  Command(kXyzExportable);
  EXPECT_EQ(qi.GetInt(A_MESH, b, MeshF::IsExported), 1);
  EXPECT_EQ(LastStep(), "Set Exportable");
  Refresh();
  EXPECT_EQ(IsDlgButtonChecked(panel, kXyzExportable), 1u);
}

TEST_F(XyzPanelTest, ClosingTurnsOffOnlyWhatWasOffAtOpening) {
  struct {
    int lockAtOpen, expectedAfter;
  } cases[] = {{0, 0}, {1, 1}};
  for (const auto& c : cases) {
    // The panel remembers the lock as it was at opening, so it is closed and opened again after
    // the lock is set.
    DestroyWindow(panel);
    qi.ui.shouldLock = c.lockAtOpen;
    panel = OpenXyzPanel(&qi, parent);
    // Starting at 0, the button gives 1 and closing returns it to 0. Starting at 1, the button
    // gives 0, the test puts 1 back, and closing must leave it on.
    Command(kXyzLock);
    if (!c.lockAtOpen) {
      EXPECT_EQ(qi.ui.shouldLock, 1);
    }
    else qi.ui.shouldLock = 1;  // toggled off and on again
    DestroyWindow(panel);
    EXPECT_EQ(qi.ui.shouldLock, c.expectedAfter) << c.lockAtOpen;
    EXPECT_EQ(qi.panelWindows[kXyzPanelIndex], nullptr);
  }
  // The loop has already destroyed the window, so TearDown gets nothing to close.
  panel = nullptr;
}

TEST_F(XyzPanelTest, ResetClearsTheSolveWithoutAskingThenAsksAboutTheSeedPath) {
  Solve(20);
  Quiet([&] {
    HexKey k = Entry(1, 0x100);
    qi.SetObjPathKey(cam, 3, &k, kPathSeed);
  });
  SelectCamera();
  Command(kXyzReset);
  // The message part is evaluated just on failure, when the list has an entry, so front() is not
  // called on an empty list.
  EXPECT_TRUE(Asked().empty()) << Asked().front();
  EXPECT_EQ(qi.GetSafeCount(A_OBJ, cam.row, ObjF::SolvedPath), 0);
  EXPECT_EQ(qi.GetSafeCount(A_OBJ, cam.row, ObjF::SolvedFov), 0);
  EXPECT_EQ(LastStep(), "Reset solved path");
  // With the solve gone the next press asks about the seed path. Without a queued OK the box would
  // be cancelled and the key would stay.
  Answers() = {IDOK};
  Command(kXyzReset);
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0], "Solved path already erased.\rRemove keys from seed path?");
  HexKey k{};
  qi.GetObjPathKey(cam, 3, &k, kPathSeed);
  // The frame may still have an entry; what matters is that it is no longer a key.
  EXPECT_NE(k.state, 2);
  EXPECT_EQ(LastStep(), "Reset seed path");
}

TEST_F(XyzPanelTest, ResetAndBlastNeedACameraOrObject) {
  for (int id : {kXyzReset, kXyzBlast}) {
    // Emptied for each button, so that a count of one belongs to that button alone.
    Asked().clear();
    Command(id);
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0], "Select a camera or moving object");
  }
}

TEST_F(XyzPanelTest, BlastKeysTheSeedPathAtEachSolvedKeyOfTheShot) {
  const int shot = qi.GetInt(A_OBJ, cam.row, ObjF::Shot);
  Quiet([&] {
    // The solve covers frames 0 to 29 but the shot plays 10 to 20, so of the solved keys just 10,
    // 15 and 20 may be copied.
    qi.SetInt(10, A_SHOT, shot, ShotF::Start);
    qi.SetInt(20, A_SHOT, shot, ShotF::Stop);
  });
  Solve(30);
  SelectCamera();
  Answers() = {IDNO};
  Command(kXyzBlast);
  EXPECT_EQ(LastStep(), "Blast path as seed keys");
  // Frame 0 holds the new scene's own seed key; reads past the end give the
  // last entry.
  EXPECT_EQ(qi.GetSafeCount(A_OBJ, cam.row, ObjF::SeedPath), 21);
  for (int f = 1; f <= 20; ++f) {
    HexKey k{};
    qi.GetObjPathKey(cam, f, &k, kPathSeed);
    const bool expectKey = f >= 10 && f <= 20 && f % 5 == 0;
    EXPECT_EQ(k.state == 2, expectKey) << f;
    if (expectKey) {
      // No unkeyed bit may be left: a copied key holds all its channels.
      EXPECT_EQ(k.keyTypes & 0x3f00, 0) << f;
      // The x is the frame number that Solve stored, so a pose taken from a neighbouring frame
      // would be noticed.
      EXPECT_DOUBLE_EQ(k.x, f);
    }
  }
}

TEST_F(XyzPanelTest, MakeKeyTwiceLeavesThePathAsItWas) {
  Quiet([&] {
    for (int f = 0; f < 10; ++f) {
      HexKey k = Entry(f);
      // Keys at both ends and plain entries between them, so frame 4 starts as state 1 and the
      // second press has a state to return to.
      k.state = f == 0 || f == 9 ? 2 : 1;
      qi.SetObjPathKey(cam, f, &k, kPathSeed);
    }
  });
  qi.currentFrame = 4;
  SelectCamera();
  Command(kXyzMakeKey);
  HexKey k{};
  qi.GetObjPathKey(cam, 4, &k, kPathSeed);
  EXPECT_EQ(k.state, 2);
  EXPECT_EQ(LastStep(), "Set path key");
  Command(kXyzMakeKey);
  qi.GetObjPathKey(cam, 4, &k, kPathSeed);
  EXPECT_EQ(k.state, 1);
}

TEST_F(XyzPanelTest, UniformScaleDragIsOneStepOnTheStartingScale) {
  const int m = Mesh();
  Quiet([&] {
    const double s[3] = {2, 3, 4};
    SetMeshScale(&qi, m, s);
  });
  SelectMeshes({m});
  qi.ui.toolType = 2;
  Refresh();
  const int before = Steps();
  Notify(kXyzDistance, 1, SPN_DRAGBEGIN);
  Notify(kXyzDistance, 2, SPN_CHANGED);
  Notify(kXyzDistance, 1.5, SPN_CHANGED);
  Notify(kXyzDistance, 1.5, SPN_DRAGEND);
  // The factor applies to the scale at the start of the drag: 1.5 times 2, 3, 4 is 3, 4.5, 6.
  // Multiplying step by step would apply 2 and then 1.5, and give 6, 9, 12.
  EXPECT_EQ(Scale(m), (std::vector<double>{3, 4.5, 6}));
  EXPECT_EQ(Steps(), before + 1);
  EXPECT_EQ(LastStep(), "Uniform scale");
  // The spinner holds a factor and not a size, so it returns to 1 for the next drag.
  EXPECT_EQ(Value(kXyzDistance), 1);
  EXPECT_EQ(qi.xyzDragSpinner, 0);
}

TEST_F(XyzPanelTest, DistanceSpinnerMovesAlongTheCamerasLineOfSight) {
  Quiet([&] {
    OldTransformKey pose{};
    pose.xform = TranslationTransform(1, 2, 3);
    pose.state = 2;
    for (int f = 0; f < 5; ++f) qi.SetObjPose(cam, f, &pose, kPathSeed);
  });
  const int m = Mesh();
  // From the camera at 1, 2, 3 to the mesh at 4, 6, 3 is 3, 4, 0, a distance of 5 along 0.6, 0.8,
  // 0. Distance 10 thus gives 1 + 6 = 7 and 2 + 8 = 10, and 2.5 gives 2.5 and 4.
  Quiet([&] { SetMeshLocalTransform(&qi, m, TranslationTransform(4, 6, 3)); });
  SelectMeshes({m});
  qi.ui.toolType = 0;
  Refresh();
  ASSERT_NEAR(Value(kXyzDistance), 5, 1e-9) << "the refresh shows the distance from the camera";
  struct {
    double d, x, y;
  } cases[] = {{5, 4, 6}, {10, 7, 10}, {2.5, 2.5, 4}};
  for (const auto& c : cases) {
    Notify(kXyzDistance, c.d, SPN_ONESHOT);
    Transform world;
    GetMeshWorldTransform(&qi, m, 0, &world);
    EXPECT_NEAR(world.m[9], c.x, 1e-9) << c.d;
    EXPECT_NEAR(world.m[10], c.y, 1e-9) << c.d;
    EXPECT_NEAR(world.m[11], 3, 1e-9) << c.d;
    EXPECT_EQ(LastStep(), "Move towards/away from camera");
    Notify(kXyzDistance, 5, SPN_ONESHOT);  // back to where it started
  }
}

TEST_F(XyzPanelTest, ACancelledDragChangesNothing) {
  const int m = Mesh();
  SelectMeshes({m});
  qi.ui.toolType = 2;
  Refresh();
  const int before = Steps();
  Notify(kXyzDistance, 1, SPN_DRAGBEGIN);
  Notify(kXyzDistance, 3, SPN_CHANGED);
  // A change from another spinner arrives in the middle of the drag, and the cancel must leave no
  // trace of it either.
  Notify(kXyzOpacity, 0.25, SPN_CHANGED);
  Notify(kXyzDistance, 3, SPN_DRAGCANCEL);
  EXPECT_EQ(Scale(m), (std::vector<double>{1, 1, 1}));
  EXPECT_DOUBLE_EQ(qi.GetDouble(A_MESH, m, MeshF::Opacity), 1);
  EXPECT_EQ(Steps(), before);
  EXPECT_EQ(qi.holding, 0);
}

TEST_F(XyzPanelTest, MoveDragOnACameraKeysTheEntryAndClearsOnlyItsChannel) {
  Quiet([&] {
    for (int f = 0; f < 10; ++f) {
      // The entries have 0x800 keyed already, so a drag that reset all the channel bits would be
      // caught.
      HexKey k = Entry(0, 0x800);
      k.state = 1;
      qi.SetObjPathKey(cam, f, &k, kPathSeed);
    }
  });
  qi.currentFrame = 5;
  qi.ui.toolType = 0;
  SelectCamera();
  Notify(kXyzSpinX, 7, SPN_ONESHOT);
  HexKey k{};
  qi.GetObjPathKey(cam, 5, &k, kPathSeed);
  EXPECT_EQ(k.state, 2);
  // The x drag clears 0x100 and leaves the rest: 0x3700 becomes 0x3600.
  EXPECT_EQ(k.keyTypes & 0x3f00, 0x3f00 & ~0x800 & ~0x100);
  double shown[3];
  const double stored[3] = {k.x, k.y, k.z};
  // The spinner works in the axes shown to the user, which can differ from the stored ones, so the
  // key is converted before it is compared with 7.
  ShowAxes(&qi, stored, shown);
  EXPECT_DOUBLE_EQ(shown[0], 7);
  EXPECT_EQ(LastStep(), "X/Pan Spinner");
}

TEST_F(XyzPanelTest, DeleteKeysWithControlClearsTheWholeShot) {
  const int frames = qi.GetObjFrameCount(cam);
  // Frame 2 must exist with frames on both sides, or clearing the whole shot would look the same
  // as clearing the current frame.
  ASSERT_GT(frames, 3);
  Quiet([&] {
    for (int f = 0; f < frames; ++f) {
      HexKey k = Entry(f, 0x3f00);
      qi.SetObjPathKey(cam, f, &k, kPathSeed);
    }
  });
  qi.currentFrame = 2;
  SelectCamera();
  // Control turns the deletion of one key into the deletion of all of them. It is released right
  // after the message so that nothing later sees it.
  SetHardwareModifierFlags(kModControl);
  Notify(kXyzSpinX, 0, SPN_DELETEKEYS);
  SetHardwareModifierFlags(0);
  EXPECT_EQ(LastStep(), "Deleted path key(s)");
  for (int f = 0; f < frames; ++f) {
    HexKey k{};
    qi.GetObjPathKey(cam, f, &k, kPathSeed);
    EXPECT_NE(k.state, 2) << f;
  }
}

TEST_F(XyzPanelTest, SegmentCountsStayWithinThePrimitiveLimits) {
  const int m = Mesh();
  Quiet([&] { qi.SetInt(0, A_MESH, m, MeshF::PrimType); });
  SelectMeshes({m});
  qi.ui.toolType = 3;
  Refresh();
  struct {
    // Counts are held between 1 and 1024. The huge value is the largest float, far outside an int,
    // so the limit must act before the conversion.
    double typed, stored;
  } cases[] = {{0, 1}, {-5, 1}, {3.4028234663852886e38, 1024}, {6, 6}};
  for (const auto& c : cases) {
    Notify(kXyzSpinX, c.typed, SPN_ONESHOT);
    EXPECT_EQ(Divisions(m, 0), c.stored) << c.typed;
    // The spinner must show the stored count and not what was typed.
    EXPECT_EQ(Value(kXyzSpinX), c.stored) << c.typed;
    EXPECT_EQ(LastStep(), "X/Pan Spinner");
  }
  EXPECT_GT(qi.GetSafeCount(A_MESH, m, MeshF::Vertices), 0) << "the box was rebuilt";
}

}  // namespace
