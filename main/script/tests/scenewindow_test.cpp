// The scene object's attributes and members that reach windows: the status
// line, the notes dialog, the room change of a kept interpreter, the
// solver output views and the main window's rescan command.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/tests/wintest.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "script/catalogcalls.h"
#include "script/sceneservices.h"
#include "script/tamsel.h"
#include "script/tests/scriptrun.h"

namespace {

// Runs scripts that act on windows and then counts the messages those windows received. The
// fixture makes a test window the scene's main window and replaces the services behind the notes
// dialog and the room lookup, so a test decides which note is edited, whether the dialog is open
// and which room exists. Output runs a whole script; Evaluate stops short of the end of the run,
// for the test where that moment matters.
constexpr UINT kChangeRoomMessage = 3874;

struct Notes {
  // Static, because the service functions capture nothing. The script writes through the address
  // of editing, and the test reads the result here.
  static inline int64_t editing = 0;
  static inline HWND dialog = nullptr;
};

class SceneWindowTest : public WindowTest {
protected:
  SceneWindowTest() : scene(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    RegisterTestClass("SolverOut");
    NewScene(&scene);
    scene.mondoDepth++;
    scene.mainWindow = Top();
    // Saved before the catalog calls are installed, so TearDown undoes them too. The services are
    // then read again, and only the two notes functions are replaced in that copy.
    saved = TheSceneScriptServices();
    InstallSceneCatalogCalls();
    SceneScriptServices s = TheSceneScriptServices();
    s.editedNoteId = [] { return &Notes::editing; };
    s.notesDialog = [] { return Notes::dialog; };
    InstallSceneScriptServices(s);
    Notes::editing = 0;
    Notes::dialog = nullptr;
    oldRooms = TamselFindRoomHook;
    // "Solver" is the only room, with index 4; other names give -1.
    TamselFindRoomHook = [](QilI*, const char* name) { return std::string(name) == "Solver" ? 4 : -1; };
  }
  void TearDown() override {
    TamselFindRoomHook = oldRooms;
    InstallSceneScriptServices(saved);
    scene.mondoDepth--;
    WindowTest::TearDown();
  }
  int Posted(HWND to, UINT msg, WPARAM w) {
    // Posted messages reach the log only when they are pumped. The log isn't cleared here, so a
    // second call also counts what the first one saw.
    Pump(20);
    int n = 0;
    for (const Recorded& r : Log()) n += r.hwnd == to && r.msg == msg && r.wParam == w;
    return n;
  }
  // Runs the script without ending the run.
  void Evaluate(ScriptRun& run, const std::string& script) {
    ASSERT_TRUE(run.Parse(script));
    TmsHold(run.interp.program->Evaluate());
  }
  QilI scene;
  SceneScriptServices saved;
  int (*oldRooms)(QilI*, const char*) = nullptr;
};

std::string Global(ScriptRun& run, const char* name) {
  Str t;
  if (TmsRef* v = run.interp.GetGlobal(name)->Evaluate()) v->ToStr(t);
  return t.Text();
}

TEST_F(SceneWindowTest, TheStatusLineIsItsWindowsText) {
  // Without a status window the text is dropped without a report, and reading gives an empty
  // string.
  ScriptRun none(0, &scene);
  none.Output("Scene.statusLine = \"lost\" r = Scene.statusLine");
  EXPECT_TRUE(none.reports.boxes.empty());
  EXPECT_EQ(Global(none, "r"), "");
  scene.statusWindow = Top();
  ScriptRun run(0, &scene);
  run.Output("Scene.statusLine = 42 r = Scene.statusLine");
  EXPECT_EQ(Global(run, "r"), "42");
}

TEST_F(SceneWindowTest, AnEditedNoteTurnsTheOpenNotesDialog) {
  scene.NewNodeTab(A_NOTE, 0);
  // Too large for 32 bits, so an id cut short on its way through the script would not match.
  // Scripts pass it as text.
  const int64_t uid = 4000000000123;
  scene.Set(DT_LONG, &uid, 8, A_NOTE, 0, NoteF::UniqueId);
  const struct {
    bool open;
    const char* id;
    // The id is stored in every case, but the command is posted only if the dialog is open and a
    // note has that id.
    int posts;
  } cases[] = {{true, "4000000000123", 1}, {true, "4000000000124", 0}, {false, "4000000000123", 0}};
  for (const auto& c : cases) {
    Log().clear();
    Notes::dialog = c.open ? Top() : nullptr;
    ScriptRun run(0, &scene);
    run.Output(std::string("Scene.editNoteID = \"") + c.id + "\"");
    EXPECT_EQ(Notes::editing, std::stoll(c.id)) << c.id;
    EXPECT_EQ(Posted(scene.mainWindow, WM_COMMAND, 40543), c.posts) << c.id << " " << c.open;
  }
}

TEST_F(SceneWindowTest, AKeptInterpreterChangesRoomAtOnce) {
  for (int kept : {0, 1}) {
    Log().clear();
    ScriptRun run(0, &scene);
    run.interp.keptAlive = kept;
    Evaluate(run, "Scene.activeRoom = \"Solver\"");
    // A kept interpreter has posted by now and an ordinary one has not. CloseFiles then brings the
    // ordinary one to 1 and must not post a second time for the kept one.
    EXPECT_EQ(Posted(scene.mainWindow, kChangeRoomMessage, 4), kept) << kept;
    run.interp.CloseFiles();
    EXPECT_EQ(Posted(scene.mainWindow, kChangeRoomMessage, 4), 1) << kept;  // once either way
  }
}

TEST_F(SceneWindowTest, SolverViewsScrollAndTheRescanIsPosted) {
  HWND solver = Make(CreateWindowEx(0, "SolverOut", "out", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr));
  HWND other = Top();
  // Both windows are in the view list, so only the window class can tell the solver view from the
  // other.
  scene.viewWindows.Add(other);
  scene.viewWindows.Add(solver);
  ScriptRun run(0, &scene);
  run.Output("Scene.ScrollSolverViewToEnd() Scene.FindNewScripts()");
  scene.viewWindows.Clear();
  EXPECT_TRUE(run.reports.boxes.empty());
  EXPECT_EQ(Posted(solver, WM_COMMAND, 40490), 1);
  EXPECT_EQ(Posted(other, WM_COMMAND, 40490), 0);
  EXPECT_EQ(Posted(scene.mainWindow, WM_COMMAND, 40149), 1);
}

}  // namespace
