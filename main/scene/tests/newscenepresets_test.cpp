// A new scene with a preset store: the store's history, the scene's presets
// copied from the user's, the room the scene starts in, the window states
// it keeps, the "Splash" layout, and the key types that applying
// preferences gives new path keys.
#include "prefs/prefids.h"
#include "scene/master.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "panels/prefsapply.h"
#include "panels/roomgr.h"
#include "prefs/wfprefs.h"
#include "roto/access/rotoaccess.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/objaxs.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "script/scenesource.h"
#include "testing/testutil.h"
#include "ui/vucache.h"

namespace {

// Leaves the create option at its default, so it serves for editing as well as for reading. Tests
// that must notice a missing preset call FindChild with a last argument of 1 instead.
WFPreset* CurrentOf(int src) { return TheWFPStore->FindChild(TheWFPStore->Source(src), "Current", "CompletePreset"); }

// Uses the name as the type too, which suits sets such as "Rooms" whose type has the same text.
WFPreset* ChildOf(WFPreset* parent, const char* name, int noCreate = 0) {
  return TheWFPStore->FindChild(parent, name, name, noCreate);
}

// Gives each test a fresh preset store in its own folder, along with a scene that NewScene has not
// yet touched. Tests first arrange presets or preferences and then call NewScene themselves.
class NewScenePresetsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The new-scene steps start-up installs.
    InstallNewScene({ChooseNewSceneRoom, [](QilI* s) { VuCache::LoadSceneViewState(&TheVuCache, s, 1); },
                     MakeCameraSpline});
    user = TestFolder();
    support = user + "/support";
    MakeDirs(support.c_str());
    // The folders are process-wide globals, so the old pointers are kept for TearDown to put back.
    oldUser = UserFolder;
    oldSupport = SupportFolder;
    // The globals now point into the two string members. Neither string may be changed while a
    // test runs, and the old pointers must be back before the fixture is destroyed.
    UserFolder = const_cast<char*>(user.c_str());
    SupportFolder = const_cast<char*>(support.c_str());
    // Preset locations set in the environment of whoever runs the tests would otherwise take part
    // in the results.
    unsetenv(kFacilityPresetsEnv);
    unsetenv(kUserPresetsEnv);
    // Created only after the folders and the environment are in place, so the store starts from
    // the test's own folder.
    WFPStore::Create();
    scene.emplace(0);
  }
  void TearDown() override {
    // The scene goes first, while the preferences and the store still exist. Being an optional, it
    // can be destroyed here instead of with the fixture's members, which would be after the store
    // is gone.
    scene.reset();
    delete TheWFPrefs;
    TheWFPrefs = nullptr;
    delete TheWFPStore;
    // The null pointer matters beyond this fixture: NewSceneWithoutStore asserts that no store is
    // left.
    TheWFPStore = nullptr;
    UserFolder = oldUser;
    SupportFolder = oldSupport;
    // Applying preferences changes this global. Other tests expect new keys to have type 63, so
    // the value is put back.
    DefaultPathKeyTypes = 63;
    TheWFPSceneHooks = WFPSceneHooks{};
  }
  // Direct edits of the presets, unrecorded.
  void Edit(void (*change)()) {
    // noUndo is a counter, so raising and lowering it nests with other uses. The change is a plain
    // function pointer and accepts only lambdas without captures, which is why tests that need
    // their locals move the counter by hand.
    TheWFPStore->noUndo++;
    change();
    TheWFPStore->noUndo--;
  }
  // Replaces all rooms of a source by the given names and panel numbers, in that order. It does
  // not touch noUndo, so the caller must have raised it.
  static void SetRooms(int src, const std::vector<std::pair<const char*, int>>& rooms) {
    WFPreset* set = ChildOf(CurrentOf(src), "Rooms");
    // Runs backwards because deleting a child moves the later ones down by one.
    for (int i = set->ChildCount() - 1; i >= 0; --i) set->DeleteChild(i);
    for (const auto& [name, panel] : rooms) {
      WFPreset* room = new WFPreset;
      room->SetName(name);
      room->SetType("Room");
      room->PutInt("panel_id", panel, nullptr);
      // An index of -1 appends, so a room's position in the list given is its room index. The set
      // owns the room from here on.
      set->InsertChild(room, -1);
    }
  }
  // Unlike Edit, this goes through Begin and Accept, so it leaves a step in the store's undo
  // history. Some tests rely on that step being there.
  void SetPref(int id, int value) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(value, id);
    TheWFPStore->Accept("test preference");
  }

  std::string user, support;
  char* oldUser = nullptr;
  char* oldSupport = nullptr;
  std::optional<QilI> scene;
};

// Scene settings a new scene takes from the preferences.
struct FromPref {
  // Index of the setting in the scene table.
  int field;
  // Number of the preference that the setting must equal.
  int pref;
  // Selects both the stored type expected in the scene and the function that reads the preference.
  bool isDouble;
};

const FromPref kFromPrefs[] = {
    // Tracker clean-up.
    {86, 277, true}, {87, 278, true}, {88, 279, true}, {89, 280, false}, {90, 281, true}, {91, 282, false},
    {92, 283, false},
    {94, 284, false},  // autoclean
    {95, 81, false},   // autoplace
    {102, 374, false}, {103, 375, false}, {104, 376, true}, {105, 377, false},  // solver stops
    {109, 492, false},  // keepWorldSize
    {111, 6, false},    // units
    // Perspective view: sizes, stereo, small vertices.
    {14, 34, true}, {15, 35, true}, {16, 36, true}, {17, 37, true}, {18, 38, true}, {19, 39, true},
    {20, 40, true}, {21, 41, true}, {22, 42, true}, {60, 68, true}, {61, 69, true}, {108, 491, true},
    // Fine-tune tracking.
    {54, 54, false}, {55, 55, false}, {56, 56, true}, {57, 57, true}, {58, 58, true}, {59, 59, true},
};

TEST_F(NewScenePresetsTest, SettingsComeFromThePreferences) {
  // Three settings are moved to chosen values first. Without them the loop below could pass even
  // if NewScene wrote fixed defaults that happen to equal the preferences. Both fractions are
  // exact in binary, so they can be compared without tolerance.
  SetPref(PrefId::MaxIters, 77);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetDouble(376, 0.75);
  TheWFPrefs->SetDouble(34, 0.125);
  TheWFPStore->Accept("test preferences");
  NewScene(&*scene);
  EXPECT_EQ(scene->GetInt(A_SCENE, 102), 77);
  EXPECT_EQ(scene->GetDouble(A_SCENE, 104), 0.75);
  EXPECT_EQ(scene->GetDouble(A_SCENE, 14), 0.125);
  // The expected value is read from the live preferences, so the table holds only pairs of numbers
  // and stays right when a default changes.
  for (const FromPref& c : kFromPrefs) {
    SCOPED_TRACE(testing::Message() << "field " << c.field << " preference " << c.pref);
    if (c.isDouble) {
      ASSERT_EQ(scene->GetSafeType(A_SCENE, c.field), DT_DBL);
      EXPECT_EQ(scene->GetDouble(A_SCENE, c.field), PrefDouble(c.pref));
    } else {
      ASSERT_EQ(scene->GetSafeType(A_SCENE, c.field), DT_INT);
      EXPECT_EQ(scene->GetInt(A_SCENE, c.field), PrefInt(c.pref));
    }
  }
  EXPECT_EQ(scene->GetInt(A_SCENE, ScnF::ShadowColor), PrefColor(PrefColorId::Shadow));
}

TEST_F(NewScenePresetsTest, DiscardsTheStoreHistoryAndRecordsNothing) {
  // The preference leaves one step to undo, and the Undo below turns it into one to redo. The two
  // assertions make sure that there really is a history for NewScene to discard.
  SetPref(PrefId::MaxIters, 77);
  ASSERT_GT(TheWFPStore->undoable.Count(), 0);
  TheWFPStore->Undo(0);
  ASSERT_GT(TheWFPStore->redoable.Count(), 0);
  // The markers get arbitrary values other than -1, so that the reset can be seen.
  TheWFPStore->substart = 4;
  TheWFPStore->dlgstart = 2;
  const int noUndo = TheWFPStore->noUndo;
  NewScene(&*scene);
  EXPECT_EQ(TheWFPStore->undoable.Count(), 0);
  EXPECT_EQ(TheWFPStore->redoable.Count(), 0);
  EXPECT_EQ(TheWFPStore->pending.Count(), 0);
  EXPECT_EQ(TheWFPStore->holding, 0);
  EXPECT_EQ(TheWFPStore->substart, -1);
  EXPECT_EQ(TheWFPStore->dlgstart, -1);
  // NewScene may raise the counter while it works but must bring it back. A counter left raised
  // would stop later preset changes from being recorded.
  EXPECT_EQ(TheWFPStore->noUndo, noUndo);
  EXPECT_EQ(scene->undoable.Count() + scene->pending.Count() + scene->redoable.Count(), 0);
}

TEST_F(NewScenePresetsTest, DiesWhileTheStoreHolds) {
  // The statement runs in a child process, so the step it opens does not stay open here. The text
  // is matched against the error output, which ties the test to the wording of the failed check.
  EXPECT_DEATH(
      {
        TheWFPStore->Begin(WFP_BEGIN_TAG);
        NewScene(&*scene);
      },
      "!holding");
}

TEST_F(NewScenePresetsTest, ScenePresetsStartAsACopyOfTheUsers) {
  // One preset exists only in the scene's set and must disappear. The other exists only in the
  // user's set and has a child, to show that the copy goes deeper than the first level.
  Edit([] {
    WFPreset* mine = new WFPreset;
    mine->SetName("Scene Only");
    mine->SetType("Note");
    CurrentOf(WFSRC_SCENE)->InsertChild(mine, -1);
    WFPreset* theirs = new WFPreset;
    theirs->SetName("Mine");
    theirs->SetType("Note");
    WFPreset* inner = new WFPreset;
    inner->SetName("Inner");
    theirs->InsertChild(inner, -1);
    CurrentOf(WFSRC_USER)->InsertChild(theirs, -1);
  });
  NewScene(&*scene);
  WFPreset* from = CurrentOf(WFSRC_USER);
  WFPreset* to = CurrentOf(WFSRC_SCENE);
  ASSERT_EQ(to->ChildCount(), from->ChildCount());
  for (int i = 0; i < from->ChildCount(); ++i) {
    SCOPED_TRACE(from->Child(i)->name.Text());
    EXPECT_EQ(to->Child(i)->name, from->Child(i)->name);
    EXPECT_EQ(to->Child(i)->type, from->Child(i)->type);
    EXPECT_EQ(to->Child(i)->ChildCount(), from->Child(i)->ChildCount());
    // The copies need ids of their own. Equal ids would mean that the presets were shared or
    // cloned with their identity, and the two sources could no longer be told apart by id.
    EXPECT_NE(to->Child(i)->uid, from->Child(i)->uid);
  }
  EXPECT_EQ(to->FindChildIndexByName("Scene Only"), -1);
  int mine = to->FindChildIndexByName("Mine");
  ASSERT_GE(mine, 0);
  EXPECT_EQ(to->Child(mine)->ChildCount(), 1);
}

// The room a new scene starts in. The scene's rooms are copies of the
// user's by then, so the current room's name is that of the user's room at
// the run-time room index; a name found again keeps its first room, else
// the first room of the open panel (9) is taken, else 0.
struct RoomCase {
  const char* what;
  int roomIndex;
  std::vector<std::pair<const char*, int>> userRooms;
  int expected;
};

// In the second row index 2 is a room called "C", and the first "C" is at 1, so 1 is expected
// although the room at 2 has the open panel. In the third row index 5 names no room, so the first
// room with panel 9 is taken, again 1.
const RoomCase kRoomCases[] = {
    {"no rooms at all", -1, {}, 0},
    {"the first room of the current name", 2, {{"X", 0}, {"C", 4}, {"C", 9}}, 1},
    {"index past the rooms: the open panel's room", 5, {{"X", 4}, {"Y", 9}, {"Z", 9}}, 1},
    {"no current room: the open panel's room", -1, {{"X", 4}, {"Y", 9}}, 1},
    {"neither name nor panel", 7, {{"X", 4}, {"Y", 5}, {"Z", 6}}, 0},
};

TEST_F(NewScenePresetsTest, ChoosesTheRoom) {
  for (const RoomCase& c : kRoomCases) {
    SCOPED_TRACE(c.what);
    TheWFPStore->noUndo++;
    // The scene starts with a room that no case expects, so the result shows that the user's rooms
    // replaced it.
    SetRooms(WFSRC_SCENE, {{"Scene", 9}});
    SetRooms(WFSRC_USER, c.userRooms);
    TheWFPStore->noUndo--;
    scene->roomIndex = c.roomIndex;
    NewScene(&*scene);
    EXPECT_EQ(scene->roomIndex, c.expected);
    // The choice is also written to the scene table, so the saved index and the run-time one must
    // agree.
    EXPECT_EQ(scene->GetInt(A_SCENE, ScnF::RoomAtSave), c.expected);
    RoomMgr rooms(&*scene, -1);
    ASSERT_EQ(rooms.RoomCount(), static_cast<int>(c.userRooms.size()));
    Str name;
    rooms.GetCurrentRoomName(&name);
    // With no rooms the expected index 0 points at nothing, so the list must not be indexed and
    // the name is empty.
    EXPECT_STREQ(name.Text(), c.userRooms.empty() ? "" : c.userRooms[c.expected].first);
  }
}

TEST_F(NewScenePresetsTest, RoomLookups) {
  TheWFPStore->noUndo++;
  // "Track" appears twice on purpose: a search by name must return the first, 0, while a search
  // for panel 9 reaches the second, 2.
  SetRooms(WFSRC_SCENE, {{"Track", 0}, {"Solve", 4}, {"Track", 9}});
  TheWFPStore->noUndo--;
  RoomMgr rooms(&*scene, -1);
  EXPECT_EQ(rooms.source, WFSRC_SCENE);
  EXPECT_EQ(rooms.RoomCount(), 3);
  EXPECT_EQ(rooms.FindRoom("Track"), 0);
  EXPECT_EQ(rooms.FindRoom("Solve"), 1);
  // Names are compared with regard to case.
  EXPECT_EQ(rooms.FindRoom("track"), -1);
  EXPECT_EQ(rooms.FindRoomByPanel(9), 2);
  EXPECT_EQ(rooms.FindRoomByPanel(3), -1);
  // The indexes just outside the three rooms, -1 and 3, must give an empty name and not the
  // nearest room.
  for (int index : {-1, 0, 1, 2, 3}) {
    scene->roomIndex = index;
    Str name;
    rooms.GetCurrentRoomName(&name);
    EXPECT_STREQ(name.Text(), index == 1 ? "Solve" : index == 0 || index == 2 ? "Track" : "") << index;
  }
  // Without a scene there is no current room. The name starts as "x" to show that the call clears
  // its output instead of leaving it alone.
  RoomMgr userRooms(nullptr, WFSRC_USER);
  Str name("x");
  userRooms.GetCurrentRoomName(&name);
  EXPECT_STREQ(name.Text(), "");
  EXPECT_EQ(userRooms.FindRoom("Track"), -1);
}

TEST_F(NewScenePresetsTest, ReloadingRoomsIsOneStep) {
  TheWFPStore->noUndo++;
  SetRooms(WFSRC_SCENE, {{"Old", 0}});
  SetRooms(WFSRC_USER, {{"A", 1}, {"B", 2}});
  TheWFPStore->noUndo--;
  // Starts from an empty history, so that the single step counted below can only be the reload.
  TheWFPStore->ClearHistory();
  {
    // The inner scope matters: the reload's step is closed when the manager goes away, and only
    // then is the store no longer holding.
    RoomMgr rooms(&*scene, -1);
    rooms.ReloadRooms(WFSRC_USER);
    EXPECT_STREQ(rooms.label, "Reload rooms from preferences");
    EXPECT_EQ(rooms.RoomCount(), 2);
    EXPECT_EQ(rooms.FindRoom("B"), 1);
  }
  EXPECT_EQ(TheWFPStore->holding, 0);
  ASSERT_EQ(TheWFPStore->undoable.Count(), 1);
  TheWFPStore->Undo(0);
  // A new manager reads the rooms after the undo: "Old" is back, and "A" and "B" are gone.
  RoomMgr rooms(&*scene, -1);
  EXPECT_EQ(rooms.FindRoom("Old"), 0);
  EXPECT_EQ(rooms.RoomCount(), 1);
}

// Which window states a new scene keeps, by preference 332: the user's in
// every mode, 0 ("none from the scene") included, since a new scene loads
// them with force. The scene's own state is the one left by the copy of
// the user's presets, so a change of the user's settings between the two
// shows which was taken.
struct ViewSettingsCase {
  int mode;
  int expectedChildren;  // the user source holds 2
};

const ViewSettingsCase kViewSettingsCases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}};

TEST_F(NewScenePresetsTest, ViewportSettingsAreTheUsersInEveryLoadMode) {
  for (const ViewSettingsCase& c : kViewSettingsCases) {
    SCOPED_TRACE(c.mode);
    SetPref(kPrefVucacheMode, c.mode);
    Edit([] {
      WFPreset* set = TheWFPStore->FindChildOfType(CurrentOf(WFSRC_USER), "Viewport Settings", "Viewport Settings");
      // Each round empties the user's set and builds the two states again, so nothing carried over
      // from the previous mode is counted.
      for (int i = set->ChildCount() - 1; i >= 0; --i) set->DeleteChild(i);
      for (const char* name : {"Main User Interface", "Camera View"}) {
        WFPreset* state = new WFPreset;
        state->SetName(name);
        state->SetType("Viewport Setting");
        set->InsertChild(state, -1);
      }
    });
    NewScene(&*scene);
    // The last argument keeps the lookup from creating the set, so a missing one shows up as null.
    WFPreset* mine = TheWFPStore->FindChildOfType(CurrentOf(WFSRC_SCENE), "Viewport Settings", "Viewport Settings", 1);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->ChildCount(), c.expectedChildren);
  }
}

TEST_F(NewScenePresetsTest, ViewportSettingsFromAnotherMachine) {
  SetPref(kPrefVucacheMode, 2);
  NewScene(&*scene);
  // Flipping the lowest bit gives an id that is certain to differ from this installation's.
  int64_t other = InstallationId() ^ 1;
  // The write is made with mondoDepth raised instead of between Begin and Accept. The counter has
  // to return to 0, its value at rest.
  scene->mondoDepth++;
  scene->Set(DT_LONG, &other, 8, A_SCENE, ScnF::WriterId);
  scene->mondoDepth--;
  Edit([] {
    WFPreset* set = TheWFPStore->FindChildOfType(CurrentOf(WFSRC_SCENE), "Viewport Settings", "Viewport Settings");
    WFPreset* state = new WFPreset;
    // A marker in the scene's own set. It can only vanish if the load puts other states in place
    // of the scene's.
    state->SetName("Stale");
    set->InsertChild(state, -1);
  });
  TheWFPStore->noUndo++;
  // Called with 0 where the fixture's new-scene step passes 1, so the load is not forced, and the
  // preference and the writer's id decide what is kept.
  VuCache::LoadSceneViewState(&TheVuCache, &*scene, 0);
  TheWFPStore->noUndo--;
  WFPreset* mine = TheWFPStore->FindChildOfType(CurrentOf(WFSRC_SCENE), "Viewport Settings", "Viewport Settings", 1);
  EXPECT_EQ(mine->FindChildIndexByName("Stale"), -1);
}

// A global because the scene source is a function without captures and can't reach the fixture.
QilI* gOpenScene = nullptr;

TEST_F(NewScenePresetsTest, ScenePresetsAreSavedIntoTheScene) {
  gOpenScene = &*scene;
  InstallSceneSource([]() -> Scene* { return gOpenScene; });
  NewScene(&*scene);
  // The installed source outlives this test, so the pointer is cleared at once. Later callers then
  // get null and not a scene that has been destroyed.
  gOpenScene = nullptr;
  Str text;
  scene->GetString(&text, A_SCENE, ScnF::JsonPresets);
  ASSERT_FALSE(text.IsEmpty());
  // Storing the presets in the scene must not leave the user a step to undo.
  EXPECT_EQ(scene->undoable.Count() + scene->pending.Count(), 0);
  // The text is parsed into a separate preset and compared with the live source, so the check
  // doesn't depend on how the text is laid out.
  WFPreset read;
  double version = 0;
  Str error;
  ASSERT_EQ(TheWFPStore->LoadPresetsFromText(text, &read, &version, &error), 1) << error.Text();
  WFPreset* source = TheWFPStore->Source(WFSRC_SCENE);
  ASSERT_EQ(read.ChildCount(), source->ChildCount());
  for (int i = 0; i < source->ChildCount(); ++i) {
    EXPECT_EQ(read.Child(i)->name, source->Child(i)->name);
    EXPECT_EQ(read.Child(i)->ChildCount(), source->Child(i)->ChildCount());
  }
}

TEST_F(NewScenePresetsTest, UserSourceKeepsItsCurrent) {
  Edit([] {
    WFPreset* src = TheWFPStore->Source(WFSRC_USER);
    int at = src->FindChildIndexByName("Current");
    if (at >= 0) src->DeleteChild(at);
  });
  NewScene(&*scene);
  // The last argument forbids creation. Without it the lookup itself could make the preset and the
  // test would prove nothing.
  EXPECT_NE(TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_USER), "Current", "CompletePreset", 1), nullptr);
  EXPECT_EQ(TheWFPStore->undoable.Count(), 0);
}

// Looks the layout up afresh on each call, because an undo or a replacement can remove the preset
// an earlier pointer referred to. Returns null when the set or the layout is missing.
WFPreset* SplashLayout() {
  WFPreset* set = TheWFPStore->FindChildOfType(CurrentOf(WFSRC_SCENE), "Viewport Layouts", "Viewport Layouts", 1);
  if (!set) return nullptr;
  int at = set->FindChildIndexByName("Splash");
  return at < 0 ? nullptr : set->Child(at);
}

TEST_F(NewScenePresetsTest, SplashLayoutIsMadeOnce) {
  NewScene(&*scene);
  EXPECT_STREQ(scene->layoutName.Text(), "Camera");
  SelectSplashLayout(&*scene);
  EXPECT_STREQ(scene->layoutName.Text(), "Splash");
  WFPreset* splash = SplashLayout();
  ASSERT_NE(splash, nullptr);
  EXPECT_STREQ(splash->type.Text(), "ViewLayout");
  ASSERT_EQ(splash->ValueCount(), 1);
  const WFValue* pane = splash->Value(0);
  EXPECT_STREQ(pane->name, "splash");
  ASSERT_EQ(pane->valuetype, WFVT_octet);
  // The eight numbers are the full area, 0, 0, 1, 1, given twice.
  const double whole[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pane->Array()[i], whole[i]) << i;
  // NewScene emptied the history, so the one step here is the creation of the layout.
  ASSERT_EQ(TheWFPStore->undoable.Count(), 1);
  Str name;
  TheWFPStore->DescribeUndo(&name, 0);
  EXPECT_STREQ(name.Text(), "Create splash layout");

  const int64_t uid = splash->uid;
  // The name is moved away first, so that the next call has to set it again. The layout itself is
  // intact, and the unchanged id and step count show that it is reused.
  scene->layoutName.Set("Camera");
  scene->UseSplashLayout();
  EXPECT_STREQ(scene->layoutName.Text(), "Splash");
  EXPECT_EQ(TheWFPStore->undoable.Count(), 1);
  EXPECT_EQ(SplashLayout()->uid, uid);

  TheWFPStore->Undo(0);
  EXPECT_EQ(SplashLayout(), nullptr);
}

// The main window's creation holds its view state's change while the view
// area, finding no layouts, makes the splash layout: the layout joins that
// change, and undoing it takes both back.
TEST_F(NewScenePresetsTest, SplashLayoutJoinsTheMainWindowsViewStateChange) {
  NewScene(&*scene);
  {
    // The state keeps its change open for as long as it lives, so the end of this block is what
    // records the step.
    VuState state;
    ASSERT_TRUE(VuCache::OpenWindowState(&TheVuCache, &state, kVuMainWindow, 0, 0, nullptr));
    ASSERT_TRUE(TheWFPStore->HoldingHere());
    SelectSplashLayout(&*scene);
    EXPECT_TRUE(TheWFPStore->HoldingHere());
  }
  EXPECT_FALSE(TheWFPStore->holding);
  EXPECT_STREQ(scene->layoutName.Text(), "Splash");
  ASSERT_NE(SplashLayout(), nullptr);
  Str last;
  TheWFPStore->DescribeUndo(&last, 0);
  // The step carries the label of the window state. A step of its own for the layout would read
  // "Create splash layout".
  EXPECT_STREQ(last.Text(), "Opening window state");
  TheWFPStore->Undo(0);
  EXPECT_EQ(SplashLayout(), nullptr);
}

// A "Splash" layout that is not one whole splash pane is made again.
struct BrokenSplash {
  const char* what;
  // Null means that the layout gets no pane at all, and then the type and the rectangle are not
  // used.
  const char* paneName;
  int type;
  double rect[4];
};

const BrokenSplash kBrokenSplashes[] = {
    {"pane of another type", "cam", WFVT_octet, {0, 0, 1, 1}},
    {"pane not covering the area", "splash", WFVT_octet, {0, 0, 0.5, 1}},
    {"pane not an octet", "splash", WFVT_rect, {0, 0, 1, 1}},
    {"no pane", nullptr, 0, {}},
};

TEST_F(NewScenePresetsTest, BrokenSplashLayoutIsReplaced) {
  NewScene(&*scene);
  for (const BrokenSplash& b : kBrokenSplashes) {
    SCOPED_TRACE(b.what);
    TheWFPStore->noUndo++;
    WFPreset* set = TheWFPStore->FindChildOfType(CurrentOf(WFSRC_SCENE), "Viewport Layouts", "Viewport Layouts");
    // From the second round on, the good layout made by the round before is still there. It has to
    // go, or it would be found in place of the broken one.
    int at = set->FindChildIndexByName("Splash");
    if (at >= 0) set->DeleteChild(at);
    WFPreset* layout = new WFPreset;
    layout->SetName("Splash");
    layout->SetType("ViewLayout");
    if (b.paneName) layout->AppendValue(WFValue::NewArray(b.type, b.paneName, b.rect, 4));
    set->InsertChild(layout, -1);
    TheWFPStore->noUndo--;
    // The id is noted now because the layout pointer must not be used once the layout has been
    // replaced.
    const int64_t uid = layout->uid;
    const int count = set->ChildCount();
    scene->UseSplashLayout();
    WFPreset* splash = SplashLayout();
    ASSERT_NE(splash, nullptr);
    EXPECT_NE(splash->uid, uid);
    // The same count with a new id means that the broken layout was removed and not left beside
    // the new one.
    EXPECT_EQ(set->ChildCount(), count);
    ASSERT_EQ(splash->ValueCount(), 1);
    EXPECT_STREQ(splash->Value(0)->name, "splash");
  }
}

TEST(NewSceneWithoutStore, SplashLayoutNameOnly) {
  // Uses no fixture, so it depends on earlier tests having deleted the store and cleared the
  // pointer. With no store there is nowhere to keep a layout, and only the name is set.
  ASSERT_EQ(TheWFPStore, nullptr);
  QilI scene(1);
  scene.UseSplashLayout();
  EXPECT_STREQ(scene.layoutName.Text(), "Splash");
}

// Preferences 324 (linear position keys) and 325 (linear rotation keys)
// give the key types of new path keys.
struct KeyTypeCase {
  int pos, rot, expected;
};

// Linear position keys add 7 and linear rotation keys add 56. Both give 63, rotation alone 56,
// position alone 7, and neither 0.
const KeyTypeCase kKeyTypeCases[] = {{1, 1, 63}, {0, 1, 56}, {1, 0, 7}, {0, 0, 0}};

TEST_F(NewScenePresetsTest, ApplyingPreferencesSetsPathKeyTypes) {
  for (const KeyTypeCase& c : kKeyTypeCases) {
    SCOPED_TRACE(testing::Message() << c.pos << "," << c.rot);
    SetPref(PrefId::DefKeyTypePos, c.pos);
    SetPref(PrefId::DefKeyTypeRot, c.rot);
    // Setting a preference changes only the store. This call carries the values over to
    // DefaultPathKeyTypes, which new path keys take their type from.
    ApplyPreferences();
    EXPECT_EQ(DefaultPathKeyTypes, c.expected);
    ObjRef cam = NewScene(&*scene);
    HexKey k;
    // The assertion guards the next line, since k is filled in only when a key is found.
    ASSERT_EQ(scene->GetObjPathKey(cam, 0, &k, kPathSeed), 2);
    EXPECT_EQ(k.keyTypes, c.expected);
  }
}

}  // namespace
