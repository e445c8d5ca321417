// "Set Key Value(s)": sets the selected keys (or one channel at the current
// frame) to one value or shifts them all by one amount, digit by digit or
// through a spinner. The dialog runs under one undo hold opened by its
// caller; every change cancels and reopens it before applying, so at most
// one application is pending: OK accepts it, Cancel drops it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/errorlog.h"
#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/editor/greditpick.h"
#include "graph/keyvalue.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/panels/butt.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr int kNoRangeClass = 5;
// Also the width from which KeyValueStep stops dividing the range, so the limits of -100000000 to
// 100000000 take its world-size branch.
constexpr double kNoRangeLimit = 100000000;
// The digit texts lie three ids apart from left to right. The two ids after each text are its up
// and down buttons, which OnCommand decodes by the same spacing.
constexpr int kDigitIds[9] = {1762, 1765, 1768, 1771, 1774, 1777, 1780, 1783, 1786};

void Refresh(QilI* db) { UpdateAllViews(db, 0); }

KeyValueParams* ParamsOf(HWND dialog) {
  // Null until InitDialog has stored the record, so handlers that need it test for that.
  return reinterpret_cast<KeyValueParams*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
}

Spinner* ValueSpinner(HWND dialog) { return SpinnerOf(GetDlgItem(dialog, kKeyValueSpinner)); }

double SpinnerValue(HWND dialog) {
  Spinner* s = ValueSpinner(dialog);
  return s ? s->value : 0;
}

void SetSpinner(HWND dialog, double v) {
  if (Spinner* s = ValueSpinner(dialog)) SpinnerSetValue(s, v);
}

void ShowDigits(HWND dialog, double v) {
  char digits[9];
  KeyValueDigitTexts(v, digits);
  for (int i = 0; i < 9; ++i) {
    const char text[2] = {digits[i], 0};
    SetDlgItemText(dialog, kDigitIds[i], text);
  }
}

// Cancels the pending application and applies the record's value afresh.
void Reapply(HWND dialog, KeyValueParams* p) {
  // The cancel brings the original keys back before the new value goes in. After keys 2, 5 and 9
  // were all set to 3, changing to shift must start from 2, 5 and 9 again to give 3, 6 and 10.
  p->scene->Cancel();
  p->scene->Begin(QM_BEGIN_TAG);
  ApplyKeyValue(p);
  // ApplyKeyValue has replaced p->value with what the first key now holds. The spinner gets it
  // clamped to its limits, while the digits show it as it is.
  SetSpinner(dialog, std::clamp(p->value, p->low, p->high));
  ShowDigits(dialog, p->value);
  Refresh(p->scene);
}

BOOL InitDialog(HWND dialog, KeyValueParams* p) {
  // Stored before the controls are set up, so that a message arriving during the set-up can find
  // the record.
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(p));
  AdjustDialogOnOpen(dialog, kKeyValueDialog);
  SetDlgItemText(dialog, 1761, p->title.Text());
  if (Spinner* s = ValueSpinner(dialog)) {
    s->minimum = s->softMinimum = p->low;
    s->maximum = s->softMaximum = p->high;
    s->step = KeyValueStep(p->scene, p->low, p->high);
    s->decimals = 4;
    SpinnerSetValue(s, std::clamp(p->value, p->low, p->high));
  }
  // The first application goes into the hold that RunKeyValueDialog opened, so Reapply has
  // something to cancel from the first change on.
  ApplyKeyValue(p);
  SetSpinner(dialog, p->value);
  ShowDigits(dialog, p->value);
  CheckDlgButton(dialog, 1789, 1);
  for (int i = 0; i < 9; ++i)
    for (int id : {1763 + 3 * i, 1764 + 3 * i})
      if (Butt* b = ButtOf(GetDlgItem(dialog, id))) b->repeats = 1;
  VuState state;
  if (VuCache::OpenWindowState(&TheVuCache, &state, kKeyValueWindowKind, 0, 1, dialog)) {
    RECT r{};
    // Only the saved corner is used and the size stays the dialog's own. An empty rectangle is
    // ignored.
    if (state.GetPlacement(&r) && r.left < r.right && r.top < r.bottom)
      SetWindowPos(dialog, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    state.End();
  }
  UIEventNotes::Post(kKeyValueDialog, dialog, 4);
  return TRUE;
}

void OnCommand(HWND dialog, KeyValueParams* p, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const bool right = HIWORD(wParam) == 1;
  // Takes the up and down buttons and leaves out the digit texts, whose distance from 1762 is a
  // multiple of 3. Id 1776 gives column 4, place 0 and sign -1, the down button of the units;
  // column 0 is the ten thousands and column 8 the fourth decimal.
  if (id >= 1763 && id <= 1788 && (id - 1762) % 3 != 0) {
    const int column = (id - 1763) / 3, place = 4 - column;
    const int sign = (id - 1763) % 3 == 0 ? 1 : -1;
    const double v = KeyValueDigitStep(SpinnerValue(dialog), place, sign, right);
    p->value = std::clamp(v, p->low, p->high);
    SetSpinner(dialog, p->value);
    Reapply(dialog, p);
  } else if (id == 1789 || id == 1790) {
    // Changing the mode applies the spinner's value again, now as a set or a shift.
    p->value = SpinnerValue(dialog);
    p->shift = IsDlgButtonChecked(dialog, 1790) ? 1 : 0;
    Reapply(dialog, p);
  } else if (id == IDOK) {
    p->value = SpinnerValue(dialog);
    p->shift = IsDlgButtonChecked(dialog, 1790) ? 1 : 0;
    // Nothing is applied here: the hold already contains the last application, and result 1 makes
    // RunKeyValueDialog accept it.
    EndDialog(dialog, 1);
  } else if (id == IDCANCEL) {
    EndDialog(dialog, 2);
  }
}

// Whether the first record's first frame has a value (a key may be made
// there, but not where the channel shows nothing).
bool FirstHasValue(const KeyRecordList& list) {
  if (list.Count() == 0 || list[0]->frames.Count() == 0) return false;
  bool found = false;
  // The callback must be reached for record 0, key 0 itself; a value found at another key does not
  // count.
  ForEachSampledKey(list, 0, 1, [&](KeyRecord* r, int k, double) { found = found || (r == list[0] && k == 0); });
  return found;
}

// The dialog over the listed keys: accepted under `label` or dropped.
void RunKeyValueDialog(Gredit* e, const KeyRecordList& list, const char* label, bool count) {
  // The list must be non-empty with its values read, because list[0] and values[0] are taken
  // unchecked. Both callers run ReadKeyValues and FirstHasValue first.
  const KeyRecord* r = list[0];
  KeyValueParams p;
  p.scene = e->db;
  p.editor = e;
  p.value = r->values[0];
  const int rangeIndex = r->node->GetChannelRangeIndex(r->address.value);
  double low, middle, high, origin;
  r->node->GetChannelNomRange(rangeIndex, &low, &middle, &high, &origin);
  if (rangeIndex == kNoRangeClass) low = -kNoRangeLimit, high = kNoRangeLimit;
  p.low = low;
  p.high = high;
  Str name, channel;
  r->node->GetFQName(&name);  // the label: a sub-node's parents show too
  r->node->ChannelName(r->address.value, &channel);
  p.title.Printf("%s/%s", name.Text(), channel.Text());
  if (count && list.Count() > 1) p.title.AppendPrintf(" (%d chan)", list.Count());
  for (const KeyRecord* k : list) {
    // The dialog works on its own copies, since ApplyKeyValue overwrites the values. They are
    // freed below, and the caller frees its own list.
    KeyRecord* c = new KeyRecord(*k);
    p.list.Add(c);
  }
  e->db->Begin(QM_BEGIN_TAG);
  const INT_PTR result = DialogBoxParam(nullptr, kKeyValueDialog, e->db->mainWindow, KeyValueDlgProc,
                                        reinterpret_cast<LPARAM>(&p));
  // Any other result drops the hold, including the -1 of a dialog that could not be created. The
  // views are then redrawn because they may still show the cancelled values.
  if (result == 1) {
    e->db->Accept(label);
  } else {
    e->db->Cancel();
    Refresh(e->db);
  }
  FreeKeyRecords(&p.list);
}

}  // namespace

void KeyValueDigitTexts(double v, char out[9]) {
  // Works in ten-thousandths: -12.5 becomes 125000. The loop fills the four decimals and the units
  // from the right, "2" then "5000", and the tens give "1". The next place to the left takes the
  // minus sign and the rest are blank.
  const long long g = std::llround(std::fabs(v) * 10000);
  long long d = g;
  for (int i = 8; i >= 4; --i, d /= 10) out[i] = static_cast<char>('0' + d % 10);
  static const long long kThresholds[4] = {99999, 999999, 9999999, 99999999};
  static const long long kDivisors[4] = {100000, 1000000, 10000000, 100000000};
  bool signPlaced = false;
  for (int i = 0; i < 4; ++i) {
    char& c = out[3 - i];
    if (g > kThresholds[i]) {
      c = static_cast<char>('0' + (g / kDivisors[i]) % 10);
    } else {
      c = v < 0 && !signPlaced ? '-' : ' ';
      // Set at the first unused place even for a positive value, so a sign can stand only directly
      // before the leading digit.
      signPlaced = true;
    }
  }
}

double KeyValueDigitStep(double v, int place, int sign, bool right) {
  // A left click on the units turns 17.3 into 18.3 or 16.3. A right click ignores the sign and
  // rounds to the next higher place, so 17.3 becomes 20.
  if (!right) return v + sign * std::pow(10.0, place);
  const double unit = std::pow(10.0, place + 1);
  return std::round(v / unit) * unit;
}

double KeyValueStep(QilI* db, double low, double high) {
  // A range of 0 to 100 steps by 0.1. A very wide range would give a useless step, so the active
  // object's world size sets it, or 1 when that is not available as a double.
  if (high - low < kNoRangeLimit) return (high - low) / 1000;
  const int o = db->activeObject.row;
  const double world = o >= 0 && db->GetSafeType(A_OBJ, o, ObjF::WorldSize) == DT_DBL
                           ? db->GetDouble(A_OBJ, o, ObjF::WorldSize)
                           : 1;
  return 0.005 * world;
}

void ApplyKeyValue(KeyValueParams* p) {
  ReadKeyValues(&p->list);
  if (p->list.Count() == 0) return;
  const KeyRecord* first = p->list[0];
  // The shift is the distance from the first key's present value to the wanted one, so that key
  // lands on p->value and the others keep their spacing.
  const double d = first->values.Count() ? p->value - first->values[0] : 0;
  for (KeyRecord* r : p->list)
    for (double& v : r->values) v = p->shift ? v + d : p->value;
  WriteKeyValues(p->list);
  // Read back because p->value must report what the scene now holds, which may differ from what
  // was asked for.
  ReadKeyValues(&p->list);
  if (p->list.Count() == 0 || p->list[0]->values.Count() == 0) {
    AssertFailAt("list.Count() && values.Count()", __FILE__, __LINE__);
    return;
  }
  p->value = p->list[0]->values[0];
}

bool DialogColours(HWND dialog, UINT msg, WPARAM wParam, INT_PTR* result) {
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(dialog, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, GetPrefBrush(88));
      *result = TRUE;
      return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, static_cast<COLORREF>(PrefColor(89)));
      SetBkColor(dc, static_cast<COLORREF>(PrefColor(88)));
      *result = reinterpret_cast<INT_PTR>(GetPrefBrush(88));
      return true;
    }
    default:
      return false;
  }
}

INT_PTR KeyValueDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  KeyValueParams* p = msg == WM_INITDIALOG ? nullptr : ParamsOf(dialog);
  INT_PTR coloured = 0;
  // Colours need no record, so they are handled before any test of p and also work for messages
  // that come before WM_INITDIALOG.
  if (DialogColours(dialog, msg, wParam, &coloured)) return coloured;
  switch (msg) {
    case WM_INITDIALOG:
      return InitDialog(dialog, reinterpret_cast<KeyValueParams*>(lParam));
    case WM_COMMAND:
      if (!p) return FALSE;
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 1);
      OnCommand(dialog, p, wParam);
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 2);
      return TRUE;
    case kKeyValueSpinnerMsg:
      if (!p) return FALSE;
      p->value = SpinnerValue(dialog);
      Reapply(dialog, p);
      return TRUE;
    case WMU_SAVEVIEWSTATE: {
      VuState state;
      if (VuCache::SaveWindowState(&TheVuCache, &state, dialog)) state.End();
      return TRUE;
    }
    case WM_DESTROY:
      VuCache::CloseWindowState(&TheVuCache, dialog);
      UIEventNotes::Post(kKeyValueDialog, dialog, 5);
      return FALSE;
    default:
      return FALSE;
  }
}

void SetSelectedKeyValues(Gredit* e) {
  ChannelRoot* root = e->GetRoot();
  KeyRecordList list;
  LoadKeySelections(e, root, &list);
  ReadKeyValues(&list);
  if (FirstHasValue(list)) RunKeyValueDialog(e, list, "Set Key value(s)", true);
  FreeKeyRecords(&list);
  // Deleted after the list, because the records point to nodes and the dialog reads names and
  // ranges through them.
  delete root;
}

void SetKeyValueAtFrame(Gredit* e, ChannelNode* node, int channel, int frame) {
  KeyRecordList list;
  // A list of one record with one frame lets a single channel use the same path as a key
  // selection. The node stays the caller's.
  KeyRecord* r = new KeyRecord;
  r->node = node;
  node->StoreAddr(channel, &r->address);
  r->frames.Add(frame);
  list.Add(r);
  ReadKeyValues(&list);
  if (FirstHasValue(list)) RunKeyValueDialog(e, list, "Set Key value", false);
  FreeKeyRecords(&list);
}
