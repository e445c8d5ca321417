// Viewport notes: the note record and its defaults, choosing and stepping
// through notes, and the "Note Settings" dialog driven by its messages.
#include "ui/panels/notedlg.h"

#include "camview/camlayers.h"

#include <string>
#include <vector>

#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/tests/scenetest.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

// Drives the note functions and the settings dialog against the fixture's scene. Tests make notes
// with `Add`, open the dialog with `Edit`, send it the messages its controls would send, then read
// the fields back. Undo is the main measure: `Steps` is compared before and after an action, and
// `UndoName` tells which action made the newest step. The dialog is a single shared window reached
// through `NoteDialog`, so it must be gone before the next test.
class NoteTest : public SceneWindowTest {
 protected:
  // The dialog's custom controls need their window classes registered before the first dialog is
  // created; once for the suite is enough.
  static void SetUpTestSuite() {
    SceneWindowTest::SetUpTestSuite();
    RegisterButt();
    RegisterBoxer();
    RegisterChekr();
    RegisterSpinner();
    RegisterSwatch();
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave the dialog open. It is destroyed while the
    // scene it edits still exists.
    if (NoteDialog()) DestroyWindow(NoteDialog());
    SceneWindowTest::TearDown();
  }
  static void SetPref(int id, int value) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(value, id);
    TheWFPStore->Accept("test preference");
  }
  // Makes the note, its shot and its frames in one hold, so the whole note is a single undo step.
  // A `shotRow` of -1 means all shots.
  int Add(int first, int last, int shotRow = 0) {
    scene->Begin(QM_BEGIN_TAG);
    const int row = NewNote(scene.get());
    SetNoteShot(scene.get(), row, shotRow);
    scene->SetInt(first, A_NOTE, row, NoteF::FirstFrame);
    scene->SetInt(last, A_NOTE, row, NoteF::LastFrame);
    scene->Accept("test note");
    return row;
  }
  int Int(int row, int field) { return scene->GetInt(A_NOTE, row, field); }
  std::string Text(int row) {
    Str s;
    scene->GetString(&s, A_NOTE, row, NoteF::Text);
    return s.Text();
  }
  int Steps() { return scene->undoable.Count(); }
  // Index 0 is the newest step. With nothing to undo the name is empty.
  std::string UndoName() {
    Str s;
    return scene->DescribeUndo(&s, 0) ? s.Text() : "";
  }
  // Passing -1 for `row` leaves the choice of note to `EditNote`.
  HWND Edit(int row) {
    EditNote(scene.get(), nullptr, row);
    return NoteDialog();
  }
  static std::string Title(HWND dlg) {
    char text[128];
    GetWindowText(dlg, text, sizeof text);
    return text;
  }
};

TEST_F(NoteTest, ANewNoteHasTheDefaultsAndTakesTheCounter) {
  scene->Begin(QM_BEGIN_TAG);
  // The counter is set inside the same hold: the note takes 7 as its number and leaves 8 for the
  // next one.
  scene->SetInt(7, A_SCENE, ScnF::NextNoteNumber);
  const int row = NewNote(scene.get());
  scene->Accept("note");
  const struct {
    int field, value;
  } kInts[] = {{NoteF::Number, 7},     {NoteF::Show, 1},         {NoteF::FirstFrame, 0},
               {NoteF::LastFrame, 0},  {NoteF::Color, 0x818283}, {NoteF::Stationary, 0}};
  for (const auto& c : kInts) EXPECT_EQ(Int(row, c.field), c.value) << c.field;
  EXPECT_EQ(scene->GetInt(A_SCENE, ScnF::NextNoteNumber), 8);
  EXPECT_EQ(Text(row), "Double-click to enter text");
  EXPECT_EQ(NoteShotRow(scene.get(), row), -1);
  double at[2];
  GetNoteLocation(scene.get(), row, at);
  EXPECT_EQ(at[0], -0.95);
  EXPECT_EQ(at[1], -0.95);
  EXPECT_EQ(FindNote(scene.get(), EditNoteID()), -1);
  int64_t uid = 0;
  // The id is 64 bits wide, hence the size of 8 and the plain `Get`. It identifies the note to
  // `FindNote`, which turns it back into a row.
  scene->Get(DT_LONG, &uid, 8, A_NOTE, row, NoteF::UniqueId);
  EXPECT_EQ(FindNote(scene.get(), uid), row);
}

TEST_F(NoteTest, AddNoteTakesItsFramesFromThePreference) {
  const int start = scene->GetInt(A_SHOT, 0, ShotF::Start), stop = scene->GetInt(A_SHOT, 0, ShotF::Stop);
  const struct {
    int frames, first, last;
  } kCases[] = {{24, 5, 28}, {1, 5, 5}, {0, start, stop}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.frames);
    SetPref(kPrefNoteFrames, c.frames);
    scene->currentFrame = 5;
    const int row = AddNote(scene.get());
    EXPECT_EQ(UndoName(), "Add note");
    EXPECT_EQ(Int(row, NoteF::FirstFrame), c.first);
    EXPECT_EQ(Int(row, NoteF::LastFrame), c.last);
    EXPECT_EQ(NoteShotRow(scene.get(), row), scene->activeShot);
    double at[2];
    GetNoteLocation(scene.get(), row, at);
    EXPECT_EQ(at[0], -0.9);  // no camera view shows the shot
  }
}

TEST_F(NoteTest, TheDialogIsTitledByTheNotesNumberAndListsAllShots) {
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(3, A_SCENE, ScnF::NextNoteNumber);
  scene->Accept("counter");
  const int row = Add(0, 10, -1);
  HWND dlg = Edit(row);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(Title(dlg), "Note3 Settings");
  HWND box = GetDlgItem(dlg, IDC_NOTE_SHOT);
  const int n = static_cast<int>(SendMessage(box, CB_GETCOUNT, 0, 0));
  // One entry for each shot, with "All" after them, so the index of "All" equals the number of
  // shots.
  EXPECT_EQ(n, scene->GetCount(A_SHOT) + 1);
  char text[64];
  SendMessage(box, CB_GETLBTEXT, n - 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "All");
  EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), n - 1);
  EXPECT_EQ(SpinnerOf(GetDlgItem(dlg, IDC_NOTE_END))->value, 10);
  // Back, Next, Create and Delete show pictures of the icon sheet.
  for (int id : {IDC_NOTE_BACK, IDC_NOTE_NEXT, IDC_NOTE_CREATE, IDC_NOTE_DELETE}) {
    const Butt* b = ButtOf(GetDlgItem(dlg, id));
    ASSERT_NE(b, nullptr) << id;
    EXPECT_NE(b->normalImage, nullptr) << id;
  }
}

TEST_F(NoteTest, CommittedTextLosesTrailingLineBreaksAndUnchangedTextAddsNoStep) {
  // The cases share one note and run in order: the third types what the second stored, so closing
  // must add no step. Only trailing breaks go; the one between "two" and "lines" stays.
  const struct {
    const char* typed;
    const char* stored;
    bool step;
  } kCases[] = {{"Fix the roll\r\n\r\n", "Fix the roll", true},
                {"two\nlines\n", "two\nlines", true},
                {"two\nlines", "two\nlines", false}};
  const int row = Add(0, 10);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    HWND dlg = Edit(row);
    ASSERT_NE(dlg, nullptr);
    SetDlgItemText(dlg, IDC_NOTE_TEXT, c.typed);
    // Counted after the text is set and before the close, so the step measured is the one made by
    // closing.
    const int before = Steps();
    // Static so that the lambda below can use it without a capture; it therefore has to be zeroed
    // for each case.
    static int refreshes;  // the views refresh only for a changed text
    refreshes = 0;
    auto* readout = TheSelectionReadout;
    TheSelectionReadout = [](QilI*) { ++refreshes; };
    SendMessage(dlg, WM_CLOSE, 0, 0);
    TheSelectionReadout = readout;
    EXPECT_EQ(NoteDialog(), nullptr);
    EXPECT_EQ(EditNoteID(), 0);
    EXPECT_EQ(Text(row), c.stored);
    EXPECT_EQ(Steps(), before + (c.step ? 1 : 0));
    EXPECT_EQ(refreshes, c.step ? 1 : 0);
    if (c.step) {
      EXPECT_EQ(UndoName(), "Edit note text");
    }
  }
}

TEST_F(NoteTest, ASpinnerDragIsOneStepHoldingTheFinalValue) {
  const int row = Add(10, 40);
  HWND dlg = Edit(row);
  ASSERT_NE(dlg, nullptr);
  Spinner* sp = SpinnerOf(GetDlgItem(dlg, IDC_NOTE_BEGIN));
  ASSERT_NE(sp, nullptr);
  const int before = Steps();
  // The notification carries the control id and the `SPN_` flags together in `wParam`. The drag's
  // beginning opens a hold, the changes write into it and the end accepts it, so three changes
  // make one step.
  SendMessage(dlg, WMU_SPINNERNOTIFY, IDC_NOTE_BEGIN | SPN_DRAGBEGIN, 0);
  for (double v : {14.0, 17.4, 20.0}) {
    sp->value = v;
    SendMessage(dlg, WMU_SPINNERNOTIFY, IDC_NOTE_BEGIN | SPN_CHANGED, 0);
  }
  SendMessage(dlg, WMU_SPINNERNOTIFY, IDC_NOTE_BEGIN | SPN_DRAGEND, 0);
  EXPECT_EQ(Steps(), before + 1);
  EXPECT_EQ(UndoName(), "Note starting frame");
  EXPECT_EQ(Int(row, NoteF::FirstFrame), 20);
  EXPECT_EQ(scene->holding, 0);
  // An arrow click is a whole drag in one notification.
  SpinnerOf(GetDlgItem(dlg, IDC_NOTE_END))->value = 25;
  SendMessage(dlg, WMU_SPINNERNOTIFY, IDC_NOTE_END | SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND, 0);
  EXPECT_EQ(UndoName(), "Note ending frame");
  EXPECT_EQ(Int(row, NoteF::LastFrame), 25);
  // A change alone (a typed value) is a step of its own, the hold closed.
  sp->value = 22;
  SendMessage(dlg, WMU_SPINNERNOTIFY, IDC_NOTE_BEGIN | SPN_CHANGED, 0);
  EXPECT_EQ(UndoName(), "Note starting frame");
  EXPECT_EQ(Int(row, NoteF::FirstFrame), 22);
  EXPECT_EQ(scene->holding, 0);
  // A cancelled drag leaves nothing.
  const int mid = Steps();
  // The cancelled drag writes 3 inside its hold; cancelling must bring back 22, the value typed
  // before, and leave the step count alone.
  SendMessage(dlg, WMU_SPINNERNOTIFY, IDC_NOTE_BEGIN | SPN_DRAGBEGIN, 0);
  sp->value = 3;
  SendMessage(dlg, WMU_SPINNERNOTIFY, IDC_NOTE_BEGIN | SPN_CHANGED, 0);
  SendMessage(dlg, WMU_SPINNERNOTIFY, IDC_NOTE_BEGIN | SPN_DRAGCANCEL, 0);
  EXPECT_EQ(Steps(), mid);
  EXPECT_EQ(Int(row, NoteF::FirstFrame), 22);
}

TEST_F(NoteTest, EachControlStoresItsFieldAsItsOwnStep) {
  const int row = Add(2, 4);
  HWND dlg = Edit(row);
  ASSERT_NE(dlg, nullptr);
  // Frame 7 differs from both of the note's frames, 2 and 4, so each of the two "here" buttons
  // makes a real change.
  scene->currentFrame = 7;
  const struct {
    int id, code;
    bool check;  // the check box's state before the click
    int field, value;
    const char* step;
  } kCases[] = {
      {IDC_NOTE_BEGINHERE, 0, false, NoteF::FirstFrame, 7, "Set note start frame"},
      {IDC_NOTE_ENDHERE, 0, false, NoteF::LastFrame, 7, "Set note end frame"},
      {IDC_NOTE_SHOWN, 0, false, NoteF::Show, 0, "Set note shown"},
      {IDC_NOTE_STATIONARY, 0, true, NoteF::Stationary, 1, "Set note stationary"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.step);
    // The command is sent without a real click, so the box is put into its state by hand. The
    // stored value matches that state: unchecked gives 0 for `Show`, checked gives 1 for
    // `Stationary`. Both differ from a new note's defaults.
    if (c.id == IDC_NOTE_SHOWN || c.id == IDC_NOTE_STATIONARY) CheckDlgButton(dlg, c.id, c.check ? BST_CHECKED : BST_UNCHECKED);
    const int before = Steps();
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(c.id, c.code), 0);
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(UndoName(), c.step);
    EXPECT_EQ(Int(row, c.field), c.value);
  }
  // The shot list: the first shot, then "All".
  HWND box = GetDlgItem(dlg, IDC_NOTE_SHOT);
  // `CB_SETCURSEL` does not notify the parent, so the selection change has to be sent separately.
  SendMessage(box, CB_SETCURSEL, 0, 0);
  SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_NOTE_SHOT, CBN_SELCHANGE), 0);
  EXPECT_EQ(UndoName(), "Set note shot");
  EXPECT_EQ(NoteShotRow(scene.get(), row), 0);
  SendMessage(box, CB_SETCURSEL, scene->GetCount(A_SHOT), 0);
  SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_NOTE_SHOT, CBN_SELCHANGE), 0);
  EXPECT_EQ(NoteShotRow(scene.get(), row), -1);
  // Create switches the dialog to the new note.
  const int notes = scene->GetCount(A_NOTE);
  SendMessage(dlg, WM_COMMAND, IDC_NOTE_CREATE, 0);
  EXPECT_EQ(scene->GetCount(A_NOTE), notes + 1);
  // The new note is appended, so its row is the count from before.
  EXPECT_EQ(FindNote(scene.get(), EditNoteID()), notes);
  EXPECT_EQ(UndoName(), "Add note");
}

TEST_F(NoteTest, AVanishedNoteClosesTheDialogAtTheNextRefresh) {
  const int row = Add(0, 10);
  HWND dlg = Edit(row);
  ASSERT_NE(dlg, nullptr);
  // This works only because `Add` makes one step and opening the dialog adds none.
  scene->Undo(1);  // the note's own step
  ASSERT_EQ(FindNote(scene.get(), EditNoteID()), -1);
  SendMessage(dlg, WMU_PANELREFRESH, 0, 0);
  Pump(50);  // the posted WM_CLOSE
  EXPECT_EQ(NoteDialog(), nullptr);
}

TEST_F(NoteTest, TheDialogReopensWhereItWasLeft) {
  const int row = Add(0, 10);
  HWND dlg = Edit(row);
  ASSERT_NE(dlg, nullptr);
  RECT w;
  GetWindowRect(dlg, &w);
  const int width = w.right - w.left + 40, height = w.bottom - w.top + 30;
  MoveWindow(dlg, 210, 180, width, height, TRUE);
  // The place is saved while the window still exists; the reopened dialog must then match it in
  // both position and size.
  SendMessage(dlg, WMU_SAVEVIEWSTATE, 0, 0);
  SendMessage(dlg, WM_CLOSE, 0, 0);
  ASSERT_EQ(NoteDialog(), nullptr);
  dlg = Edit(row);
  ASSERT_NE(dlg, nullptr);
  GetWindowRect(dlg, &w);
  EXPECT_EQ(w.left, 210);
  EXPECT_EQ(w.top, 180);
  EXPECT_EQ(w.right - w.left, width);
  EXPECT_EQ(w.bottom - w.top, height);
}

// Rows follow the order of adding, not the frames: `late` is row 0 yet comes last. The order
// walked is early, wide, late, and a step past either end returns the same note.
TEST_F(NoteTest, SteppingFollowsTheFramesAndStopsAtTheEnds) {
  const int late = Add(50, 60);
  const int early = Add(0, 10);
  const int wide = Add(0, 90, -1);  // all shots
  const struct {
    int from, forward, to;
  } kCases[] = {{early, 1, wide}, {wide, 1, late}, {late, 1, late}, {late, 0, wide}, {early, 0, early}};
  for (const auto& c : kCases) EXPECT_EQ(StepNote(scene.get(), c.from, c.forward), c.to) << c.from << c.forward;
}

TEST_F(NoteTest, NextMovesTheFrameIntoTheChosenNote) {
  const int stop = scene->GetInt(A_SHOT, 0, ShotF::Stop);
  // With a stop of at least 6 the second note begins at frame 4 or later, clear of the first
  // note's 0 to 2, so frame 1 lies outside it and the jump can be seen.
  ASSERT_GE(stop, 6);
  const int a = Add(0, 2);
  const int b = Add(stop - 2, stop);
  scene->currentFrame = 1;
  HWND dlg = Edit(a);
  ASSERT_NE(dlg, nullptr);
  SendMessage(dlg, WM_COMMAND, IDC_NOTE_NEXT, 0);
  EXPECT_EQ(FindNote(scene.get(), EditNoteID()), b);
  EXPECT_EQ(scene->currentFrame, stop - 2);
}

TEST_F(NoteTest, DeletingTheLastNoteClosesTheDialog) {
  const int row = Add(0, 10);
  HWND dlg = Edit(row);
  ASSERT_NE(dlg, nullptr);
  SendMessage(dlg, WM_COMMAND, IDC_NOTE_DELETE, 0);
  EXPECT_EQ(UndoName(), "Deleted note");
  EXPECT_EQ(scene->GetSafeCount(A_NOTE), 0);
  // No messages are pumped here: the dialog must already be gone when the command returns.
  EXPECT_EQ(NoteDialog(), nullptr);
}

TEST_F(NoteTest, ChoosingANoteTakesTheActiveShotsOrOneOfAllShots) {
  const int other = Add(0, 10, 5);  // a shot row that does not exist: all shots
  EXPECT_EQ(NoteShotRow(scene.get(), other), -1);
  // No note belongs to the active shot, so the choice must fall to the one for all shots.
  HWND dlg = Edit(-1);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(FindNote(scene.get(), EditNoteID()), other);
}

}  // namespace
