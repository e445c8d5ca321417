// The behaviour every preprocessor tab shares: the messages, the frames,
// spinner set-up and display, and key deletion.
#include "prep/window/prepuitabkit.h"

#include <cstring>

#include "panels/preffont.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "prep/window/prepui.h"
#include "scene/qili.h"
#include "scene/types/fields.h"
#include "script/text/shownname.h"
#include "ui/panels/butt.h"
#include "ui/prefcolors.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kDeleteKeys = 16;

// The PrepUI pointer arrives in lParam and is stored before def.init runs, so messages caused by
// filling the controls already find it. Without one, init is skipped and RunPrepTab ignores the
// later commands, spinner changes and refreshes.
INT_PTR OnInit(const PrepTabDef& def, HWND tab, PrepUI* ui) {
  SetWindowLongPtr(tab, GWLP_USERDATA, reinterpret_cast<intptr_t>(ui));
  AdjustDialogOnOpen(tab, def.note);
  if (ui && def.init) def.init(ui, tab);
  UIEventNotes::Post(def.note, tab, 4);
  return TRUE;
}

// The tab's own handler has first refusal. What it declines goes to the window, except the
// deletion code, which ends here.
void OnSpinner(const PrepTabDef& def, PrepUI* ui, HWND tab, int id, int code) {
  if (def.spinner && def.spinner(ui, tab, id, code)) return;
  if (code != kDeleteKeys) ui->SpinnerChanged(tab, id, code);
}

}  // namespace

PrepUI* PrepOfTab(HWND tab) { return tab ? reinterpret_cast<PrepUI*>(GetWindowLongPtr(tab, GWLP_USERDATA)) : nullptr; }

INT_PTR RunPrepTab(const PrepTabDef& def, HWND tab, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return OnInit(def, tab, reinterpret_cast<PrepUI*>(lParam));
  if (msg == WM_DESTROY) {
    // Handled ahead of the shot check below, so the closing note is posted even when the shot no
    // longer exists.
    UIEventNotes::Post(def.note, tab, 5);
    return 0;
  }
  INT_PTR answer = 0;
  // Colour messages also come before the shot check, so a tab without a valid shot is still
  // coloured. WM_PAINT is held back from the colour handler and falls through to the 0 at the end.
  if (msg != WM_PAINT && HandlePrefColourMessage(tab, msg, wParam, &answer)) return answer;
  PrepUI* ui = PrepOfTab(tab);
  // The index can go stale when shots are deleted: with 3 shots only 0 to 2 pass. The handlers
  // below use ui->shot without checking it again.
  if (!ui || ui->shot < 0 || ui->shot >= ui->scene->GetCount(A_SHOT)) return 0;
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      UIEventNotes::Post(id, tab, 1);
      ui->HandleCommand(tab, id, HIWORD(wParam));
      UIEventNotes::Post(id, tab, 2);
      return 0;
    }
    case WMU_SPINNERNOTIFY:
      OnSpinner(def, ui, tab, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WMU_PANELREFRESH:
      if (def.refresh) def.refresh(ui, tab);
      return 0;
    default:
      return 0;
  }
}

int TabWholeFrame(PrepUI* ui) { return ui->GetFrame(); }

int TabChannelFrame(PrepUI* ui) {
  const int w = ui->GetFrame();
  const int interlace = ui->scene->GetInt(A_SHOT, ui->shot, ShotF::Interlace);
  // Two neighbouring whole frames share one channel frame on an interlaced shot: 6 and 7 both give
  // 3.
  return interlace == 1 || interlace == 2 ? w / 2 : w;
}

int TabDeleteMode() {
  // A negative GetKeyState means the key is down as of the message being handled, so this belongs
  // inside that handling and not in later work. With both keys held the result is 12.
  return (GetKeyState(VK_CONTROL) < 0 ? 8 : 0) | (GetKeyState(VK_SHIFT) < 0 ? 4 : 0);
}

void SetUpSpinner(HWND tab, const PrepSpinnerSpec& spec) {
  Spinner* s = SpinnerOf(GetDlgItem(tab, spec.id));
  // A control missing from the template is skipped quietly, here and in the other helpers that
  // look one up.
  if (!s) return;
  s->kind = spec.kind;
  s->minimum = spec.minimum;
  s->maximum = spec.maximum;
  // A spec that leaves the soft limits at 0 and 0 fails this test and gets the full range.
  const bool soft = spec.softMinimum < spec.softMaximum;
  s->softMinimum = soft ? spec.softMinimum : spec.minimum;
  s->softMaximum = soft ? spec.softMaximum : spec.maximum;
  s->step = spec.step;
  s->defaultValue = spec.defaultValue;
  s->decimals = spec.decimals;
  s->keyIndicator = 0;
  // Kind and limits have to be in place first, because setting the value clamps it against them.
  SpinnerSetValue(s, spec.defaultValue);
  InvalidateRect(s->window, nullptr, TRUE);
}

void SetUpSpinners(HWND tab, const PrepSpinnerSpec* specs, int count) {
  for (int i = 0; i < count; ++i) SetUpSpinner(tab, specs[i]);
}

void ShowSpinner(HWND tab, int id, double value, bool key) {
  Spinner* s = SpinnerOf(GetDlgItem(tab, id));
  if (!s) return;
  SpinnerSetValue(s, value);
  // SpinnerSetValue sees to the value; only a change of the key indicator, written directly to the
  // field, needs a redraw from here.
  if (s->keyIndicator != (key ? 1 : 0)) {
    s->keyIndicator = key ? 1 : 0;
    InvalidateRect(s->window, nullptr, TRUE);
  }
}

double SpinnerDefault(HWND tab, int id) {
  Spinner* s = SpinnerOf(GetDlgItem(tab, id));
  return s ? s->defaultValue : 0;
}

void RefreshAfterTabChange(PrepUI* ui, int liveValue) {
  ui->RefreshPrepSetList();
  ui->RefreshViews(liveValue);
}

void DeleteTabKeys(PrepUI* ui, const char* name, const std::function<void(int mode)>& erase) {
  // The mode is read once, so every deletion made by erase uses the same one.
  const int mode = TabDeleteMode();
  ui->scene->Begin(QM_BEGIN_TAG);
  // Runs between Begin and Accept, which makes all its deletions one undo step. An early exit
  // between the two would leave the step open.
  erase(mode);
  ui->scene->Accept(name);
  RefreshAfterTabChange(ui, 0);
}

void KeyTabDefault(PrepUI* ui, HWND tab, int id) {
  Spinner* s = SpinnerOf(GetDlgItem(tab, id));
  if (!s) return;
  // The default goes into the spinner before the change is reported, so a handler that reads the
  // control finds it there.
  SpinnerSetValue(s, s->defaultValue);
  ui->SpinnerChanged(tab, id, 7);
}

void FillChoices(HWND tab, int id, const char* const* items, int count) {
  HWND box = GetDlgItem(tab, id);
  if (!box) return;
  // Emptying the box first lets it be filled again without doubling its items. SelectChoice's
  // indexes match the order of `items` only while the box is unsorted.
  SendMessage(box, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
}

void SelectChoice(HWND tab, int id, int item) { SendDlgItemMessage(tab, id, CB_SETCURSEL, item, 0); }

void SetChecked(HWND tab, int id, bool on) {
  SendDlgItemMessage(tab, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

RECT DlgItemRect(HWND dlg, int id) {
  RECT r{0, 0, 0, 0};
  HWND item = GetDlgItem(dlg, id);
  if (!item) return r;
  GetWindowRect(item, &r);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void ShowItemIf(HWND dlg, int id, bool show) {
  HWND item = GetDlgItem(dlg, id);
  // Tests the control's own style bit because IsWindowVisible also answers false when a parent is
  // hidden, which would make a control on an unshown tab look hidden already.
  if (item && ((GetWindowLong(item, GWL_STYLE) & WS_VISIBLE) != 0) != show) ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

void SetHighlighted(HWND tab, int id, bool on) { SetButtLatched(tab, id, on); }

void SetEnabled(HWND tab, int id, bool on) {
  HWND control = GetDlgItem(tab, id);
  if (!control || (IsWindowEnabled(control) != FALSE) == on) return;
  EnableWindow(control, on ? TRUE : FALSE);
  InvalidateRect(control, nullptr, TRUE);
}

const char* FileNameOnly(const char* path) {
  if (!path) return "";
  // A backslash wins even when a slash comes later: "a\b/c.x" gives "b/c.x". The result points
  // into `path` and lasts only as long as it does; a path ending in the separator gives an empty
  // name.
  if (const char* back = std::strrchr(path, '\\')) return back + 1;
  if (const char* slash = std::strrchr(path, '/')) return slash + 1;
  return path;
}

int FillFileChoices(HWND tab, int id, const char* none, const char* current, int count,
                    const std::function<void(int i, Str& name)>& nameOf) {
  HWND box = GetDlgItem(tab, id);
  if (!box) return 0;
  SendMessage(box, CB_RESETCONTENT, 0, 0);
  SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none));
  // Item 0 is `none`, so file i sits at item i + 1.
  int selected = 0;
  for (int i = 0; i < count; ++i) {
    Str name;
    nameOf(i, name);
    // The converted name is a temporary. That suffices, because SendMessage returns only after the
    // box has taken its copy.
    SendMessage(box, CB_ADDSTRING, 0,
                reinterpret_cast<LPARAM>(ShownName(FileNameOnly(name.Text())).c_str()));
    // Full names are compared, not the shown ones, so files of the same name in different folders
    // stay distinct. The loop does not stop at a match, which is why the last one wins.
    if (current && *current && name.Text() && std::strcmp(name.Text(), current) == 0) selected = i + 1;
  }
  SendMessage(box, CB_SETCURSEL, selected, 0);
  return selected;
}

void ShowChannelSpinners(PrepUI* ui, HWND tab, const PrepChannelSpinner* rows, int count) {
  QilI* s = ui->scene;
  const int w = TabWholeFrame(ui), f = TabChannelFrame(ui);
  for (int i = 0; i < count; ++i) {
    // The value and its key indicator are read at the same frame. With the window at 7 on an
    // interlaced shot, a whole-frame row reads 7 and the others 3.
    const int frame = rows[i].whole ? w : f;
    ShowSpinner(tab, rows[i].spec.id, s->GetShotChannel(rows[i].field, ui->shot, frame),
                s->FindShotChannelKey(rows[i].field, ui->shot, frame) >= 0);
  }
}

// The result points into `rows`; null tells the caller that the id is not a channel spinner.
const PrepChannelSpinner* FindChannelSpinner(const PrepChannelSpinner* rows, int count, int id) {
  for (int i = 0; i < count; ++i)
    if (rows[i].spec.id == id) return &rows[i];
  return nullptr;
}

void DeleteChannelSpinnerKeys(PrepUI* ui, const PrepChannelSpinner& row) {
  QilI* s = ui->scene;
  const int shot = ui->shot, field = row.field;
  // The same choice of frame as in ShowChannelSpinners, so deletion acts at the frame whose key
  // indicator the user sees.
  const int frame = row.whole ? TabWholeFrame(ui) : TabChannelFrame(ui);
  DeleteTabKeys(ui, row.deleteName, [&](int mode) {
    // Five channels have deletion calls of their own; a new channel falls to the general call
    // unless it gets a case here.
    switch (field) {
      case ShotF::Blur: s->DeleteShotBlurKeys(shot, frame, mode); break;
      case ShotF::Hipass: s->DeleteShotHipassKeys(shot, frame, mode); break;
      case ShotF::LumaBlur: s->DeleteShotLumaBlurKeys(shot, frame, mode); break;
      case ShotF::ChromaBlur: s->DeleteShotChromaBlurKeys(shot, frame, mode); break;
      case ShotF::Denoise: s->DeleteShotDenoiseKeys(shot, frame, mode); break;
      default: s->DeleteShotChannelKeys(field, shot, frame, mode); break;
    }
  });
}
