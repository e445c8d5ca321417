/*
 * Edits a scene's notes in a single modeless dialog. The shared gNotes names the edited note by
 * unique id and not by row, since a deletion moves rows, and handlers look the row up through
 * EditedRow. Command and SpinnerNotify turn control messages into scene changes bracketed by Begin
 * and Accept and then refresh the views, while FillNoteDialog copies the scene back into the
 * controls. EditNote has to set the id before it creates the dialog, because NoteDlgProc
 * initialises only when that note is found.
 */
#include "ui/panels/notedlg.h"

#include "camview/camlayers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "camview/camview.h"
#include "core/dlganchor.h"
#include "core/dlgstr.h"
#include "core/base/globals.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/iconsheet.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/vucache.h"
#include "ui/viewrefresh.h"

namespace {

constexpr double kSpinnerMax = 10000000;

const ToolTipRow kNoteTips[] = {
    {IDC_NOTE_NEXT, "Go to the next note"},
    {IDC_NOTE_BACK, "Go back to the previous note"},
    {IDC_NOTE_SHOWN, "Whether note is shown or not"},
    {IDC_NOTE_STATIONARY, "ON: Pans and zooms ignored. OFF: Sticks to location on image."},
    {IDC_NOTE_COLOR, "Background color of the note"},
    {IDC_NOTE_CREATE, "Create a new note"},
    {IDC_NOTE_DELETE, "Delete this note"},
    {IDC_NOTE_SHOT, "Set the camera/shot for this note --- can be for ALL"},
    {IDC_NOTE_BEGIN, "First frame that the note is shown"},
    {IDC_NOTE_BEGINHERE, "Set the first frame to the current frame"},
    {IDC_NOTE_GO, "Go to this note's starting frame"},
    {IDC_NOTE_END, "Last frame that the note is shown"},
    {IDC_NOTE_ENDHERE, "Set the last frame to the current frame"},
    {IDC_NOTE_TEXT, "Text to be displayed in the note"},
    {0, nullptr},
};
ToolTipTable gNoteTipTable("notes", kNoteTips);

// One record serves the one dialog. Zero in editing means no note, and zero in draggedSpinner
// means that no spinner drag is under way.
struct NoteDialogState {
  int64_t editing = 0;
  HWND dialog = nullptr;
  int draggedSpinner = 0;
  DlgAnchor textAnchor{IDC_NOTE_TEXT, kAnchorRight | kAnchorBottom, 0, 0, 0, 0, 0, 0, 0};
};
NoteDialogState gNotes;

// Answers 0 for a field that is not a DT_LONG. In a note's Shot field 0 stands for all shots, so
// an unset field reads as that too.
int64_t GetLong(QilI* s, int a0, int a1, int a2) {
  if (s->GetSafeType(a0, a1, a2) != DT_LONG) return 0;
  int64_t v = 0;
  s->Get(DT_LONG, &v, 8, a0, a1, a2);
  return v;
}
void SetLong(QilI* s, int64_t v, int a0, int a1, int a2) { s->Set(DT_LONG, &v, 8, a0, a1, a2); }
int IntOr(QilI* s, int def, int a0, int a1, int a2) {
  return s->GetSafeType(a0, a1, a2) == DT_INT ? s->GetInt(a0, a1, a2) : def;
}
int Rows(QilI* s, int table) { return s->GetSafeType(table) == DT_NOD ? s->GetCount(table) : 0; }
int Notes(QilI* s) { return Rows(s, A_NOTE); }

// The camera of a shot: the object on that shot that hosts itself.
int CameraOfShot(QilI* s, int shot) {
  for (int o = 0; o < Rows(s, A_OBJ); ++o)
    if (IntOr(s, -1, A_OBJ, o, ObjF::Shot) == shot && IntOr(s, -1, A_OBJ, o, ObjF::Host) == o) return o;
  return -1;
}

void Refresh(QilI* s) { UpdateAllViews(s, 0); }

int EditedRow(QilI* s) { return FindNote(s, gNotes.editing); }

void StoreText(QilI* s, int row, Str* text, const char* label) {
  Str now;
  s->GetString(&now, A_NOTE, row, NoteF::Text);
  if (now == text->Text()) return;
  // Trims the caller's string in place, so the text stored has no line breaks at its end.
  TrimLineBreaks(text);
  s->Begin(QM_BEGIN_TAG);
  SetNoteText(s, row, text->Text());
  s->Accept(label);
}

// The text box's text, stored when it differs: true when it did.
bool CommitText(QilI* s, HWND dlg, const char* label) {
  const int row = EditedRow(s);
  if (row < 0) return false;
  Str before, typed;
  s->GetString(&before, A_NOTE, row, NoteF::Text);
  GetDlgItemStr(dlg, IDC_NOTE_TEXT, &typed);
  StoreText(s, row, &typed, label);
  // Read back because StoreText trims: "abc" with line breaks after it, typed over "abc", counts
  // as no change and spares the refresh.
  Str after;
  s->GetString(&after, A_NOTE, row, NoteF::Text);
  return !(after == before.Text());
}

void SetNoteInt(QilI* s, int row, int field, int value, const char* label) {
  s->Begin(QM_BEGIN_TAG);
  s->SetInt(value, A_NOTE, row, field);
  s->Accept(label);
}

// The clamp touches only what is shown: a frame of -5 appears as 0 while the scene keeps -5.
void SetSpinner(HWND dlg, int id, int value) {
  Spinner* sp = SpinnerOf(GetDlgItem(dlg, id));
  if (!sp) return;
  const double v = std::clamp(static_cast<double>(value), 0.0, kSpinnerMax);
  if (sp->value != v) SpinnerSetValue(sp, v);
}

void Switch(QilI* s, HWND dlg, int row) {
  // With row -1 the id becomes 0, FillNoteDialog then finds no note and asks the dialog to close.
  gNotes.editing = row >= 0 ? GetLong(s, A_NOTE, row, NoteF::UniqueId) : 0;
  FillNoteDialog(s, dlg);
}

// After a deleted note: the first with the same shot, else one of all shots.
int NextAfterDelete(QilI* s, int shotRow) {
  for (int k = 0; k < Notes(s); ++k)
    if (NoteShotRow(s, k) == shotRow) return k;
  for (int k = 0; k < Notes(s); ++k)
    if (NoteShotRow(s, k) < 0) return k;
  return -1;
}

void DeleteNote(QilI* s, HWND dlg, int row) {
  // Read before the deletion, since afterwards this row no longer belongs to the note.
  const int shot = NoteShotRow(s, row);
  s->Begin(QM_BEGIN_TAG);
  s->Delete(1, A_NOTE, row);
  s->Accept("Deleted note");
  const int next = NextAfterDelete(s, shot);
  Refresh(s);
  if (next < 0) {
    DestroyWindow(dlg);
    return;
  }
  Switch(s, dlg, next);
}

void Step(QilI* s, HWND dlg, int forward) {
  // Typed text has to be stored first, because Switch refills the box from the chosen note.
  CommitText(s, dlg, "Set note test");
  const int row = EditedRow(s);
  if (row < 0) return;
  const int chosen = StepNote(s, row, forward);
  Switch(s, dlg, chosen);
  const int first = IntOr(s, 0, A_NOTE, chosen, NoteF::FirstFrame);
  const int last = IntOr(s, 0, A_NOTE, chosen, NoteF::LastFrame);
  // The current frame moves only when the chosen note does not cover it: for a note on 10 to 20,
  // frame 15 stays and frame 25 goes to 10.
  if (s->currentFrame < first || s->currentFrame > last) SetCurrentFrame(s, first);
  Refresh(s);
}

void Command(QilI* s, HWND dlg, int id, int code) {
  const int row = EditedRow(s);
  if (row < 0 && id != IDC_NOTE_CREATE) return;
  switch (id) {
    case IDC_NOTE_TEXT:
      // The text is stored when the box loses the focus, so a stretch of typing makes one unit and
      // not one for each key.
      if (code == EN_KILLFOCUS && CommitText(s, dlg, "Set note text")) Refresh(s);
      return;
    case IDC_NOTE_COLOR:
      if (code != 0) return;
      SetNoteInt(s, row, NoteF::Color, static_cast<int>(GetSwatchColor(GetDlgItem(dlg, id))), "Set note color");
      return Refresh(s);
    case IDC_NOTE_DELETE: return DeleteNote(s, dlg, row);
    case IDC_NOTE_SHOT: {
      if (code != CBN_SELCHANGE) return;
      const int k = static_cast<int>(SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0));
      // The box holds one entry for each shot in row order and then "All", so the index is the
      // shot's row. With 3 shots, index 3 is "All" and stores 0, as does an index of -1 for no
      // choice.
      const int64_t uid = k >= 0 && k < Rows(s, A_SHOT) ? GetLong(s, A_SHOT, k, ShotF::UniqueId) : 0;
      s->Begin(QM_BEGIN_TAG);
      SetLong(s, uid, A_NOTE, row, NoteF::Shot);
      s->Accept("Set note shot");
      return Refresh(s);
    }
    case IDC_NOTE_SHOWN:
    case IDC_NOTE_STATIONARY:
      // Taking the focus from the text box makes it send EN_KILLFOCUS, so typed text is stored
      // before the flag changes.
      SetFocus(GetDlgItem(dlg, id));
      SetNoteInt(s, row, id == IDC_NOTE_SHOWN ? NoteF::Show : NoteF::Stationary,
                 IsDlgButtonChecked(dlg, id) ? 1 : 0, id == IDC_NOTE_SHOWN ? "Set note shown" : "Set note stationary");
      return Refresh(s);
    case IDC_NOTE_BEGINHERE:
    case IDC_NOTE_ENDHERE: {
      const bool begin = id == IDC_NOTE_BEGINHERE;
      SetNoteInt(s, row, begin ? NoteF::FirstFrame : NoteF::LastFrame, s->currentFrame,
                 begin ? "Set note start frame" : "Set note end frame");
      SetSpinner(dlg, begin ? IDC_NOTE_BEGIN : IDC_NOTE_END, s->currentFrame);
      return Refresh(s);
    }
    case IDC_NOTE_CREATE: Switch(s, dlg, AddNote(s)); return;
    case IDC_NOTE_GO: SetCurrentFrame(s, IntOr(s, 0, A_NOTE, row, NoteF::FirstFrame)); return Refresh(s);
    case IDC_NOTE_BACK: return Step(s, dlg, 0);
    case IDC_NOTE_NEXT: return Step(s, dlg, 1);
    default: return;
  }
}

// A spinner drag is one unit holding only its final value: every change
// reverts the pending one and stores the new value.
void SpinnerNotify(QilI* s, HWND dlg, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const int row = EditedRow(s);
  const bool frameSpinner = id == IDC_NOTE_BEGIN || id == IDC_NOTE_END;
  // One message can carry several of these flags, so they are tested in turn: begin, change, end,
  // cancel. For a drag from 10 through 12 to 15, the change to 15 first cancels the held 12, which
  // brings back 10, and then holds 15; the end accepts the single step from 10 to 15, and a cancel
  // would leave 10.
  if (wParam & SPN_DRAGBEGIN) {
    gNotes.draggedSpinner = id;
    s->Begin(QM_BEGIN_TAG);
  }
  if ((wParam & SPN_CHANGED) && row >= 0 && frameSpinner) {
    if (s->holding) s->Cancel();
    s->Begin(QM_BEGIN_TAG);
    Spinner* sp = SpinnerOf(GetDlgItem(dlg, id));
    const int value = sp ? static_cast<int>(std::lround(sp->value)) : 0;
    s->SetInt(value, A_NOTE, row, id == IDC_NOTE_BEGIN ? NoteF::FirstFrame : NoteF::LastFrame);
  }
  const char* label = id == IDC_NOTE_BEGIN ? "Note starting frame" : id == IDC_NOTE_END ? "Note ending frame" : "";
  if (wParam & SPN_DRAGEND) {
    if (s->holding) s->Accept(label);
    gNotes.draggedSpinner = 0;
  }
  if (wParam & SPN_DRAGCANCEL) {
    if (s->holding) s->Cancel();
    gNotes.draggedSpinner = 0;
  }
  // A change outside a drag (typed or stepped) is a unit of its own.
  if (!gNotes.draggedSpinner && s->holding) s->Accept(label);
  Refresh(s);
}

// The dialog comes back where the user last left it.
void RestorePlacement(HWND dlg) {
  VuState state;
  if (!VuCache::OpenWindowState(&TheVuCache, &state, kNotesEditorCommand, 0, 1, dlg)) return;
  RECT place;
  const bool placed = state.GetPlacement(&place);
  state.End();
  if (placed && place.right > place.left && place.bottom > place.top)
    MoveWindow(dlg, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
}

void SavePlacement(HWND dlg) {
  VuState state;
  if (VuCache::SaveWindowState(&TheVuCache, &state, dlg)) state.End();
}

void InitDialog(HWND dlg, QilI* s) {
  AdjustDialogOnOpen(dlg, kNoteDialog);
  // The anchor is captured before RestorePlacement, whose MoveWindow can raise WM_SIZE, where the
  // anchor is applied. Captured later, it would measure the restored size and not the one the
  // dialog opened with.
  CaptureAnchor(&gNotes.textAnchor, dlg);
  RestorePlacement(dlg);
  for (int id : {IDC_NOTE_BEGIN, IDC_NOTE_END}) {
    if (Spinner* sp = SpinnerOf(GetDlgItem(dlg, id))) {
      sp->kind = 1;
      sp->minimum = 0;
      sp->maximum = kSpinnerMax;
    }
  }
  SetSwatchChooserOwner(GetDlgItem(dlg, IDC_NOTE_COLOR), dlg);
  // Pictures in place of the captions, which stay the buttons' names.
  const int kIconButtons[][2] = {
      {IDC_NOTE_BACK, kIconBackwards}, {IDC_NOTE_NEXT, kIconForwards},
      {IDC_NOTE_CREATE, kIconCreate}, {IDC_NOTE_DELETE, kIconDelete}};
  for (const auto& b : kIconButtons) GivePanelIcon(dlg, b[0], b[1]);
  gNotes.dialog = dlg;
  FillNoteDialog(s, dlg);
  ShowWindow(dlg, SW_SHOW);
  CreateDialogToolTips(s, kNoteTips, dlg, 0);
  UIEventNotes::Post(kNoteDialog, dlg, 4);
}

}  // namespace

// Opens no unit of its own: the caller brackets it with Begin and Accept, as StoreText does.
void SetNoteText(QilI* s, int row, const char* text) { s->SetString(text, A_NOTE, row, NoteF::Text); }

void GetNoteLocation(QilI* s, int row, double* xy) {
  Point p{0, 0};
  if (s->GetSafeType(A_NOTE, row, NoteF::Location) == DT_POINT) s->Get(DT_POINT, &p, sizeof p, A_NOTE, row, NoteF::Location);
  xy[0] = p.x;
  xy[1] = p.y;
}

void SetNoteShot(QilI* s, int row, int shotRow) {
  SetLong(s, shotRow >= 0 ? GetLong(s, A_SHOT, shotRow, ShotF::UniqueId) : 0, A_NOTE, row, NoteF::Shot);
}

void DefaultNotePosition(QilI* s, int shotRow, double* xy) {
  // The fallback is 5% in from the edge of a range from -1 to 1, since -1 + 2 * 0.05 is -0.9. A
  // live view of the same scene and shot replaces it with the point 5% into its client, clamped in
  // case that point lies off the image.
  xy[0] = xy[1] = -0.9;
  for (CamView* v : LiveCamViews()) {
    if (v->scene != s || v->shotRow != shotRow) continue;
    double ndc[2];
    v->ClientToNDC(0.05 * v->clientW, 0.05 * v->clientH, ndc);
    xy[0] = std::clamp(ndc[0], -1.0, 1.0);
    xy[1] = std::clamp(ndc[1], -1.0, 1.0);
    return;
  }
}

// A binary search, so the note table has to stay in ascending order of unique id; inserting or
// reordering rows otherwise would make notes impossible to find. An empty table starts with hi at
// -1 and gives -1 at once.
int FindNote(QilI* s, int64_t uid) {
  int lo = 0, hi = Notes(s) - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int64_t at = GetLong(s, A_NOTE, mid, NoteF::UniqueId);
    if (at == uid) return mid;
    if (at < uid) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}


int AddNote(QilI* s) {
  s->Begin(QM_BEGIN_TAG);
  const int row = NewNote(s);
  SetNoteShot(s, row, s->activeShot);
  // A positive count makes the note last that many frames from the current one: 24 at frame 100
  // gives 100 to 123. Zero or less gives it the active shot's whole range.
  const int frames = TheWFPrefs ? PrefInt(kPrefNoteFrames) : 24;
  const int first = frames > 0 ? s->currentFrame : IntOr(s, 0, A_SHOT, s->activeShot, ShotF::Start);
  const int last = frames > 0 ? s->currentFrame + frames - 1 : IntOr(s, 0, A_SHOT, s->activeShot, ShotF::Stop);
  s->SetInt(first, A_NOTE, row, NoteF::FirstFrame);
  s->SetInt(last, A_NOTE, row, NoteF::LastFrame);
  double xy[2];
  DefaultNotePosition(s, s->activeShot, xy);
  const Point at{xy[0], xy[1]};
  s->Set(DT_POINT, &at, sizeof at, A_NOTE, row, NoteF::Location);
  s->Accept("Add note");
  Refresh(s);
  return row;
}

void EditNote(QilI* s, HWND owner, int row) {
  if (row < 0 || row >= Notes(s)) {
    row = -1;
    // Without a valid row the first note that applies to the active shot is taken, including notes
    // for all shots, or simply the first note when the scene has no shots. If none fits, the main
    // window is asked to add one.
    const bool noShots = Rows(s, A_SHOT) == 0;
    for (int k = 0; k < Notes(s) && row < 0; ++k) {
      const int shot = NoteShotRow(s, k);
      if (noShots || shot < 0 || shot == s->activeShot) row = k;
    }
    if (row < 0) {
      if (s->mainWindow) SendMessage(s->mainWindow, WM_COMMAND, kAddNoteCommand, 0);
      return;
    }
  }
  // Set before the dialog is created, because WM_INITDIALOG arrives inside CreateDialogParam and
  // looks the note up. A dialog already open is only refilled, and owner is then not used.
  gNotes.editing = GetLong(s, A_NOTE, row, NoteF::UniqueId);
  if (gNotes.dialog) {
    FillNoteDialog(s, gNotes.dialog);
    return;
  }
  CreateDialogParam(AppInstance, kNoteDialog, owner, NoteDlgProc, reinterpret_cast<LPARAM>(s));
}

// While the dialog is open this stays on its note. Closing resets the id to 0, so no row is found
// and EditNote picks one.
void OpenNotesEditor(QilI* s) { EditNote(s, s->mainWindow, FindNote(s, gNotes.editing)); }

void FillNoteDialog(QilI* s, HWND dlg) {
  const int row = EditedRow(s);
  if (row < 0) {
    // Posted and not destroyed here, since this can run inside one of the dialog's own handlers,
    // which must finish first.
    PostMessage(dlg, WM_CLOSE, 0, 0);
    return;
  }
  Str title;
  title.Printf("Note%d Settings", IntOr(s, 0, A_NOTE, row, NoteF::Number));
  SetWindowText(dlg, title.Text());
  Str text;
  s->GetString(&text, A_NOTE, row, NoteF::Text);
  SetDlgItemText(dlg, IDC_NOTE_TEXT, text.Text());
  const int colour = IntOr(s, kNoteDefaultColour, A_NOTE, row, NoteF::Color);
  // A note with the default colour shows the colour from the preferences, while the scene keeps
  // the default value.
  SetSwatchColor(GetDlgItem(dlg, IDC_NOTE_COLOR),
                 static_cast<COLORREF>(colour == kNoteDefaultColour && TheWFPrefs ? PrefColor(kNoteBackgroundColour) : colour));
  SetSpinner(dlg, IDC_NOTE_BEGIN, IntOr(s, 0, A_NOTE, row, NoteF::FirstFrame));
  SetSpinner(dlg, IDC_NOTE_END, IntOr(s, 0, A_NOTE, row, NoteF::LastFrame));
  CheckDlgButton(dlg, IDC_NOTE_SHOWN, IntOr(s, 1, A_NOTE, row, NoteF::Show) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dlg, IDC_NOTE_STATIONARY, IntOr(s, 0, A_NOTE, row, NoteF::Stationary) ? BST_CHECKED : BST_UNCHECKED);
  HWND box = GetDlgItem(dlg, IDC_NOTE_SHOT);
  SendMessage(box, CB_RESETCONTENT, 0, 0);
  for (int k = 0; k < Rows(s, A_SHOT); ++k) {
    Str name;
    const int cam = CameraOfShot(s, k);
    if (cam >= 0 && s->GetSafeType(A_OBJ, cam, ObjF::Name) == DT_STR) s->GetString(&name, A_OBJ, cam, ObjF::Name);
    // A shot whose camera has no name, or that has no camera, still gets an entry. Skipping it
    // would shift the later ones, and Command would store the wrong shot for them.
    SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Text()));
  }
  SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("All"));
  const int shot = NoteShotRow(s, row);
  // "All" sits just after the shots, so its index is their count. CB_SETCURSEL sends no
  // CBN_SELCHANGE, so filling the box does not write to the scene.
  SendMessage(box, CB_SETCURSEL, shot >= 0 ? shot : Rows(s, A_SHOT), 0);
}

int StepNote(QilI* s, int row, int forward) {
  int shot = NoteShotRow(s, row);
  // A note for all shots steps through the active shot. The list takes the notes of that shot and
  // those for all shots, so the starting note is in it; at either end, the same row comes back.
  if (shot < 0) shot = s->activeShot;
  struct Entry {
    int64_t uid;
    int first, last, row;
  };
  std::vector<Entry> list;
  for (int k = 0; k < Notes(s); ++k) {
    const int at = NoteShotRow(s, k);
    if (at != shot && at >= 0) continue;
    list.push_back({GetLong(s, A_NOTE, k, NoteF::UniqueId), IntOr(s, 0, A_NOTE, k, NoteF::FirstFrame),
                    IntOr(s, 0, A_NOTE, k, NoteF::LastFrame), k});
  }
  // Orders by first frame, then last frame, then id: ranges 10-20, 10-15 and 5-30 become 5-30,
  // 10-15, 10-20. The id settles ties, which std::sort could otherwise leave in either order.
  std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.last != b.last) return a.last < b.last;
    return a.uid < b.uid;
  });
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].row != row) continue;
    if (forward && i + 1 < list.size()) return list[i + 1].row;
    if (!forward && i > 0) return list[i - 1].row;
    break;
  }
  return row;
}

void TrimLineBreaks(Str* text) {
  int n = text->Len();
  while (n > 0 && (text->Text()[n - 1] == '\r' || text->Text()[n - 1] == '\n')) --n;
  if (n == text->Len()) return;
  // Copied out first, so that Set does not read from the string it is replacing.
  const std::string kept(text->Text(), n);
  text->Set(kept.c_str());
}

// Returned by reference, so a caller can change the edited note; the dialog shows it only after
// the next fill.
int64_t& EditNoteID() { return gNotes.editing; }
HWND NoteDialog() { return gNotes.dialog; }

INT_PTR NoteDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* s = reinterpret_cast<QilI*>(GetWindowLongPtr(dlg, GWLP_USERDATA));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    s = reinterpret_cast<QilI*>(lParam);
    if (EditedRow(s) < 0) return 0;
    InitDialog(dlg, s);
    return 1;
  }
  INT_PTR answer = 0;
  if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
  if (!s) return 0;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(LOWORD(wParam), dlg, 1);
      Command(s, dlg, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(LOWORD(wParam), dlg, 2);
      return 1;
    case WMU_SPINNERNOTIFY: SpinnerNotify(s, dlg, wParam); return 1;
    case WMU_PANELREFRESH: FillNoteDialog(s, dlg); return 1;
    case kMsgSaveWindowState: SavePlacement(dlg); return 1;
    case WM_SIZE:
      ApplyAnchor(&gNotes.textAnchor, dlg, -1);
      InvalidateRect(dlg, nullptr, TRUE);
      return 1;
    case WM_CLOSE:
      // The text has to be read while the box still exists, so it is stored before the window is
      // destroyed.
      if (CommitText(s, dlg, "Edit note text")) Refresh(s);
      DestroyWindow(dlg);
      return 1;
    case WM_DESTROY:
      VuCache::CloseWindowState(&TheVuCache, dlg);
      UIEventNotes::Post(kNoteDialog, dlg, 5);
      if (gNotes.dialog == dlg) gNotes.dialog = nullptr;
      gNotes.editing = 0;
      // With the pointer cleared, messages after this one stop at the null test above.
      SetWindowLongPtr(dlg, GWLP_USERDATA, 0);
      return 0;
    default: return 0;
  }
}
