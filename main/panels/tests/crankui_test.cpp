// The solver dialog under a private X server: a solve on the solver thread
// that the first Cancel stops and the second undoes; the dialog's elapsed
// time; where the post-solve program may be named.
#include "panels/crankui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/base/folders.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "script/prefscript.h"
#include "script/scripthooks.h"
#include "panels/prefsapply.h"
#include "panels/solview.h"
#include "solver/crank.h"
#include "solver/solverlog.h"
#include "solver/tests/crankscene.h"
#include "testing/boxanswers.h"
#include "testing/threadless.h"
#include "ui/panels/butt.h"
#include "ui/actions.h"
#include "ui/uieventnotes.h"
#include "ui/panels/lister.h"
#include "ui/tests/vutest.h"
#include "ui/panels/winproc.h"

namespace {

// What the driving timer saw, and what it should do next.
struct Drive {
  QilI* qi = nullptr;
  HWND dialog = nullptr;
  std::atomic<int> started{0};  // the solver thread printed its first line
  int cancels = 0;
  bool sawCancelled = false;
  std::vector<std::string> listAtEnd;
  gint64 deadline = 0;
  bool watchdog = false;
} TheDrive;

std::string Title(HWND w) {
  char text[128] = {};
  GetWindowText(w, text, sizeof text);
  return text;
}

gboolean Poll(gpointer) {
  Drive& d = TheDrive;
  if (!d.dialog || !IsWindow(d.dialog)) return G_SOURCE_REMOVE;
  if (g_get_monotonic_time() > d.deadline) {
    d.watchdog = true;
    d.qi->solveStop = 2;
    if (!d.qi->solving) EndDialog(d.dialog, -2);
    return G_SOURCE_CONTINUE;
  }
  if (d.cancels == 0 && d.started) {
    SendMessage(d.dialog, WM_COMMAND, IDCANCEL, 0);  // stops the running solve
    d.cancels = 1;
  } else if (d.cancels == 1 && !d.qi->solving) {
    d.sawCancelled = Title(d.dialog) == "Cancelled";
    HWND list = GetDlgItem(d.dialog, kSolverOutputList);
    const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char line[512] = {};
      SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
      d.listAtEnd.push_back(line);
    }
    d.cancels = 2;
    SendMessage(d.dialog, WM_COMMAND, IDCANCEL, 0);  // undoes the solve, closes
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void StartDriving(HWND dialog, int templateId) {
  if (templateId != kSolverDialog) return;
  TheDrive.dialog = dialog;
  g_timeout_add(20, Poll, nullptr);
}

// Ten frames and eight trackers, with real undo units.
void MakeSolvable(CrankScene* s) {
  s->SetShotRange(0, 9);
  for (int i = 0; i < 8; ++i) s->AddTracker(s->cam, 0, 9, 0.1 * i - 0.4, 0.05 * i);
  s->scene.mondoDepth--;
}

class SolverDialog : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterButt();
    RegisterLister();
  }
};

TEST_F(SolverDialog, TheFirstCancelStopsTheSolveTheSecondUndoesItAndCloses) {
  CrankScene s;
  MakeSolvable(&s);
  QilI* qi = &s.scene;
  Drive& d = TheDrive;
  d.qi = qi;
  d.deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  // The solver thread's first line waits (at most 10 s) for the stop, so the
  // first Cancel surely meets a running solve.
  s.scene.outputListener = [qi, &s](const char* line) {
    s.lines.push_back(line);
    if (TheDrive.started.exchange(1)) return;
    for (int i = 0; i < 1000 && qi->solveStop != 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  const int depthBefore = s.scene.undoable.Count();
  DialogDriveHook previous = SetDialogDriveHook(StartDriving);
  RunSolveDialog(qi, 0, 1);
  SetDialogDriveHook(previous);

  EXPECT_FALSE(d.watchdog);
  EXPECT_EQ(d.cancels, 2);
  EXPECT_TRUE(d.sawCancelled);
  EXPECT_EQ(qi->solving, 0);
  EXPECT_EQ(qi->solverDialog, nullptr);
  ASSERT_FALSE(d.listAtEnd.empty());
  EXPECT_EQ(d.listAtEnd.back(), "Cancelled or failed solving.");
  bool stoppedLine = false;
  for (const std::string& l : d.listAtEnd)
    stoppedLine |= l == "*** Solving has been stopped early per your request.";
  EXPECT_TRUE(stoppedLine);
  // The solve's unit was undone: it waits on the redo list.
  EXPECT_EQ(s.scene.undoable.Count(), depthBefore);
  Str redo;
  ASSERT_TRUE(s.scene.DescribeRedo(&redo, 0));
  EXPECT_STREQ(redo.Text(), "3-D solver");
  s.scene.mondoDepth++;
}

std::vector<std::string> ListLines(HWND list) {
  std::vector<std::string> out;
  const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char line[512] = {};
    SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
    out.push_back(line);
  }
  return out;
}

// Accepts the dialog (OK) once its solve has ended; gives up after 20 s.
struct Accept {
  QilI* qi = nullptr;
  HWND dialog = nullptr;
  gint64 deadline = 0;
  bool accepted = false, watchdog = false;
} TheAccept;

gboolean AcceptWhenDone(gpointer) {
  Accept& a = TheAccept;
  if (!a.dialog || !IsWindow(a.dialog)) return G_SOURCE_REMOVE;
  if (g_get_monotonic_time() > a.deadline) {
    a.watchdog = true;
    a.qi->solveStop = 2;
  }
  if (a.qi->solving) return G_SOURCE_CONTINUE;
  a.accepted = true;
  SendMessage(a.dialog, WM_COMMAND, IDOK, 0);
  return G_SOURCE_REMOVE;
}

void StartAccepting(HWND dialog, int templateId) {
  if (templateId != kSolverDialog) return;
  TheAccept.dialog = dialog;
  g_timeout_add(20, AcceptWhenDone, nullptr);
}

// With no thread to solve on (an address-space limit) the dialog ends at
// once, the box says why and the scene keeps no change of the solve; before,
// the solver thread's start ended the program.
TEST_F(SolverDialog, NoThreadToSolveOnIsSaidAndLeavesTheSceneAsItWas) {
  CrankScene s;
  MakeSolvable(&s);
  QilI* qi = &s.scene;
  const int depthBefore = s.scene.undoable.Count();
  LogLines log;
  AnsweredBoxes boxes;
  {
    NoThreadsHere none;
    RunSolveDialog(qi, 0, 1);
  }
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].rfind("No thread could be started for the solve (", 0), 0u) << boxes.Shown()[0];
  EXPECT_NE(log.Text().find("No thread could be started for the solve"), std::string::npos);
  EXPECT_EQ(qi->solving, 0);
  EXPECT_EQ(qi->solverDialog, nullptr);
  EXPECT_EQ(s.scene.undoable.Count(), depthBefore);
  EXPECT_TRUE(s.lines.empty()) << "nothing was solved";
  s.scene.mondoDepth++;
}

std::vector<int> TheActionsSeen;

// With switchSolve on, the solver room unless the caller keeps its room, and
// "Fill All" after the dialog; with it off, neither. The solver room is the
// one that shows the Solver panel (here the eighth tab), so a solve started
// there stays there.
TEST_F(SolverDialog, TheSolverRoomUnlessKeptAndFillAllAfterwards) {
  PrivateStoreFolders folders;
  folders.Enter();
  WFPStore::Create();
  constexpr int kSolverRoomAt = 7;
  InstallSolverRoomLookup([](QilI*, int panel) { return panel == 4 ? kSolverRoomAt : -1; });
  const struct {
    int keepRoom, switchSolve, startRoom, roomChanges;
    std::vector<int> actions;
  } cases[] = {{0, 1, 2, 1, {30054}}, {0, 1, kSolverRoomAt, 0, {30054}}, {1, 1, 2, 0, {30054}},
               {0, 0, 2, 0, {}},      {1, 0, 2, 0, {}}};
  for (const auto& c : cases) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(c.switchSolve, kPrefSwitchSolve);
    TheWFPStore->Accept("User preference");
    CrankScene s;  // a camera without trackers: the solve fails at once
    s.SetShotRange(0, 9);
    s.scene.mondoDepth--;  // real undo units
    QilI* qi = &s.scene;
    qi->roomIndex = c.startRoom;
    HWND main = Top();
    qi->mainWindow = main;
    TheAccept = Accept{qi, nullptr, g_get_monotonic_time() + 20 * G_USEC_PER_SEC};
    TheActionsSeen.clear();
    // Fill All (30054) fills every camera view: seen as its zoom request.
    TheActionServices.zoomAllCamViews = [](QilI*, int mode) {
      if (mode == 1) TheActionsSeen.push_back(30054);
    };
    Log().clear();
    DialogDriveHook previous = SetDialogDriveHook(StartAccepting);
    RunSolveDialog(qi, 0, c.keepRoom);
    SetDialogDriveHook(previous);
    TheActionServices = ActionServices{};
    qi->mainWindow = nullptr;

    SCOPED_TRACE(testing::Message() << "keepRoom " << c.keepRoom << ", switchSolve " << c.switchSolve
                                    << ", from room " << c.startRoom);
    EXPECT_FALSE(TheAccept.watchdog);
    EXPECT_TRUE(TheAccept.accepted);
    int rooms = 0;
    for (const Recorded& r : Log())
      if (r.hwnd == main && r.msg == WMU_CHANGEROOM) rooms += r.wParam == kSolverRoomAt ? 1 : 100;
    EXPECT_EQ(rooms, c.roomChanges);
    EXPECT_EQ(TheActionsSeen, c.actions);
    Str redo;
    ASSERT_TRUE(s.scene.DescribeUndo(&redo, 0)) << "OK keeps the solve";
    EXPECT_STREQ(redo.Text(), "3-D solver");
    s.scene.mondoDepth++;
  }
  InstallSolverRoomLookup(nullptr);
  folders.Leave();
}

// Cancels the dialog once its solve has ended. A dialog that closed itself
// (an OK posted when the solve ended) takes its OK before this Cancel.
gboolean CancelWhenDone(gpointer) {
  Accept& a = TheAccept;
  if (!a.dialog || !IsWindow(a.dialog)) return G_SOURCE_REMOVE;
  if (g_get_monotonic_time() > a.deadline) {
    a.watchdog = true;
    a.qi->solveStop = 2;
  }
  if (a.qi->solving) return G_SOURCE_CONTINUE;
  PostMessage(a.dialog, WM_COMMAND, IDCANCEL, 0);
  return G_SOURCE_REMOVE;
}

void StartCancelling(HWND dialog, int templateId) {
  if (templateId != kSolverDialog) return;
  TheAccept.dialog = dialog;
  g_timeout_add(20, CancelWhenDone, nullptr);
}

// With autoCloseSolver on (its default), a successful solve closes the
// dialog by itself, keeping the solve, only while a Solver Output view is
// open to keep the text; a failed solve never does.
TEST_F(SolverDialog, ASuccessfulSolveClosesTheDialogWhenTheOutputViewKeepsTheText) {
  RegisterSolverOut();
  PrivateStoreFolders folders;
  folders.Enter();
  WFPStore::Create();
  const struct {
    int mode;
    bool viewOpen, closesItself;
  } cases[] = {{kModeDisabled, true, true}, {kModeDisabled, false, false}, {kModeRefineTripod, true, false}};
  // The small scene's trackers carry no selection to change after the solve.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(0, kPrefSelectAfterSolve);
  TheWFPStore->Accept("User preference");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", view open " << c.viewOpen);
    // A disabled camera solves at once; a refined tripod without a solved
    // path fails at once (batch mode: it asks no questions).
    CrankScene s;
    s.scene.batchJob = 1;
    s.SetShotRange(0, 9);
    if (c.mode != kModeDisabled)
      for (int i = 0; i < 8; ++i) s.AddTracker(s.cam, 0, 9, 0.1 * i - 0.4, 0.05 * i);
    s.scene.SetInt(c.mode, A_OBJ, s.cam.row, ObjF::SolverMode);
    s.scene.mondoDepth--;
    QilI* qi = &s.scene;
    if (c.viewOpen) OpenSolverOutput(qi);
    ASSERT_EQ(HasSolverOutputView(qi), c.viewOpen);
    TheAccept = Accept{qi, nullptr, g_get_monotonic_time() + 20 * G_USEC_PER_SEC};
    DialogDriveHook previous = SetDialogDriveHook(StartCancelling);
    RunSolveDialog(qi, 0, 1);
    SetDialogDriveHook(previous);
    EXPECT_FALSE(TheAccept.watchdog);
    Str undo, redo;
    EXPECT_EQ(s.scene.DescribeUndo(&undo, 0) && std::string(undo.Text()) == "3-D solver", c.closesItself);
    EXPECT_EQ(s.scene.DescribeRedo(&redo, 0) && std::string(redo.Text()) == "3-D solver", !c.closesItself);
    if (c.mode == kModeDisabled)
      EXPECT_TRUE(s.Printed("Solved the scene.")) << "the case needs a solve that succeeds";
    else
      EXPECT_TRUE(s.Printed("Scene not solved.")) << "the case needs a solve that fails";
    // The output view goes before its scene interface does.
    const std::vector<HWND> views(qi->floatingViewList.begin(), qi->floatingViewList.end());
    for (HWND w : views) DestroyWindow(w);
    s.scene.mondoDepth++;
  }
  folders.Leave();
}

// The end of a solve that ran long enough plays the "Done solving sound"
// file from the support folder; a file that cannot be played beeps.
std::vector<std::string> TheSoundsPlayed;
int TheBeeps = 0;
bool ThePlayable = true;
double TheSoundClock = 0;

TEST_F(SolverDialog, ALongSolveEndsWithTheDoneSoundOrTheBeep) {
  PrivateStoreFolders folders;
  folders.Enter();
  WFPStore::Create();
  char* const savedSupport = SupportFolder;
  SupportFolder = strdup("/opt/Quillmere/support");
  SetCompletionSoundHooks({[] { return TheSoundClock; },
                           [](const char* path) {
                             TheSoundsPlayed.push_back(path);
                             return ThePlayable;
                           },
                           [] { ++TheBeeps; }});
  const struct {
    bool timed, playable;
    std::vector<std::string> played;
    int beeps;
  } cases[] = {{true, true, {"/opt/Quillmere/support/hurrah.wav"}, 0},
               {true, false, {"/opt/Quillmere/support/hurrah.wav"}, 1},
               {false, true, {}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "timed " << c.timed << ", playable " << c.playable);
    ResetCompletionSoundTimer();
    TheSoundsPlayed.clear();
    TheBeeps = 0;
    ThePlayable = c.playable;
    TheSoundClock = 0;
    if (c.timed) CompletionSoundTimer(0);  // as the solver panel's Go! does
    TheSoundClock = 3 * 60;                // "Sound after #minutes" is 3
    CrankScene s;  // a camera without trackers: the solve fails at once
    s.SetShotRange(0, 9);
    s.scene.mondoDepth--;
    TheAccept = Accept{&s.scene, nullptr, g_get_monotonic_time() + 20 * G_USEC_PER_SEC};
    DialogDriveHook previous = SetDialogDriveHook(StartAccepting);
    RunSolveDialog(&s.scene, 0, 1);
    SetDialogDriveHook(previous);
    EXPECT_FALSE(TheAccept.watchdog);
    EXPECT_EQ(TheSoundsPlayed, c.played);
    EXPECT_EQ(TheBeeps, c.beeps);
    s.scene.mondoDepth++;
  }
  SetCompletionSoundHooks({});
  ResetCompletionSoundTimer();
  free(SupportFolder);
  SupportFolder = savedSupport;
  folders.Leave();
}

// "Go!" solves every phase from the root; with a listener client connected
// it only tells the clients and opens no dialog.
TEST_F(SolverDialog, GoWithAListenerClientOnlyTellsTheClients) {
  CrankScene s;
  QilI* qi = &s.scene;
  qi->solveRunScope = 1;
  qi->solveTargetPhase = 3;
  const int depth = s.scene.undoable.Count();
  TheActiveListenerClients = 1;
  DialogDriveHook previous = SetDialogDriveHook([](HWND, int) { ADD_FAILURE() << "a dialog opened"; });
  // The action's services as the start-up installs them.
  TheActionServices.countListenerClients = CountActiveListenerClients;
  TheActionServices.runSolveDialog = [](QilI* scene) { RunSolveDialog(scene, 0, 0); };
  const int notes = UIEventNotes::posted;
  DoAction(qi, 1160, 0);  // through the action, as the menu and keys reach it
  TheActionServices = ActionServices{};
  SetDialogDriveHook(previous);
  TheActiveListenerClients = 0;
  EXPECT_EQ(qi->solveRunScope, 2);
  EXPECT_EQ(qi->solveTargetPhase, -1);
  EXPECT_EQ(qi->solving, 0);
  EXPECT_EQ(s.scene.undoable.Count(), depth);
  EXPECT_EQ(UIEventNotes::posted - notes, 1);
  EXPECT_EQ(UIEventNotes::lastKind, 13);
}

TEST(PostSolveScriptText, FilesByTheirExactEndingTitlesOtherwise) {
  const struct {
    const char* text;
    ScriptTextKind kind;
  } cases[] = {{"", ScriptTextKind::None},           {"after.py", ScriptTextKind::File},
               {".py", ScriptTextKind::File},        {"/s/x.tms", ScriptTextKind::File},
               {"x.plu", ScriptTextKind::File},      {"after.PY", ScriptTextKind::Tool},
               {"x.tmsx", ScriptTextKind::Tool},     {"Post-Solve Script", ScriptTextKind::Tool},
               {"py", ScriptTextKind::Tool}};
  for (const auto& c : cases) EXPECT_EQ(ClassifyScriptText(c.text), c.kind) << c.text;
  EXPECT_EQ(ClassifyScriptText(nullptr), ScriptTextKind::None);
  EXPECT_EQ(FindScriptTool("Post-Solve Script"), -1);  // no script tools are installed here
}

uint64_t FrozenClock() { return 1; }

// Progress counters (lines that begin with a carriage return) change one
// list line instead of adding lines.
TEST_F(SolverDialog, ProgressLinesReplaceTheLastListLine) {
  CrankScene s;
  HWND holder = Top();
  HWND list = Child(holder, 0, 0, 200, 100, WS_CHILD | WS_VISIBLE, "Lister", kSolverOutputList);
  ASSERT_NE(list, nullptr);
  SetSolverLogClock(FrozenClock);  // no flush on its own while lines are added
  s.scene.solverDialog = holder;
  const struct {
    std::vector<const char*> added;
    std::vector<std::string> shown;
  } cases[] = {
      {{"Beginning", "0 Iterations"}, {"Beginning", "0 Iterations"}},
      {{"\r1 Iterations", "\r2 Iterations"}, {"Beginning", "2 Iterations"}},
      {{"Optimization complete"}, {"Beginning", "2 Iterations", "Optimization complete"}},
  };
  for (const auto& c : cases) {
    for (const char* line : c.added) SolverLogAppend(&s.scene, line);
    MovePendingSolverLines(list, &s.scene);
    EXPECT_EQ(ListLines(list), c.shown);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), static_cast<LRESULT>(c.shown.size() - 1));
  }
  s.scene.solverDialog = nullptr;
  SetSolverLogClock(nullptr);
}

TEST(SolverDialogElapsed, FractionsAreDroppedNotRounded) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "00:00:00"}, {59.99, "00:00:59"}, {119.97, "00:01:59"}, {3661.9, "01:01:01"}};
  for (const auto& c : cases) {
    Str out;
    FormatDialogElapsed(c.seconds, &out);
    EXPECT_STREQ(out.Text(), c.text) << c.seconds;
  }
}

// A scene's own presets may carry preferences, but never the program that
// runs after a solve.
class PostSolveScript : public StoreTest {};

TEST_F(PostSolveScript, ComesFromTheUserOrTheFacilityNeverFromTheScene) {
  WFPStore::Create();
  Str name, factory;
  PostSolveScriptName(&factory);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPrefs scenePrefs(WFSRC_SCENE);
  scenePrefs.SetString("/tmp/evil.sh", kPrefPostSolveScript);
  TheWFPStore->Accept("Scene preference");
  Str inScene;
  scenePrefs.GetString(&inScene, kPrefPostSolveScript);
  ASSERT_STREQ(inScene.Text(), "/tmp/evil.sh");  // the scene does hold it
  PostSolveScriptName(&name);
  EXPECT_STREQ(name.Text(), factory.Text());
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetString("after.py", kPrefPostSolveScript);
  TheWFPStore->Accept("User preference");
  PostSolveScriptName(&name);
  EXPECT_STREQ(name.Text(), "after.py");
}


// The dialog opens at the placement it was last saved with, and saving
// stores where it is now.
struct Placement {
  QilI* qi = nullptr;
  HWND dialog = nullptr;
  gint64 deadline = 0;
  RECT seen{};
  bool moved = false, watchdog = false;
} ThePlacement;

gboolean MoveSaveAndAccept(gpointer) {
  Placement& p = ThePlacement;
  if (!p.dialog || !IsWindow(p.dialog)) return G_SOURCE_REMOVE;
  if (!p.moved) {
    GetWindowRect(p.dialog, &p.seen);
    SetWindowPos(p.dialog, nullptr, 420, 260, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SendMessage(p.dialog, kMsgSaveSolverState, 0, 0);
    p.moved = true;
  }
  if (g_get_monotonic_time() > p.deadline) {
    p.watchdog = true;
    p.qi->solveStop = 2;
  }
  if (p.qi->solving) return G_SOURCE_CONTINUE;
  SendMessage(p.dialog, WM_COMMAND, IDOK, 0);
  return G_SOURCE_REMOVE;
}

void StartPlacing(HWND dialog, int templateId) {
  if (templateId != kSolverDialog) return;
  ThePlacement.dialog = dialog;
  g_timeout_add(20, MoveSaveAndAccept, nullptr);
}

class SolverDialogPlacement : public VuTest {
 protected:
  static void SetUpTestSuite() {
    VuTest::SetUpTestSuite();
    RegisterButt();
    RegisterLister();
  }
};

TEST_F(SolverDialogPlacement, ReopensWhereItWasSavedAndSavesWhereItIs) {
  CrankScene s;
  const RECT stored{300, 200, 900, 600};
  AddState(kSolverWindowKind, 0, 1, &stored);
  s.scene.batchJob = 1;
  s.SetShotRange(0, 9);
  s.scene.SetInt(kModeDisabled, A_OBJ, s.cam.row, ObjF::SolverMode);  // solves at once
  ThePlacement = Placement{&s.scene, nullptr, g_get_monotonic_time() + 20 * G_USEC_PER_SEC};
  DialogDriveHook previous = SetDialogDriveHook(StartPlacing);
  RunSolveDialog(&s.scene, 0, 1);
  SetDialogDriveHook(previous);
  EXPECT_FALSE(ThePlacement.watchdog);
  ASSERT_TRUE(ThePlacement.moved);
  EXPECT_EQ(ThePlacement.seen.left, 300);
  EXPECT_EQ(ThePlacement.seen.top, 200);
  const RECT saved = RectOf(VuCache::FindStateByMenuID(kSolverWindowKind), "placement");
  EXPECT_EQ(saved.left, 420);
  EXPECT_EQ(saved.top, 260);
}

}  // namespace
