// Rooms: their stored form, the factory set, entering a room, the tab
// commands and the room editor (driven through the dialog hooks).
#include "panels/roomgr.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"
#include "ui/analytics.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/redit.h"
#include "ui/vucache.h"
#include "prefs/prefids.h"

namespace {

// The dialog hook is a plain function with no pointer to the fixture, so it shares the texts with
// the tests through this function-local static. The list outlives a test, which is why SetUp
// clears it.
std::vector<std::string>& Asked() {
  static std::vector<std::string> texts;
  return texts;
}
// What AnswerBoxes returns for a message box. SetUp puts it back to IDOK, so the delete
// confirmation goes ahead.
int gAnswer = IDOK;
// The editor's typed name, "" to cancel.
std::string gTypedName;

// A template other than -1 is neither recorded nor answered, which leaves the room editor to
// DriveEditor. A null text is stored as "", since a std::string can't be built from null.
int AnswerBoxes(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  Asked().push_back(text ? text : "");
  return gAnswer;
}

// Plays the user in the room editor. The name has to be in control 2100 before IDOK is sent, as
// SendMessage returns only when the dialog has handled the command. SetUp doesn't reset
// gTypedName, so a test that opens the editor sets it first.
void DriveEditor(HWND dialog, int templateId) {
  if (templateId != kRoomEditDialog) return;
  if (gTypedName.empty()) {
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  SetDlgItemText(dialog, 2100, gTypedName.c_str());
  SendMessage(dialog, WM_COMMAND, IDOK, 0);
}

// Tests seed the store with SetRooms, act through a RoomMgr that goes out of scope, then read the
// result back through a fresh manager in Names.
class RoomsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The store is global and made only when missing, so a test can't count on finding it empty;
    // those that depend on certain rooms put their own in place.
    if (!TheWFPStore) {
      UserFolder = strdup(TestFolder().c_str());
      WFPStore::Create();
    }
    // Win32 fails to create a dialog when a control's window class isn't registered, so these come
    // before any test opens the editor.
    RegisterButt();
    RegisterREdit();
    RegisterBoxer();
    RegisterChekr();
    previousAnswer = SetDialogAnswerHook(AnswerBoxes);
    previousDrive = SetDialogDriveHook(DriveEditor);
    Asked().clear();
    gAnswer = IDOK;
  }
  void TearDown() override {
    // A hook left installed would go on answering dialogs for whatever test runs next.
    SetDialogAnswerHook(previousAnswer);
    SetDialogDriveHook(previousDrive);
    // IsWindow is false for a null or already destroyed handle, so tests that make no main window
    // need no case of their own.
    if (IsWindow(scene.mainWindow)) DestroyWindow(scene.mainWindow);
    WindowTest::TearDown();
  }
  // The scene's (or user's) rooms replaced by these, outside the history.
  static void SetRooms(int source, const std::vector<Room>& rooms) {
    // The count stays raised until the manager in the inner block is destroyed, so whatever its
    // destructor does also stays out of the history.
    TheWFPStore->noUndo++;
    {
      RoomMgr m(nullptr, source);
      WFPreset* set = m.rooms;
      ASSERT_TRUE(set);
      // Deleting from the back keeps the indexes still to be visited valid.
      for (int i = set->ChildCount() - 1; i >= 0; --i) set->DeleteChild(i);
      // SetRoom appends when the index equals the count, so writing 0, 1, 2 into the emptied set
      // builds it in order.
      for (size_t i = 0; i < rooms.size(); ++i) m.SetRoom(static_cast<int>(i), rooms[i]);
    }
    TheWFPStore->noUndo--;
  }
  static Room Named(const char* name, int panel = -1, int button = 0) {
    Room r;
    r.name.Set(name);
    r.panel_id = panel;
    r.button_id = button;
    return r;
  }
  std::vector<std::string> Names() {
    // A new manager each time, so the names come from what is stored and not from the state of a
    // manager the test used.
    RoomMgr m(&scene, -1);
    std::vector<std::string> out;
    for (int i = 0; i < m.RoomCount(); ++i) {
      Room r;
      m.GetRoom(i, &r);
      out.push_back(r.name.Text());
    }
    return out;
  }
  // Records from earlier room changes are counted too, so a test takes a count first and compares
  // with that.
  static int CountOf(const char* record) {
    int n = 0;
    for (const Analytics::Record& r : TheAnalytics.records) n += r.name == record;
    return n;
  }

  QilI scene{1};
  DialogAnswerHook previousAnswer = nullptr;
  DialogDriveHook previousDrive = nullptr;
};

TEST_F(RoomsTest, StoredRoomsReadBackWithOldNamesAndDerivedIcons) {
  // "Solver" and "Kept" share panel 4 and button 1068: with no icon stored the first derives 4,
  // while the second keeps its stored 7. Panel -2 derives 1, and "Mine", with button 0, ends at
  // -1. The old launch name "Image Preparation" reads back as "Image Preprocessor".
  struct Case {
    const char* what;
    const char* launch;
    int panel, button, storedIcon;  // storedIcon -100: none stored
    const char* expectedLaunch;
    int expectedIcon;
  } const kCases[] = {
      {"Solver", "Image Preparation", 4, 1068, -100, "Image Preprocessor", 4},
      {"Graphs", "", -2, 0, -100, "", 1},
      {"Mine", "Notes Editor", 4, 0, -100, "Notes Editor", -1},
      {"Kept", "", 4, 1068, 7, "", 7},
  };
  TheWFPStore->noUndo++;
  RoomMgr m(&scene, -1);
  for (int i = m.rooms->ChildCount() - 1; i >= 0; --i) m.rooms->DeleteChild(i);
  for (const Case& c : kCases) {
    // The presets are built by hand and not through SetRoom, so that keys can be left out:
    // panel_2nd is never written, and icon_id only when the row gives one.
    auto* p = new WFPreset;
    p->SetName(c.what);
    p->SetType("Room Specification");
    p->PutStr("launch", c.launch, nullptr);
    p->PutInt("panel_id", c.panel, nullptr);
    p->PutInt("button_id", c.button, nullptr);
    if (c.storedIcon != -100) p->PutInt("icon_id", c.storedIcon, nullptr);
    m.rooms->InsertChild(p, -1);
  }
  TheWFPStore->noUndo--;
  for (int i = 0; i < 4; ++i) {
    const Case& c = kCases[i];
    Room r;
    ASSERT_TRUE(m.GetRoom(i, &r));
    EXPECT_STREQ(r.launch.Text(), c.expectedLaunch) << c.what;
    EXPECT_EQ(r.icon_id, c.expectedIcon) << c.what;
    EXPECT_EQ(r.panel_2nd, -1) << c.what;  // not given
  }
}

TEST_F(RoomsTest, OldSceneRoomTextsParseFieldByField) {
  // The tab-separated fields run: name, two that aren't checked here, launch, button, panel,
  // flags, second panel, icon.
  struct Case {
    const char* text;
    const char* name;
    const char* launch;
    int button, panel, flags, second, icon;
  } const kCases[] = {
      {"Solver\tSolver Output\ttip\tImage Preparation\t1068\t4\t0\t3\t", "Solver", "Image Preprocessor", 1068, 4,
       0, 3, 4},
      {"Mine\tQuad\t\t\t0\t-2\t1\t-2\t12\t", "Mine", "", 0, -2, 1, -2, 12},
      // A text that ends early keeps what the record had for the rest.
      {"Short\tCamera\t", "Short", "", 0, -2, 1, -2, -1},
      {"Digits\tx\ty\tz\t12ab\t+7\t\t-\t", "Digits", "z", 12, 7, 0, 0, -1},
  };
  // One record serves all the rows, so their order matters. "Short" ends after two fields and
  // keeps button 0, panel -2, flags 1 and second -2 from "Mine" before it; its icon doesn't carry
  // over, going from 12 to -1. In "Digits", "12ab" reads as 12, "+7" as 7, and both an empty field
  // and a lone "-" as 0.
  Room r;
  for (const Case& c : kCases) {
    r.ParseOldSpec(c.text);
    EXPECT_STREQ(r.name.Text(), c.name) << c.text;
    EXPECT_STREQ(r.launch.Text(), c.launch) << c.text;
    EXPECT_EQ(r.button_id, c.button) << c.text;
    EXPECT_EQ(r.panel_id, c.panel) << c.text;
    EXPECT_EQ(r.flags, c.flags) << c.text;
    EXPECT_EQ(r.panel_2nd, c.second) << c.text;
    EXPECT_EQ(r.icon_id, c.icon) << c.text;
  }
}

TEST_F(RoomsTest, AnOldSceneOpensInItsRooms) {
  // An older scene kept its rooms as texts in its settings; the reader's
  // import takes them into the scene's rooms inside its transaction.
  const char* const kOld[] = {"Solver\tSolver Output\ttip\t\t1068\t4\t0\t3\t", "Mine\tQuad\t\t\t0\t-2\t1\t-2\t12\t"};
  NewScene(&scene);
  scene.mondoDepth++;
  scene.NewNodeTab(A_SCENE, ScnF::OldRooms);
  // The two rows have to exist before SetString can write to them by index.
  scene.Insert(2, A_SCENE, ScnF::OldRooms, 0);
  for (int i = 0; i < 2; ++i) scene.SetString(kOld[i], A_SCENE, ScnF::OldRooms, i);
  // Index 1 is "Mine", and the import has to make it the scene's current room.
  scene.SetInt(1, A_SCENE, ScnF::RoomAtSave);
  // And a view state as one line of text.
  scene.NewNodeTab(A_SCENE, ScnF::OldViewSettings);
  scene.Insert(1, A_SCENE, ScnF::OldViewSettings, 0);
  scene.SetString("40079 203 2 i zoom 3", A_SCENE, ScnF::OldViewSettings, 0);
  scene.mondoDepth--;
  TheWFPrefs->SetInt(kPrefVucacheMode, 3);  // placements and settings from any scene
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  ImportOldViewSettings(&scene);
  TheWFPStore->Accept("Quillmere File Open");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Solver", "Mine"}));
  EXPECT_EQ(scene.roomIndex, 1);
  WFPreset* views = VuHolder(WFSRC_SCENE, 1);
  ASSERT_NE(views, nullptr);
  std::vector<std::string> states;
  // Comparing the whole list of names, not just looking one up, also catches an extra state made
  // from the single line of text.
  for (int i = 0; i < views->ChildCount(); ++i) states.push_back(views->Child(i)->name.Text());
  EXPECT_EQ(states, (std::vector<std::string>{"Content View"}));
}

TEST_F(RoomsTest, WritingTheRoomCountAppendsAndBuiltInRoomsStay) {
  SetRooms(WFSRC_SCENE, {Named("A"), Named("Summary", 9, 1094)});
  // With the history empty, the Undo at the end can reach only what this test did.
  TheWFPStore->ClearHistory();
  {
    RoomMgr m(&scene, -1);
    // Two rooms are stored, so index 2 equals the count and appends. The count is then 3, and
    // index 4 would leave a gap, so it is refused.
    EXPECT_TRUE(m.SetRoom(2, Named("C")));
    EXPECT_FALSE(m.SetRoom(4, Named("Far")));
    EXPECT_STREQ(m.label, "Update a room");
    EXPECT_STREQ(m.rooms->Child(2)->type.Text(), "Room Specification");
    m.DeleteRoom(1);  // built in
    m.DeleteRoom(9);  // past the rooms
  }
  EXPECT_EQ(TheWFPStore->holding, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "Summary", "C"}));
  // One undo takes "C" away again, so the refused write and the two refused deletes left no step
  // of their own on top of it.
  TheWFPStore->Undo(0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "Summary"}));
}

// A panel's room is found by what it shows, not by its tab's place: the
// current room when it shows the panel, else the first that does.
TEST_F(RoomsTest, ThePanelsRoomIsTheCurrentOneWhenItShowsThePanel) {
  SetRooms(WFSRC_SCENE, {Named("Tracker", 0), Named("Planar", 12), Named("Solver", 4), Named("Mine", 4)});
  const struct {
    // Rooms 2 and 3 both show panel 4. From room 0, or with no current room, the first match, 2,
    // is the answer; from room 3 it is 3 itself. No room shows panel 7, which gives -1.
    int current, panel, room;
  } cases[] = {{-1, 4, 2}, {0, 4, 2}, {2, 4, 2}, {3, 4, 3}, {1, 12, 1}, {3, 7, -1}};
  for (const auto& c : cases) {
    scene.roomIndex = c.current;
    EXPECT_EQ(RoomShowingPanel(&scene, c.panel), c.room) << c.current << " " << c.panel;
  }
}

TEST_F(RoomsTest, EnteringRoomsReportsChangesAndSetsTheTimeBar) {
  RegisterTestClass("TimeBar");
  // The scene learns of its time bar here: the handle is stored as the window is created, using
  // the scene passed as the creation parameter.
  Override() = [](HWND hwnd, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
    char cls[16] = "";
    GetClassName(hwnd, cls, sizeof cls);
    auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    // lParam points to a CREATESTRUCT only for some messages, so the message is tested before cs
    // is read. The class name keeps other windows from being taken for the time bar.
    if (msg == WM_CREATE && std::strcmp(cls, "TimeBar") == 0 && cs && cs->lpCreateParams)
      static_cast<QilI*>(cs->lpCreateParams)->timeBar = hwnd;
    return false;
  };
  scene.mainWindow = CreateWindowEx(0, "QmTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                    nullptr, nullptr);
  Room lens = Named("Lens");
  Room graphs = Named("Graphs", -1);
  // Bit 0 of the flags makes entering this room take the time bar away, as seen after
  // ChangeRoom(1, 0).
  graphs.flags = 1;
  Room prep = Named("Prep");
  prep.launch.Set("image preprocessor");
  Room unknown = Named("Unknown");
  unknown.launch.Set("No such dialog");
  SetRooms(WFSRC_SCENE, {lens, graphs, prep, unknown});
  RoomMgr m(&scene, -1);
  const int before = CountOf("ChangeRoom");
  m.ChangeRoom(0, 0);
  ASSERT_EQ(CountOf("ChangeRoom"), before + 1);
  // This refers into the record list, which may move when a record is added, so it is read only
  // before the next room change; later checks call back() again.
  const AnalyticsFields& f = TheAnalytics.records.back().fields;
  ASSERT_EQ(f.Count(), 4);
  // Field 0 is the room being left, "(startup)" when there was none, and field 2 the room entered.
  EXPECT_STREQ(f.Value(0), "(startup)");
  EXPECT_STREQ(f.Value(2), "Lens");
  EXPECT_EQ(scene.roomIndex, 0);
  ASSERT_TRUE(scene.timeBar);  // shown for a room that keeps it
  m.ChangeRoom(0, 0);
  EXPECT_EQ(CountOf("ChangeRoom"), before + 1);  // the same room again
  m.ChangeRoom(1, 0);
  EXPECT_EQ(scene.timeBar, nullptr);
  EXPECT_STREQ(TheAnalytics.records.back().fields.Value(0), "Lens");
  m.ChangeRoom(7, 0);  // no such room
  EXPECT_EQ(scene.roomIndex, 1);

  // Launch names are matched ignoring case; an unknown one opens nothing.
  Log().clear();
  m.ChangeRoom(2, 0);
  m.ChangeRoom(3, 0);
  // Posted messages arrive in order: once this one is in, any launch is.
  constexpr UINT kSentinel = WM_USER + 77;
  PostMessage(scene.mainWindow, kSentinel, 0, 0);
  ASSERT_TRUE(RunUntil([] { return CountMessages(kSentinel) > 0; }));
  std::vector<int> commands;
  for (const Recorded& r : Log())
    if (r.msg == WM_COMMAND && r.hwnd == scene.mainWindow) commands.push_back(LOWORD(r.wParam));
  // Both rooms were entered but a single command arrived: the one for "image preprocessor".
  EXPECT_EQ(commands, (std::vector<int>{40147}));

  // For a panel no room shows nothing changes.
  ChangeRoom(&scene, 13, 0);
  EXPECT_EQ(scene.roomIndex, 3);
}

TEST_F(RoomsTest, WithoutStoredRoomsTheFactoryRoomsShowAndNothingIsWritten) {
  TheWFPStore->noUndo++;
  {
    RoomMgr m(nullptr, WFSRC_SCENE);
    WFPreset* current = m.rooms ? m.rooms->parent : nullptr;
    // The set itself goes, not just its rooms, so that HaveRooms is false for the next manager.
    // This one's rooms pointer is not used after the delete, as the block ends here.
    if (current) current->DeleteChild(current->IndexOfChild(m.rooms));
  }
  TheWFPStore->noUndo--;
  RoomMgr m(&scene, -1);
  ASSERT_FALSE(m.HaveRooms());
  EXPECT_EQ(m.RoomCount(), 13);
  Room r;
  EXPECT_TRUE(m.GetRoom(6, &r));
  EXPECT_STREQ(r.name.Text(), "Graphs");
  EXPECT_EQ(r.flags, 1);
  // Past the end GetRoom returns false but still writes to the record, which changes from "Graphs"
  // to "Summary". Callers have to look at the result, not at the name.
  EXPECT_FALSE(m.GetRoom(20, &r));
  EXPECT_STREQ(r.name.Text(), "Summary");
  // The factory rooms can be read but not written: with no stored set even index 0 is refused.
  EXPECT_FALSE(m.SetRoom(0, Named("X")));
  EXPECT_EQ(m.FindRoomByPanel(4), 8);
}

TEST_F(RoomsTest, TabCommandsRefuseBadTabsAndBuiltInDeletes) {
  SetRooms(WFSRC_SCENE, {Named("Summary", 9, 1094), Named("Mine"), Named("Other")});
  // Tab 3 is one past the three rooms and -1 is before them. In the last row tab 0 exists, but its
  // room is built in, which has a report of its own.
  struct Case {
    int command, tab;
    const char* report;
  } const kCases[] = {{40453, 3, "Can not switch to this room tab"}, {40454, -1, "Can not edit this room tab"},
                      {40456, 5, "Can not move this room tab"},      {40457, 3, "Can not move this room tab"},
                      {40458, 3, "Can not delete this room tab"},   {40458, 0, "Can not delete this built-in room tab"}};
  for (const Case& c : kCases) {
    Asked().clear();
    RoomMgr m(&scene, -1);
    m.HandleTabCommand(c.command, c.tab);
    // Exactly one box per row: the built-in room is refused before the delete confirmation is
    // asked.
    EXPECT_EQ(Asked(), (std::vector<std::string>{c.report})) << c.command << " " << c.tab;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"Summary", "Mine", "Other"}));
}

TEST_F(RoomsTest, MovingAndDeletingKeepTheCurrentRoom) {
  SetRooms(WFSRC_SCENE, {Named("A"), Named("B"), Named("C")});
  scene.roomIndex = 2;  // C
  // Each row starts from the order the one before left. The current index follows room C: swapping
  // A and B leaves it at 2, moving C left makes it 1, and deleting A behind it changes nothing.
  struct Case {
    int command, tab;
    std::vector<std::string> names;
    int current;
  } const kCases[] = {{40456, 0, {"A", "B", "C"}, 2},  // the first tab moves no further left
                      {40457, 2, {"A", "B", "C"}, 2},  // nor the last right
                      {40457, 0, {"B", "A", "C"}, 2},
                      {40456, 2, {"B", "C", "A"}, 1},
                      {40458, 2, {"B", "C"}, 1}};
  for (const Case& c : kCases) {
    {
      RoomMgr m(&scene, -1);
      m.HandleTabCommand(c.command, c.tab);
    }
    EXPECT_EQ(Names(), c.names) << c.command << " " << c.tab;
    EXPECT_EQ(scene.roomIndex, c.current) << c.command << " " << c.tab;
    EXPECT_EQ(TheWFPStore->holding, 0);
  }
  // The two moves that had nowhere to go raised no box; the one text here is the confirmation,
  // which gAnswer accepted.
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Delete this room tab?"}));
  Str step;
  TheWFPStore->DescribeUndo(&step, 0);
  EXPECT_STREQ(step.Text(), "Delete room");
}

// "Add Room" on a tab puts the new room before it (writing at its index
// would replace that room); past the last tab it appends.
TEST_F(RoomsTest, AddRoomInsertsBeforeTheTabOrAppends) {
  SetRooms(WFSRC_SCENE, {Named("A"), Named("B")});
  scene.roomIndex = 1;
  // The rows build on each other. Tab 1 of A, B puts "New" at 1; tab 3 then equals the count, so
  // "Last" is appended at 3; the cancelled row leaves both the names and the current room alone.
  struct Case {
    int tab;
    const char* typed;
    std::vector<std::string> names;
    int current;
  } const kCases[] = {{1, "New", {"A", "New", "B"}, 1},
                      {3, "Last", {"A", "New", "B", "Last"}, 3},
                      {0, "", {"A", "New", "B", "Last"}, 3}};  // cancelled
  for (const Case& c : kCases) {
    // DriveEditor reads this while HandleTabCommand has the editor open, so it is set beforehand.
    gTypedName = c.typed;
    {
      RoomMgr m(&scene, -1);
      m.HandleTabCommand(40455, c.tab);
    }
    EXPECT_EQ(Names(), c.names) << c.tab;
    EXPECT_EQ(scene.roomIndex, c.current) << c.tab;  // the new room is entered
  }
  RoomMgr m(&scene, -1);
  Room r;
  // Room 1 is "New". Only its name was typed, so its other fields show what the editor gives a new
  // room.
  m.GetRoom(1, &r);
  EXPECT_EQ(r.button_id, 0);
  EXPECT_EQ(r.panel_2nd, -2);  // "No secondary"
  EXPECT_EQ(r.flags & 1, 0);   // the time bar is ticked
}

TEST_F(RoomsTest, ALockedUserRoomSetTakesNoCopy) {
  SetRooms(WFSRC_SCENE, {Named("Scene A"), Named("Scene B")});
  SetRooms(WFSRC_USER, {Named("User")});
  // Locked comes first: the user set must still hold its one room after that pass, and the
  // unlocked pass then replaces it with the scene's two. The other way round, two rooms would
  // already be there and the lock would prove nothing.
  for (int locked : {1, 0}) {
    TheWFPStore->noUndo++;
    // Locking is done outside the history so that the last step described below is the saving of
    // the rooms.
    RoomMgr(nullptr, WFSRC_USER).rooms->SetLocked(locked);
    TheWFPStore->noUndo--;
    {
      RoomMgr m(&scene, -1);
      m.HandleTabCommand(40459, 0);
    }
    RoomMgr user(nullptr, WFSRC_USER);
    EXPECT_EQ(user.RoomCount(), locked ? 1 : 2) << locked;
  }
  Str step;
  TheWFPStore->DescribeUndo(&step, 0);
  EXPECT_STREQ(step.Text(), "Save rooms as preferences");
}

}  // namespace
