// The view menu and its command handler on a window-less view: the object
// list, the states set before the menu pops up, locking, navigation
// buttons, frozen frame steps, the mesh and texture items with their
// messages and undo names, and the preview movie's stored options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "persp/perspprvu.h"
#include "platform/message.h"
#include "core/base/globals.h"
#include "platform/menu.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "tracker/fruitful.h"
#include "ui/analytics.h"

namespace {

// One message box call as the view made it, kept so that tests can compare text, title and icon
// flags.
struct Said {
  std::string text, title;
  UINT flags;
};
std::vector<Said> gSaid;
// Stands in for the message box, so no test waits for a user. Null strings are kept as empty ones,
// because std::string cannot be built from null, and IDOK is the answer given each time.
int Record(HWND, const char* text, const char* title, UINT flags) {
  gSaid.push_back({text ? text : "", title ? title : "", flags});
  return IDOK;
}

// Lines logged by the fake mesh edits in the order they ran; SetUp empties the list for each test.
std::vector<std::string> gEdits;

// The fixture has no window: commands go straight to OnCommand, and results are read from the
// scene, the menu and the recorded messages. The message box and selection hooks are globals, so
// TearDown has to put them back.
class PerspCmdTest : public ::testing::Test {
 protected:
  PerspCmdTest() : scene(1) {}
  static void SetUpTestSuite() {
    InitApplication(0);
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    // With the view unlocked, commands that need a camera fall back on the active object, so it is
    // set for each test.
    scene.activeObject = cam;
    scene.Begin(QM_BEGIN_TAG);
    // The shot runs from frame 0 to 20; the frozen frame steps are expected to stop at these two
    // ends.
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(20, A_SHOT, 0, ShotF::Stop);
    scene.Accept("set-up");
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    view->lockObject = -1;
    view->clientWidth = view->clientHeight = 100;
    menus = LoadMenu(AppInstance, kRightClickMenus);
    ASSERT_NE(menus, nullptr);
    // The popup belongs to the loaded menu and is destroyed with it, so the view only borrows the
    // handle.
    view->viewMenu = GetSubMenu(menus, kPopupPerspect);
    saved = ThePerspMessageBox;
    ThePerspMessageBox = Record;
    gSaid.clear();
    gEdits.clear();
    // The real selection functions are hooked in, so that selecting a mesh in the scene is what
    // the view's commands see.
    ThePerspMeshSelection = {IsMeshSelected, SetMeshSelectedState};
  }
  void TearDown() override {
    ThePerspMessageBox = saved;
    ThePerspMeshSelection = {};
    // Cleared before DestroyMenu, which also destroys the submenu this handle names; the view
    // itself lives on until the fixture is destroyed.
    view->viewMenu = nullptr;
    DestroyMenu(menus);
  }
  // The test's own writes as one step of their own.
  template <typename F>
  void Write(F&& f) {
    // Each call leaves one undo step named "test set-up". A test that counts steps must therefore
    // take its count after its last Write, and a refused command leaves this name as the latest
    // step.
    scene.Begin(QM_BEGIN_TAG);
    f();
    scene.Accept("test set-up");
  }
  std::string LastStep() {
    Str s;
    // Index 0 is the most recent step; an empty string means there is none to describe.
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  // Looks the item up by command id, not by position, and returns all its state bits. A result of
  // 0 means enabled and unchecked, so comparing with MFS_CHECKED alone also shows that the item is
  // not grayed.
  UINT State(int id) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    EXPECT_TRUE(GetMenuItemInfo(view->viewMenu, static_cast<UINT>(id), FALSE, &info)) << id;
    return info.fState;
  }
  int NewMesh() {
    int m = -1;
    Write([&] { m = CreateMesh(&scene); });
    return m;
  }
  // Selecting is a scene write too, so it runs as a step of its own.
  void SelectMesh(int m) {
    Write([&] {
      MeshThing t(&scene, m);
      SelectThing(&scene, &t);
    });
  }

  QilI scene;
  ObjRef cam;
  std::unique_ptr<Perspect> view;
  HMENU menus = nullptr;
  int (*saved)(HWND, const char*, const char*, UINT) = nullptr;
};

// The titles and ids of the camera and object items, in menu order, with
// the checked one marked by "*".
std::vector<std::string> ObjectItems(HMENU menu) {
  std::vector<std::string> out;
  for (int pos = 0, n = GetMenuItemCount(menu); pos < n; ++pos) {
    // The structure is filled anew for each item, because GetMenuItemInfo writes the title's
    // length back into cch and would otherwise leave too small a buffer size for the next one.
    char title[128] = {};
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_TYPE;
    info.dwTypeData = title;
    info.cch = sizeof title;
    GetMenuItemInfo(menu, static_cast<UINT>(pos), TRUE, &info);
    // Object items have the id 50000 plus their row, so this range leaves out separators and the
    // menu's other commands.
    if (info.wID < 50000 || info.wID > 50999) continue;
    out.push_back(std::string(title) + " " + std::to_string(info.wID) + ((info.fState & MFS_CHECKED) ? "*" : ""));
  }
  return out;
}

TEST_F(PerspCmdTest, ObjectListGivesEachCameraFollowedByItsObjects) {
  // Rows: 0 a camera, 1 a moving object of camera 2, 2 a camera.
  Write([&] {
    scene.NewObject(1);
    scene.NewCamera();
    // Row 2 is its own host and also hosts row 1, which is why the expected list has row 1 after
    // row 2 and not in row order.
    scene.SetInt(2, A_OBJ, 1, ObjF::Host);
    scene.SetInt(2, A_OBJ, 2, ObjF::Host);
    scene.SetString("Cam0", A_OBJ, 0, ObjF::Name);
    scene.SetString("Obj1", A_OBJ, 1, ObjF::Name);
    scene.SetString("Cam2", A_OBJ, 2, ObjF::Name);
  });
  ASSERT_EQ(scene.GetSafeCount(A_OBJ), 3);
  int64_t uid2 = 0;
  scene.Get(DT_LONG, &uid2, 8, A_OBJ, 2, ObjF::UniqueId);
  // The check mark follows the remembered unique id and not lockObject, which is still -1 here.
  view->restoreLockRuid = uid2;
  view->lockToHost = 0;
  view->AddObjectMenuItems(view->viewMenu);
  // Built twice: the list is rebuilt, not appended again.
  view->AddObjectMenuItems(view->viewMenu);
  EXPECT_EQ(ObjectItems(view->viewMenu), (std::vector<std::string>{"Cam0 50000", "Cam2 50002*", "Obj1 50001"}));
  // The id is still remembered, but while the lock is to the host no item of this list may be
  // checked.
  view->lockToHost = 1;
  view->AddObjectMenuItems(view->viewMenu);
  EXPECT_EQ(ObjectItems(view->viewMenu), (std::vector<std::string>{"Cam0 50000", "Cam2 50002", "Obj1 50001"}));
  // Choosing an item locks to its row; an id past the rows does nothing.
  view->OnCommand(50001, 0);
  EXPECT_EQ(view->lockObject, 1);
  EXPECT_EQ(view->lockToHost, 0);
  // This id would mean row 7 of a three-row table, so the lock must stay on row 1.
  view->OnCommand(50007, 0);
  EXPECT_EQ(view->lockObject, 1);
}

TEST_F(PerspCmdTest, MeshItemsFollowTheSelectedMeshAndItsImportFile) {
  view->PrepareViewMenu();
  // Nothing is selected yet, so the items that act on a mesh are all grayed.
  for (int id : {40171, 40345, 40173, 40174}) EXPECT_EQ(State(id) & MFS_GRAYED, MFS_GRAYED) << id;
  const int m = NewMesh();
  Write([&] {
    scene.SetInt(2, A_MESH, m, MeshF::Shadow);  // casts, does not catch
    scene.SetInt(1, A_MESH, m, MeshF::Show);
  });
  SelectMesh(m);
  view->PrepareViewMenu();
  // Only the grayed bit is tested, since the import item depends on the file name and not on a
  // switch.
  EXPECT_EQ(State(40345) & MFS_GRAYED, MFS_GRAYED) << "no import file";
  EXPECT_EQ(State(40173), static_cast<UINT>(MFS_CHECKED));
  EXPECT_EQ(State(40174), 0u);
  EXPECT_EQ(State(40171), static_cast<UINT>(MFS_CHECKED));
  Write([&] { scene.SetString("/tmp/chair.obj", A_MESH, m, MeshF::ImportFile); });
  view->PrepareViewMenu();
  EXPECT_EQ(State(40345) & MFS_GRAYED, 0u);
}

TEST_F(PerspCmdTest, ViewSwitchesAreCheckedAsTheyStand) {
  view->showGrid = 1, view->showHandles = 0, view->freezeFrame = 4;
  view->PrepareViewMenu();
  EXPECT_EQ(State(40145), static_cast<UINT>(MFS_CHECKED));
  EXPECT_EQ(State(40582), 0u);
  EXPECT_EQ(State(40341), static_cast<UINT>(MFS_CHECKED));
  EXPECT_EQ(State(40090), static_cast<UINT>(MFS_CHECKED)) << "Navigate is the active mode";
  // Choosing each item flips its switch: the grid goes from 1 to 0 and the handles from 0 to 1,
  // and the menu is prepared again because the marks are set only then.
  view->OnCommand(40145, 0);
  view->OnCommand(40582, 0);
  view->PrepareViewMenu();
  EXPECT_EQ(State(40145), 0u);
  EXPECT_EQ(State(40582), static_cast<UINT>(MFS_CHECKED));
}

TEST_F(PerspCmdTest, LockToCurrentCameraOnTheLockedTargetUnlocksAndLevels) {
  // A tilted and rolled camera: R0 has a vertical part.
  const double c = std::cos(0.3), s = std::sin(0.3);
  // Three axis rows and then the position. R0 is (0.955, 0, 0.296), so its third number is the
  // vertical part that unlocking must remove, while the viewing axis R2 = (0, -1, 0) is already
  // level.
  const double tilted[12] = {c, 0, s, -s, 0, c, 0, -1, 0, 5, -50, 7};
  std::copy(tilted, tilted + 12, view->viewLocation);
  view->OnCommand(40100, 0);
  EXPECT_EQ(view->lockObject, cam.row) << "nothing remembered: the active object";
  // The same command is chosen three times in this test: it locks, unlocks, and locks again.
  view->OnCommand(40100, 0);
  EXPECT_EQ(view->lockObject, -1);
  EXPECT_NEAR(view->viewLocation[2], 0, 1e-12) << "R0 made horizontal";
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(view->viewLocation[6 + j], tilted[6 + j], 1e-12) << "viewing axis kept";
  // Compared exactly, because levelling turns the view in place and has no reason to recompute its
  // position.
  for (int j = 9; j < 12; ++j) EXPECT_EQ(view->viewLocation[j], tilted[j]);
  // Again: back to the remembered object.
  view->OnCommand(40100, 0);
  EXPECT_EQ(view->lockObject, cam.row);
}

TEST_F(PerspCmdTest, NavigationButtonShortcutKeepsTheModeAClickSwitchesToNavigate) {
  struct Case {
    int id, code, modifier;
    bool navigate;
  };
  // A code of 1 is what WM_COMMAND carries for a keyboard shortcut and 0 for a click. Both set the
  // modifier, but only the click leaves the current mode for Navigate.
  const Case cases[] = {{40368, 1, 1, false}, {40369, 1, 4, false}, {40370, 0, 5, true}, {40367, 0, 0, true},
                        {40371, 0, 16, true}};
  PerspectMode* fov = PerspectModeAt(kFovRow);
  for (const Case& k : cases) {
    // Each case starts in another mode with a modifier and a zoom that no button sets, so a value
    // left alone can be told from one that was written.
    view->SetMode(fov);
    view->navModifier = 99;
    view->zoom2D = 3;
    view->OnCommand(k.id, k.code);
    EXPECT_EQ(view->navModifier, k.modifier) << k.id;
    EXPECT_EQ(view->activeMode == PerspectModeAt(kNavRow), k.navigate) << k.id << " code " << k.code;
    // The 2-D pan button keeps the 2-D view it pans; the others reset it.
    EXPECT_EQ(view->zoom2D, k.id == 40371 ? 3 : 1) << k.id;
  }
  // The 2-D pan button's shortcut only resets the 2-D view.
  view->SetMode(fov);
  // 7 differs from the 16 that a click on this button sets, so a shortcut that wrote the modifier
  // would show.
  view->navModifier = 7;
  view->OnCommand(40371, 1);
  EXPECT_EQ(view->navModifier, 7);
  EXPECT_EQ(view->zoom2D, 1);
  EXPECT_EQ(view->activeMode, fov);
}

TEST_F(PerspCmdTest, FrozenFrameStepsStayInsideTheShot) {
  struct Case {
    int start, id, want;
  };
  // 1063 steps forward and 1060 back, each held at the shot's end; 1055 and 1064 jump to the first
  // and last frame. So 19 goes to 20, and 20 stays there.
  const Case cases[] = {{20, 1063, 20}, {19, 1063, 20}, {0, 1060, 0}, {5, 1060, 4}, {7, 1055, 0}, {7, 1064, 20}};
  for (const Case& c : cases) {
    view->freezeFrame = c.start;
    view->OnCommand(c.id, 1);
    EXPECT_EQ(view->freezeFrame, c.want) << c.id << " from " << c.start;
  }
}

TEST_F(PerspCmdTest, MeshEditsNeedTheEditMeshAndNameTheirSteps) {
  // The fake logs the mesh and frame it was given and writes the mesh's name, so that the
  // command's step holds a change to the scene.
  InstallPerspMeshEdit(40115, [](QilI* s, int m, int f, int, const Transform&) {
    gEdits.push_back("triangulate " + std::to_string(m) + " " + std::to_string(f));
    s->SetString("edited", A_MESH, m, MeshF::Name);
  });
  InstallPerspMeshEdit(40111, [](QilI* s, int m, int, int, const Transform&) {
    gEdits.push_back("normals " + std::to_string(m));
    s->SetString("smooth", A_MESH, m, MeshF::Name);
  });
  const int steps = scene.undoable.Count();
  // No edit mesh is set yet, so the command has to refuse before it reaches the installed edit.
  view->OnCommand(40115, 0);
  ASSERT_EQ(gSaid.size(), 1u);
  EXPECT_EQ(gSaid[0].text, "Must be an edit mesh active");
  EXPECT_EQ(gSaid[0].title, "Perspective window");
  EXPECT_EQ(scene.undoable.Count(), steps) << "a refusal leaves no step";
  EXPECT_TRUE(gEdits.empty());
  // Two meshes are needed to tell the sources apart: b is selected throughout, and a becomes the
  // edit mesh later.
  const int a = NewMesh(), b = NewMesh();
  // No edit mesh: smooth normals take the selected mesh.
  SelectMesh(b);
  view->OnCommand(40111, 0);
  EXPECT_EQ(gEdits.back(), "normals " + std::to_string(b));
  EXPECT_EQ(LastStep(), "Create smooth normals");
  Write([&] { scene.SetInt(a, A_SCENE, ScnF::EditMesh); });
  // The frozen frame is the one the edit must receive, hence the 6 in the log line.
  view->freezeFrame = 6;
  view->OnCommand(40115, 0);
  EXPECT_EQ(gEdits.back(), "triangulate " + std::to_string(a) + " 6");
  EXPECT_EQ(LastStep(), "Triangulate mesh");
  view->OnCommand(40111, 0);
  EXPECT_EQ(gEdits.back(), "normals " + std::to_string(a)) << "the edit mesh wins over the selection";
  // Installed edits outlive the view, so they are removed for the tests that follow.
  InstallPerspMeshEdit(40115, nullptr);
  InstallPerspMeshEdit(40111, nullptr);
}

TEST_F(PerspCmdTest, FailedAlignWarnsAndLeavesNoStep) {
  const int m = NewMesh();
  Write([&] { scene.SetInt(m, A_SCENE, ScnF::EditMesh); });
  struct Case {
    bool ok;
    const char* message;
    UINT flags;
  };
  for (const Case& c : {Case{false, "Needs to be exactly one vertex selected", MB_ICONEXCLAMATION},
                        Case{true, "Moved 2 links", 0}}) {
    // Static, because the lambda below captures nothing and can still read a variable that has
    // static storage.
    static Case current;
    current = c;
    PerspMeshOps ops;
    ops.addLinkAndAlign = [](QilI* s, int mesh, int, int, Str* message) {
      s->SetString("moved", A_MESH, mesh, MeshF::Name);
      message->Set(current.message);
      return current.ok;
    };
    InstallPerspMeshOps(ops);
    gSaid.clear();
    // The name is put back to "before" in each round, ahead of the count, so the roll-back can be
    // seen and this write's own step is not counted.
    Write([&] { scene.SetString("before", A_MESH, m, MeshF::Name); });
    const int steps = scene.undoable.Count();
    view->OnCommand(40362, 0);
    ASSERT_EQ(gSaid.size(), 1u);
    EXPECT_EQ(gSaid[0].text, c.message);
    EXPECT_EQ(gSaid[0].title, "Align mesh by moving it, linking vertices to trackers");
    EXPECT_EQ(gSaid[0].flags, c.flags);
    Str name;
    scene.GetString(&name, A_MESH, m, MeshF::Name);
    // The operation writes "moved" in both cases. On failure the command must undo that write,
    // though the operation's message is shown either way.
    EXPECT_STREQ(name.Text(), c.ok ? "moved" : "before");
    EXPECT_EQ(scene.undoable.Count(), steps + (c.ok ? 1 : 0));
    if (c.ok) {
      EXPECT_EQ(LastStep(), "Align mesh by linking");
    }
  }
  // An empty table takes the fakes out again, since they refer to this test's static case.
  InstallPerspMeshOps(PerspMeshOps{});
}

TEST_F(PerspCmdTest, AlignViaLinksRunsOnTheEditOrSelectedMeshesAndFailsWithoutAStep) {
  // A row gives the dialog's answer and options, the view's lock and the edit and selected meshes,
  // then the expected message, its icon, whether a step is left and which meshes were aligned.
  struct Case {
    const char* what;
    int answer, options, lock, edit;
    std::vector<int> selected;
    bool alignOk;
    std::string said;
    UINT flags;
    bool step;
    std::vector<int> aligned;
  };
  const int a = NewMesh(), b = NewMesh();
  // Option 8 asks for a lock first and then for a single mesh. An edit mesh hides the selection,
  // and its failure undoes the step; with several selected meshes each one is tried, and the step
  // stays even when they fail.
  const Case cases[] = {
      {"cancelled", 0, 0, -1, -1, {a}, true, "", 0, false, {}},
      {"world needs a lock", 1, 8, -1, -1, {a}, true, "Perspective window must be locked to a camera for this option", 0,
       false, {}},
      {"edit mesh fails", 1, 1, -1, a, {}, false, "Links too few", MB_ICONEXCLAMATION, false, {a}},
      {"edit mesh aligns", 1, 1, -1, a, {b}, true, "Links too few", 0, true, {a}},
      {"two meshes with a camera", 1, 8, 0, -1, {a, b}, true, "There must be only one mesh selected", MB_ICONEXCLAMATION,
       false, {}},
      {"nothing", 1, 0, -1, -1, {}, true, "No edit mesh and no meshes selected?", MB_ICONEXCLAMATION, false, {}},
      {"each selected, done whatever they say", 1, 2, -1, -1, {a, b}, false, "Links too few", 0, true, {a, b}},
  };
  // Both are static so that the captureless lambdas below can reach them.
  static const Case* current;
  static std::vector<int> aligned;
  PerspMeshOps ops;
  ops.alignViaLinksDialog = [](QilI*, HWND, int* options) {
    // A cancelled dialog leaves the options as they were, as the command would find them from a
    // real one.
    if (current->answer) *options = current->options;
    return current->answer;
  };
  ops.alignViaLinks = [](QilI* s, int mesh, int, Str* message, int, int) {
    aligned.push_back(mesh);
    s->SetString("aligned", A_MESH, mesh, MeshF::Name);
    // Success and failure give the same text, so only the icon and the step can tell the two
    // outcomes apart.
    message->Set("Links too few");
    return current->alignOk;
  };
  InstallPerspMeshOps(ops);
  for (const Case& c : cases) {
    current = &c;
    aligned.clear();
    gSaid.clear();
    Write([&] {
      scene.SetInt(c.edit, A_SCENE, ScnF::EditMesh);
      for (int m : {a, b}) {
        // Both meshes are set either way, so no selection is carried over from the case before.
        SetMeshSelectedState(&scene, m, std::find(c.selected.begin(), c.selected.end(), m) != c.selected.end());
        scene.SetString("before", A_MESH, m, MeshF::Name);
      }
    });
    view->lockObject = c.lock;
    // Taken after the set-up write, which adds a step itself.
    const int steps = scene.undoable.Count();
    view->OnCommand(40364, 0);
    EXPECT_EQ(aligned, c.aligned) << c.what;
    EXPECT_EQ(scene.undoable.Count(), steps + (c.step ? 1 : 0)) << c.what;
    if (c.step) {
      EXPECT_EQ(LastStep(), "Align Via Links dialog") << c.what;
    }
    Str name;
    scene.GetString(&name, A_MESH, a, MeshF::Name);
    if (!c.step) {
      EXPECT_STREQ(name.Text(), "before") << c.what << ": undone";
    }
    if (c.said.empty()) {
      EXPECT_TRUE(gSaid.empty()) << c.what;
    } else {
      ASSERT_EQ(gSaid.size(), 1u) << c.what;
      EXPECT_EQ(gSaid[0].text, c.said) << c.what;
      EXPECT_EQ(gSaid[0].title, "Align Via Links dialog");
      EXPECT_EQ(gSaid[0].flags, c.flags) << c.what;
    }
  }
  InstallPerspMeshOps(PerspMeshOps{});
}

TEST_F(PerspCmdTest, TexturingModesSetTheProjectionAndShowChecked) {
  const int m = NewMesh();
  SelectMesh(m);
  struct Case {
    int id, texFrame;
    const char* step;
  };
  // A negative TexFrame picks a mode: -1 is the rolling projection and -2 to -5 are the shot
  // textures. The frozen projection stores a real frame, here the view's frozen 40.
  const Case cases[] = {{40664, -2, "Texture Mesh from Shot"},
                        {40666, -4, "Texture Mesh from Shot with Alpha"},
                        {40665, -3, "Texture Mesh from Shot Greenscreened"},
                        {40806, -5, "Texture Mesh from Shot RotoMask"},
                        {40133, 40, "Frozen front project to mesh"},
                        {40106, -1, "Rolling front project to mesh"}};
  view->freezeFrame = 40;
  for (const Case& c : cases) {
    view->OnCommand(c.id, 0);
    // The view is not locked, so the projecting camera is the active object.
    EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::TexObject), cam.row) << c.id;
    EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::TexFrame), c.texFrame) << c.id;
    EXPECT_EQ(LastStep(), c.step);
    // The modes exclude each other, so after each choice the whole group is read back: the new
    // item is checked and the one from the round before no longer is.
    view->PrepareViewMenu();
    for (const Case& other : cases)
      EXPECT_EQ(State(other.id), other.id == c.id ? static_cast<UINT>(MFS_CHECKED) : 0u) << c.id << " " << other.id;
  }
  view->OnCommand(40114, 0);
  // A TexObject of -1 is what ends the projection; with it no mode is checked, whatever frame is
  // stored.
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::TexObject), -1);
  EXPECT_EQ(LastStep(), "Remove front projection");
  view->PrepareViewMenu();
  for (const Case& c : cases) EXPECT_EQ(State(c.id), 0u) << c.id;
}

TEST_F(PerspCmdTest, StoredPreviewQualityIsClampedWhenRead) {
  struct Case {
    const char* stored;
    int quality, grid;
  };
  // Quality is the first number and the grid the third. Quality is held to 0 to 7, so 12 reads as
  // 7 and -3 as 0, while the short text "prvu: 2" gives no grid and leaves the 9.
  const Case cases[] = {{"prvu: 12,1,1,0,1,0,0", 7, 1}, {"prvu: -3,0,0,0,1,0,0", 0, 0}, {"prvu: 5,0,1,0,1,0,0", 5, 1},
                        {"prvu: 2", 2, 9}};
  for (const Case& c : cases) {
    Write([&] { scene.SetString(c.stored, A_SHOT, 0, ShotF::PreviewSettings); });
    PreviewOptions o;
    o.showGrid = 9;  // a value the text does not give stays
    ReadPreviewOptions(&scene, 0, &o);
    EXPECT_EQ(o.quality, c.quality) << c.stored;
    EXPECT_EQ(o.showGrid, c.grid) << c.stored;
  }
}

// The output check asks the writer of the file's extension whether it takes
// the chosen channels.
TEST(PreviewOutput, AWriterOfTheExtensionMustTakeTheChannels) {
  struct Case {
    const char* file;
    int rgb, depth, alpha, want;
  };
  // The BMP writer takes colour alone, and the extension's case does not matter. An unknown or
  // absent extension, an empty name, or a dot that is only in a directory's name finds no writer.
  const Case cases[] = {
      {"/tmp/out.bmp", 1, 0, 0, 1},    {"/tmp/OUT.BMP", 1, 0, 0, 1}, {"/tmp/out.bmp", 1, 0, 1, 0},
      {"/tmp/out.bmp", 1, 1, 0, 0},    {"/tmp/out.xyz", 1, 0, 0, 0}, {"/tmp/out", 1, 0, 0, 0},
      {"/tmp/dir.bmp/out", 1, 0, 0, 0}, {"", 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    PreviewOptions o;
    o.file = c.file;
    o.rgb = c.rgb, o.depth = c.depth, o.alpha = c.alpha;
    EXPECT_EQ(CheckPreviewOutput(o), c.want) << c.file << " " << c.rgb << c.depth << c.alpha;
  }
}

TEST_F(PerspCmdTest, PreviewMovieHandsTheShotsOptionsToTheDialogAndStoresItsChoice) {
  Write([&] {
    scene.SetString("/tmp/old.mov", A_SHOT, 0, ShotF::PreviewFile);
    scene.SetString("prvu: 12,1,1,0,1,0,0", A_SHOT, 0, ShotF::PreviewSettings);
  });
  // Static, so that the captureless dialog below can report what it saw.
  static int seenQuality;
  static Perspect* seenSource;
  // The dialog receives a second view whose sourceView points back to the one the command came
  // from. Its changes to the options are what the command then stores.
  ThePreviewDialog = [](QilI*, Perspect* copy, PreviewOptions* o) {
    seenQuality = o->quality;
    seenSource = copy->sourceView;
    o->file = "/tmp/new.mov";
    o->depth = 1;
  };
  view->OnCommand(40131, 0);
  // The hook is global, so it is cleared for later tests.
  ThePreviewDialog = nullptr;
  EXPECT_EQ(seenQuality, 7);
  EXPECT_EQ(seenSource, view.get());
  EXPECT_EQ(LastStep(), "Store preview movie options");
  Str s;
  scene.GetString(&s, A_SHOT, 0, ShotF::PreviewSettings);
  // The stored 12 was clamped when read, so 7 is written back. Of the other numbers only the
  // sixth, for depth, has changed.
  EXPECT_STREQ(s.Text(), "prvu: 7,1,1,0,1,1,0");
  scene.GetString(&s, A_SHOT, 0, ShotF::PreviewFile);
  EXPECT_STREQ(s.Text(), "/tmp/new.mov");
}

TEST_F(PerspCmdTest, PreviewOptionsAreStoredOnlyForAFileWithAnExtension) {
  PreviewOptions o;
  o.quality = 3, o.alpha = 1, o.showGrid = 0, o.squarePixels = 0;
  o.file = "/tmp/preview";
  const int steps = scene.undoable.Count();
  // Without an extension nothing is written, not even an empty step.
  StorePreviewOptions(&scene, 0, o);
  EXPECT_EQ(scene.undoable.Count(), steps);
  o.file = "/tmp/preview.mov";
  o.compression = "h264";
  StorePreviewOptions(&scene, 0, o);
  EXPECT_EQ(LastStep(), "Store preview movie options");
  Str s;
  scene.GetString(&s, A_SHOT, 0, ShotF::PreviewSettings);
  EXPECT_STREQ(s.Text(), "prvu: 3,0,0,0,1,0,1");
  // Reads everything back into fresh options. The compression is not among the numbers of the
  // settings text, so it has to survive the trip separately.
  PreviewOptions back;
  ReadPreviewOptions(&scene, 0, &back);
  EXPECT_EQ(back.file, "/tmp/preview.mov");
  EXPECT_EQ(back.compression, "h264");
  EXPECT_EQ(FormatPreviewSettings(back), "prvu: 3,0,0,0,1,0,1");
}

TEST_F(PerspCmdTest, ShowTrackersWithLinksFlashesTheLockedShotsAndTheSelectedVerticesOnes) {
  const int m = NewMesh();
  ObjRef other;
  Write([&] {
    other = scene.NewCamera();
    for (int i = 0; i < 3; ++i) {
      const Vector v{double(i), 0, 0};
      scene.Set(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::Vertices, i);
    }
    // Vertex links (shot, vertex, tracker), sorted by shot then vertex; a
    // face link of shot 0 through vertices 0-2.
    const int shot1 = scene.GetInt(A_OBJ, other.row, ObjF::Shot);
    // Vertex 1 has a link in each shot, to trackers 11 and 12, which makes the shot filter
    // visible.
    const VertexTrackerLink links[] = {{0, 0, 10}, {0, 1, 11}, {shot1, 1, 12}, {shot1, 2, 13}};
    for (int k = 0; k < 4; ++k) scene.Set(DT_VTXTRKLINK, &links[k], sizeof links[k], A_MESH, m, MeshF::TrackerLinks, k);
    const TripleLink face{14, 0, {0, 1, 2}, 0, 0, 0};
    scene.Set(DT_TRIPLELINK, &face, sizeof face, A_MESH, m, MeshF::TripleLinks, 0);
  });
  auto flashed = [&] {
    std::vector<int> out;
    for (int i = 0; i < scene.flashTrackers.Count(); ++i) out.push_back(scene.flashTrackers[i]);
    return out;
  };
  // With no lock, no edit mesh and no selected vertices, nothing narrows the list and all five
  // trackers flash.
  view->OnCommand(40358, 0);
  EXPECT_EQ(flashed(), (std::vector<int>{10, 11, 12, 13, 14}));
  EXPECT_EQ(scene.flashState, 0);
  view->lockObject = other.row;
  view->OnCommand(40358, 0);
  // Trackers 10 and 11 and the face link's 14 belong to shot 0, so they drop out.
  EXPECT_EQ(flashed(), (std::vector<int>{12, 13})) << "only the locked camera's shot";
  view->lockObject = -1;
  Write([&] {
    scene.SetInt(m, A_SCENE, ScnF::EditMesh);
    SetMeshVertexSelected(&scene, m, 2, true);
  });
  view->OnCommand(40358, 0);
  // Unlocked again, both shots count. Of the vertex links only 13 is on vertex 2, and the face
  // 0-1-2 adds 14.
  EXPECT_EQ(flashed(), (std::vector<int>{13, 14})) << "vertex 2's link and the face through it";
}

TEST_F(PerspCmdTest, RemovingLinksWithNothingSelectedSaysSoAndLeavesNoStep) {
  const int steps = scene.undoable.Count();
  view->OnCommand(40359, 0);
  ASSERT_EQ(gSaid.size(), 1u);
  EXPECT_EQ(gSaid[0].text, "There must be vertices selected on the edit mesh, or one or more trackers selected");
  EXPECT_EQ(gSaid[0].title, "Remove links from selected vertices/trackers");
  EXPECT_EQ(scene.undoable.Count(), steps);
  // The messages are not cleared in between, so this refusal, caused by the missing lock, is the
  // second entry.
  view->OnCommand(40356, 0);
  ASSERT_EQ(gSaid.size(), 2u);
  EXPECT_EQ(gSaid[1].text, "Perspective window must be locked to camera");
  EXPECT_EQ(gSaid[1].title, "Link update");
}

}  // namespace

// "Add many trackers" works on the view's own camera: the locked one, else
// the active object. A tripod active camera refuses; a solved locked camera
// runs the operation (with no trails it still makes its one step).
TEST_F(PerspCmdTest, AddManyTrackersRunsForTheViewsCameraAndCountsItsUse) {
  Write([&] {
    // Makes the active camera the tripod one, while the new camera gets a solved pose at frame 0:
    // identity axes at the origin.
    scene.SetInt(2, A_OBJ, scene.activeObject.row, ObjF::SolverMode);
    const int other = scene.NewCamera().row;
    OldTransformKey key{};
    key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    key.state = 2;
    scene.SetObjPose(ObjRef{other}, 0, &key, kPathSolved);
  });
  const int other = scene.GetSafeCount(A_OBJ) - 1;
  ASSERT_NE(other, scene.activeObject.row);
  struct Case {
    int lock;
    const char* step;
  };
  // The refused run leaves "test set-up" as the latest step; the run on the locked camera adds its
  // own.
  for (const Case& c : {Case{-1, "test set-up"}, Case{other, "Add many more trackers"}}) {
    view->lockObject = c.lock;
    const size_t records = TheAnalytics.records.size();
    view->OnCommand(40220, 0);
    EXPECT_EQ(LastStep(), c.step) << c.lock;
    // Use is counted once for each choice of the command, even when it is refused.
    ASSERT_EQ(TheAnalytics.records.size(), records + 1) << c.lock;
    ASSERT_EQ(TheAnalytics.records.back().fields.Count(), 1);
    EXPECT_STREQ(TheAnalytics.records.back().fields.Value(0), "Add Many More");
  }
}

// It hands the operation the camera view's last lasso, as the Track menu
// does (closed by the operation), so "Only within last Lasso" has one.
TEST_F(PerspCmdTest, AddManyTrackersTakesTheCameraViewsLastLasso) {
  Write([&] {
    OldTransformKey key{};
    key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    key.state = 2;
    // The active camera needs a solved pose, or the command would not get as far as the dialog.
    scene.SetObjPose(scene.activeObject, 0, &key, kPathSolved);
  });
  scene.camDrag.lastLasso.Clear();
  for (const Point& p : {Point{-0.5, -0.5}, Point{0.5, -0.5}, Point{0, 0.5}}) scene.camDrag.lastLasso.Add(p);
  static std::vector<double> seen;
  seen.clear();
  auto oldDialog = RunAddManyDialog;
  // Copies the lasso as the operation passes it on, then cancels so that nothing else is run.
  RunAddManyDialog = [](HWND, Harvester* h) {
    seen = h->lasso;
    return 0;  // Cancel
  };
  // The dialog is asked only with a parent window; this one is never used.
  HWND oldMain = scene.mainWindow;
  scene.mainWindow = reinterpret_cast<HWND>(&seen);
  view->OnCommand(40220, 0);
  scene.mainWindow = oldMain;
  RunAddManyDialog = oldDialog;
  scene.camDrag.lastLasso.Clear();
  // Three points come out as four x, y pairs: the first point is repeated at the end to close the
  // outline.
  EXPECT_EQ(seen, (std::vector<double>{-0.5, -0.5, 0.5, -0.5, 0, 0.5, -0.5, -0.5}));
}

// "Path-relative handles" is a scene switch: each choice flips it, and the
// menu's check mark shows how it stands; "Local-coordinate handles" is apart.
TEST_F(PerspCmdTest, PathRelativeHandlesTogglesItsSwitchAndCheckMark) {
  // The switch starts at 0, so the first choice must give 1 and the second 0.
  for (int on : {1, 0}) {
    view->OnCommand(40247, 0);
    EXPECT_EQ(scene.ui.pathHandles, on);
    EXPECT_EQ(scene.ui.localHandles, 0);
    view->PrepareViewMenu();
    EXPECT_EQ(State(40247), on ? static_cast<UINT>(MFS_CHECKED) : 0u) << on;
    EXPECT_EQ(State(40135), 0u) << on;
  }
}
