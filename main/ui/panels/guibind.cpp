// The binding half of the panel engine: controls show the values their rows
// point at, and each user change is one undoable write of that value.
#include "ui/panels/guiarea.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/assert.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/qili.h"
#include "ui/panels/guinterface.h"

namespace {

#define AREA_FAIL(text) AssertFailAt(text, __FILE__, __LINE__)

// The test relies on the five spinner kinds being numbered 2 to 6 without a gap.
bool IsSpinnerKind(int kind) { return kind >= kGuiIntSpinner && kind <= kGuiAngleSpinner; }
// The integer and frame spinners are left out because they use GetInt and SetInt, with neither
// scale nor keys.
bool IsRealSpinnerKind(int kind) {
  return kind == kGuiRealSpinner || kind == kGuiRealSpinner3 || kind == kGuiAngleSpinner;
}

// The key-list cursor of an animated row; needs the scene and a path one
// level above a list element.
QilI* ChannelScene(GUInterface* iface, const int path[4]) {
  QilI* scene = iface->GetSceneInterface();
  if (!scene) AREA_FAIL("qmf");
  // The key list itself is named by the first three indices, the ones the callers pass to Attach,
  // so a fourth has no meaning here.
  if (path[3] != -1) AREA_FAIL("GSA3 == -1");
  return scene;
}

// A binary search, so the keys must be in ascending frame order. With keys at 0, 10 and 20, frame
// 10 is found, frame 15 lands on 20 and fails, and frame 25 gives end, which is tested before it
// is read.
bool HasKeyAt(const GenKeyChan& chan, int frame) {
  const GenKey* keys = chan.Keys();
  const GenKey* end = keys + chan.KeyCount();
  const GenKey* at = std::lower_bound(keys, end, frame, [](const GenKey& k, int f) { return k.frame < f; });
  return at != end && at->frame == frame;
}

// The models a model row lists, in list order.
std::vector<const GuiModel*> MatchingModels(const AreaRow& row) {
  // The spec is a decimal bit mask: 3 lists models whose kindMask has bit 1 or 2 set. Text without
  // a number gives 0 and so an empty list. The pointers lead into GuiModels() and are good only
  // until that vector changes, so callers build the list anew each time.
  const int mask = std::atoi(row.spec.Text());
  std::vector<const GuiModel*> out;
  for (const GuiModel& m : GuiModels())
    if (m.kindMask & mask) out.push_back(&m);
  return out;
}

// The last item holding the value (lists may repeat one), -1 when none.
template <typename T>
int LastIndexOf(const std::vector<T>& items, T value) {
  for (int k = static_cast<int>(items.size()) - 1; k >= 0; --k)
    if (items[k] == value) return k;
  return -1;
}

// CB_GETCURSEL gives -1 when nothing is selected, which is why the handlers test for a selection
// below 0.
int CurrentSelection(HWND list) { return static_cast<int>(SendMessage(list, CB_GETCURSEL, 0, 0)); }

}  // namespace

// ---------------------------------------------------------------------------
// Binding

void GUIArea::BindInterface(GUInterface* newInterface, const GuiRow* defs, int count, const int32_t* x, int n) {
  // The engine owns the interface, so rebinding frees the former one, and the caller must not keep
  // a pointer to it.
  delete iface;
  iface = newInterface;
  // The array is reallocated only when its size changes. The values are copied in below, so the
  // caller's array need not outlive the call, and a count of 0 leaves extras null.
  if (n != extraCount) {
    delete[] extras;
    extras = n > 0 ? new int32_t[n] : nullptr;
    extraCount = n;
  }
  if (n > 0) std::copy(x, x + n, extras);
  AddRows(defs, count);
  Build();
}

void GUIArea::Bind(QilI* scene, const GuiRow* defs, int count, const int32_t* x, int n) {
  BindInterface(new QmGUInterface(scene), defs, count, x, n);
}

void GUIArea::BindPresets(WFPrefs* prefs, const GuiRow* defs, int count, const int32_t* x, int n) {
  BindInterface(new PrGUInterface(prefs), defs, count, x, n);
}

int GUIArea::ResolveIndex(int a) {
  if (a >= -1) return a;
  // Index -2 maps to extras[0] and -3 to extras[1]; -1 and above were returned unchanged.
  const int i = -a - 2;
  if (!extras || i >= extraCount) AREA_FAIL("xtra && a < nxtra");
  return extras[i];
}

// Paths are resolved anew for each update and event, so a changed entry in extras takes effect at
// the next one without a rebuild.
void GUIArea::Resolve(const AreaRow& row, int out[4]) {
  for (int k = 0; k < 4; ++k) out[k] = ResolveIndex(row.path[k]);
}

// A value is animated when its path leads to a key list. An index outside the rows makes at()
// throw.
bool GUIArea::IsAnimated(int index) {
  int p[4];
  Resolve(*rows.at(index), p);
  return iface->GetType(p[0], p[1], p[2], p[3]) == DT_LIS;
}

// Needs an undo unit opened by the caller. The parent hears of the value while that unit is still
// open, so anything it writes in reply can join the same undo step; the row message follows once
// the unit is closed.
void GUIArea::Commit(int index) {
  SendMessage(parent, WMU_AREA_VALUE, 0, reinterpret_cast<LPARAM>(placeholder));
  iface->AcceptUndo(rows.at(index)->labelText);
  SendMessage(parent, WMU_AREA_ROW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(placeholder));
}

// ---------------------------------------------------------------------------
// Showing values

void GUIArea::SelectItem(AreaRow& row, int position) {
  // Position -1 clears the selection. CB_SETCURSEL raises no CBN_SELCHANGE, so showing a value
  // does not come back through OnCommand as a write.
  if (CurrentSelection(row.control) != position) SendMessage(row.control, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
}

void GUIArea::ShowSpinnerValue(AreaRow& row, const int p[4]) {
  Spinner* s = SpinnerOf(row.control);
  double v = 0;
  bool animated = false;
  int keyHere = 0;
  // These kinds are read as integers without looking at the type, so they are never scaled or
  // animated here.
  if (row.kind == kGuiIntSpinner || row.kind == kGuiFrameSpinner) {
    v = iface->GetInt(p[0], p[1], p[2], p[3]);
  } else {
    switch (iface->GetType(p[0], p[1], p[2], p[3])) {
      case DT_DBL: v = iface->GetDouble(p[0], p[1], p[2], p[3]); break;
      case DT_LIS: {
        QilI* scene = ChannelScene(iface, p);
        GenKeyChan chan;
        chan.Attach(scene, 1, p[0], p[1], p[2]);
        // The channel is evaluated at the current frame even between keys, whereas the indicator
        // needs a key on exactly that frame.
        v = chan.Eval1(scene->currentFrame);
        animated = true;
        keyHere = HasKeyAt(chan, scene->currentFrame) ? 1 : 0;
        break;
      }
      // A path past a table's end shows 0 instead of asserting.
      case DT_NUL: v = 0; break;
      default: AREA_FAIL("0");
    }
    // The control shows the stored value times the scale, and OnSpinner divides by it again: with
    // scale 100 a stored 0.5 shows as 50, and 75 entered is stored as 0.75.
    v *= row.scale;
  }
  if (!s) return;
  SpinnerSetValue(s, v);
  // The repaint is asked for only when the indicator changes.
  if (animated && s->keyIndicator != keyHere) {
    s->keyIndicator = keyHere;
    InvalidateRect(row.control, nullptr, TRUE);
  }
}

void GUIArea::UpdateControls(int only) {
  if (!parent || rows.empty() || !iface) return;  // nothing bound yet: nothing to show
  const int count = static_cast<int>(rows.size());
  // A negative argument covers all rows. An index past the end gives an empty range: with 10 rows,
  // 12 runs from 12 to 10 and touches nothing.
  const int from = only < 0 ? 0 : only, to = only < 0 ? count : std::min(only + 1, count);
  for (int i = from; i < to; ++i) {
    AreaRow& r = *rows[i];
    if (!r.control) continue;
    int p[4];
    Resolve(r, p);
    switch (r.kind) {
      case kGuiBlank:
      case kGuiButton:
        break;
      case kGuiEdit:
      case kGuiValueText: {
        Str text;
        iface->GetString(&text, p[0], p[1], p[2], p[3]);
        SetWindowText(r.control, text);
        break;
      }
      case kGuiIntSpinner:
      case kGuiRealSpinner:
      case kGuiFrameSpinner:
      case kGuiRealSpinner3:
      case kGuiAngleSpinner:
        ShowSpinnerValue(r, p);
        break;
      case kGuiCheck:
        SendMessage(r.control, BM_SETCHECK, iface->GetInt(p[0], p[1], p[2], p[3]) != 0 ? 1 : 0, 0);
        break;
      case kGuiRadioFirst:
      case kGuiRadio:
        // Each radio row compares the value with its own number, so a group shows the right button
        // without the rows knowing each other.
        SendMessage(r.control, BM_SETCHECK, iface->GetInt(p[0], p[1], p[2], p[3]) == std::atoi(r.spec.Text()) ? 1 : 0,
                    0);
        break;
      case kGuiList: {
        // A value that is not in the list gives -1 and leaves the drop-down without a selection.
        SelectItem(r, LastIndexOf<int32_t>(r.itemValues, iface->GetInt(p[0], p[1], p[2], p[3])));
        break;
      }
      case kGuiObjectList: {
        // The list is refilled before the lookup, so the position found belongs to the items now
        // in the control.
        FillObjectList(i);
        SelectItem(r, LastIndexOf<int64_t>(r.itemIds, iface->GetI64(p[0], p[1], p[2], p[3])));
        break;
      }
      case kGuiModelList: {
        Str folder;
        iface->GetString(&folder, p[0], p[1], p[2], p[3]);
        // Item 0 stands for no model, so the k-th match, counted from 0, sits at position k + 1. A
        // stored folder that matches no listed model also shows item 0.
        int at = 0;
        if (!folder.IsEmpty()) {
          const std::vector<const GuiModel*> models = MatchingModels(r);
          for (int k = 0; k < static_cast<int>(models.size()); ++k)
            if (models[k]->folder == folder.Text()) {
              at = k + 1;
              break;
            }
        }
        SelectItem(r, at);
        break;
      }
      case kGuiFileText: {
        Str path, folder, name, ext, shown;
        iface->GetString(&path, p[0], p[1], p[2], p[3]);
        path.SplitPath(nullptr, &folder, &name, &ext);
        // Only name and extension are joined again: label "Map: " with the path C:\a\b.png shows
        // "Map: b.png".
        shown.MakePathStrs(nullptr, nullptr, &name, &ext);
        Str text(r.labelText);
        text.AppendStr(shown);
        SetWindowText(r.control, text);
        break;
      }
      case kGuiButtonValue: {
        Str text;
        iface->GetString(&text, p[0], p[1], p[2], p[3]);
        // The value goes into the label window; the button keeps its own text.
        if (r.label) SetWindowText(r.label, text);
        break;
      }
      default:
        // Plain text rows, kind 11, also arrive here and have no value to show, so only codes
        // above the last kind assert.
        if (r.kind > kGuiButtonValue) AREA_FAIL("\"unknown dialog code\" == 0");
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// Events

AreaRow* GUIArea::RowOfCommand(WPARAM wParam, int* index) {
  // With the base 10000, control id 10003 is row 3. An id outside the rows gives null, and the
  // handlers then return 0 to show that the message was not theirs.
  const int i = static_cast<int>(LOWORD(wParam)) - baseId;
  if (i < 0 || i >= static_cast<int>(rows.size())) return nullptr;
  *index = i;
  return rows[i];
}

void GUIArea::SetRadioGroup(int index) {
  // Walks back to the row that starts the group and forward over the kind 9 rows after it. For
  // kinds 7, 8, 9, 9, 1 and index 3, the group is rows 1 to 3, ids 10001 to 10003. This works
  // because ids follow row order.
  int first = index;
  while (first > 0 && rows[first]->kind == kGuiRadio) --first;
  // The walk back can stop on a row that is no radio button; the group then starts one row later.
  if (rows[first]->kind != kGuiRadioFirst && rows[first]->kind != kGuiRadio) ++first;
  int last = index;
  while (last + 1 < static_cast<int>(rows.size()) && rows[last + 1]->kind == kGuiRadio) ++last;
  CheckRadioButton(parent, baseId + first, baseId + last, baseId + index);
}

LRESULT GUIArea::OnCommand(WPARAM wParam, LPARAM) {
  int i = 0;
  AreaRow* r = RowOfCommand(wParam, &i);
  if (!r) return 0;
  if (!r->control) return 1;
  const int code = HIWORD(wParam);
  int p[4];
  Resolve(*r, p);
  const LPARAM self = reinterpret_cast<LPARAM>(placeholder);
  switch (r->kind) {
    case kGuiCheck: {
      // The state is read from the control and not flipped here, so the box must already show the
      // new state when the command arrives.
      const int v = SendMessage(r->control, BM_GETCHECK, 0, 0) == 1 ? 1 : 0;
      iface->BeginUndo(QM_BEGIN_TAG);
      iface->SetInt(v, p[0], p[1], p[2], p[3]);
      Commit(i);
      break;
    }
    case kGuiRadioFirst:
    case kGuiRadio:
      iface->BeginUndo(QM_BEGIN_TAG);
      iface->SetInt(std::atoi(r->spec.Text()), p[0], p[1], p[2], p[3]);
      SendMessage(parent, WMU_AREA_VALUE, 0, self);
      iface->AcceptUndo(r->labelText);
      SendMessage(parent, WMU_AREA_ROW, static_cast<WPARAM>(i), self);
      SetRadioGroup(i);
      break;
    case kGuiButton:
    case kGuiButtonValue:
      // The high word 1 marks a right click. The early return keeps button rows from sending the
      // row message at the end.
      SendMessage(parent, code == 1 ? WMU_AREA_RBUTTON : WMU_AREA_BUTTON, static_cast<WPARAM>(std::atoi(r->spec.Text())),
                  self);
      return 0;
    case kGuiList: {
      if (code != CBN_SELCHANGE) return 1;
      const int sel = CurrentSelection(r->control);
      // With no valid selection nothing is written.
      if (sel < 0 || sel >= static_cast<int>(r->itemValues.size())) break;
      iface->BeginUndo(QM_BEGIN_TAG);
      iface->SetInt(r->itemValues[sel], p[0], p[1], p[2], p[3]);
      Commit(i);
      break;
    }
    case kGuiObjectList: {
      // Opening the list refreshes it first, then selects the stored object again; no value is
      // written.
      if (code == CBN_DROPDOWN) {
        FillObjectList(i);
        const int at = LastIndexOf<int64_t>(r->itemIds, iface->GetI64(p[0], p[1], p[2], p[3]));
        SendMessage(r->control, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        return 1;
      }
      if (code != CBN_SELCHANGE) return 1;
      const int sel = CurrentSelection(r->control);
      if (sel < 0 || sel >= static_cast<int>(r->itemIds.size())) break;
      iface->BeginUndo(QM_BEGIN_TAG);
      iface->SetI64(r->itemIds[sel], p[0], p[1], p[2], p[3]);
      Commit(i);
      break;
    }
    case kGuiModelList: {
      if (code != CBN_SELCHANGE) return 1;
      const int sel = CurrentSelection(r->control);
      const std::vector<const GuiModel*> models = MatchingModels(*r);
      // The upper limit is inclusive because item 0 comes before the models: with 3 models, 0 to 3
      // are valid.
      if (sel < 0 || sel > static_cast<int>(models.size())) break;
      iface->BeginUndo(QM_BEGIN_TAG);
      iface->SetString(sel == 0 ? "" : models[sel - 1]->folder.Text(), p[0], p[1], p[2], p[3]);
      // Sent before Commit while the unit is open, so values the parent sets to suit the new model
      // can be undone together with it.
      SendMessage(parent, WMU_AREA_VALUE, 2, self);
      Commit(i);
      break;
    }
    default:
      if (r->kind > kGuiButtonValue) AREA_FAIL("\"unknown dialog code\" == 0");
      AREA_FAIL("0");  // these rows send no commands
  }
  SendMessage(parent, WMU_AREA_ROW, static_cast<WPARAM>(i), self);
  return 1;
}

void GUIArea::DeleteChannelKeys(AreaRow&, const int p[4]) {
  QilI* scene = ChannelScene(iface, p);
  // A negative key state means the key is down. Ctrl is tested first and wins when Shift is held
  // too.
  const int mode = GetKeyState(VK_CONTROL) < 0 ? 8 : GetKeyState(VK_SHIFT) < 0 ? 4 : 0;
  GenKeyChan chan;
  chan.Attach(scene, 1, p[0], p[1], p[2]);
  chan.DeleteKeys(scene->currentFrame, mode, 1);
}

LRESULT GUIArea::OnSpinner(WPARAM wParam, LPARAM) {
  int i = 0;
  AreaRow* r = RowOfCommand(wParam, &i);
  if (!r) return 0;
  if (!r->control) return 1;
  int p[4];
  Resolve(*r, p);
  const LPARAM self = reinterpret_cast<LPARAM>(placeholder);
  if (wParam & SPN_DRAGBEGIN) iface->BeginUndo(QM_BEGIN_TAG);
  if (wParam & SPN_CHANGED) {
    // The open unit holds only the change from before the drag to now.
    iface->CancelUndo();
    // Each change starts again from the value before the drag, so a drag from 1 over 2 to 5 leaves
    // one unit that undoes to 1. A unit must be open when SPN_CHANGED arrives.
    iface->BeginUndo(QM_BEGIN_TAG);
    Spinner* s = SpinnerOf(r->control);
    double v = s ? s->value : 0;
    if (IsRealSpinnerKind(r->kind)) {
      if (r->scale != 1.0) v /= r->scale;
      const int type = iface->GetType(p[0], p[1], p[2], p[3]);
      // An animated value gets a key at the current frame; a plain one is overwritten.
      if (type == DT_LIS) {
        QilI* scene = ChannelScene(iface, p);
        GenKeyChan chan;
        chan.Attach(scene, 1, p[0], p[1], p[2]);
        chan.SetKey1(scene->currentFrame, v);
      } else if (type == DT_NUL || type == DT_DBL) {
        iface->SetDouble(p[0], p[1], p[2], p[3], v);
      } else {
        AREA_FAIL("0");
      }
    } else if (IsSpinnerKind(r->kind)) {
      // The cast drops the fraction towards zero, so 2.9 is stored as 2.
      iface->SetInt(static_cast<int>(v), p[0], p[1], p[2], p[3]);
    } else {
      AREA_FAIL("0");
    }
    // The live message is left out on the last change: Commit reports the end of a drag, and a
    // cancelled one is undone below.
    if (!(wParam & (SPN_DRAGEND | SPN_DRAGCANCEL))) SendMessage(parent, WMU_AREA_VALUE, 1, self);
  }
  // Comes after the change block, so a final value in the same message is written before the unit
  // is accepted.
  if (wParam & SPN_DRAGEND) Commit(i);
  if (wParam & SPN_DRAGCANCEL) {
    iface->CancelUndo();
    // The stored value is back to its state before the drag, so the control has to be read again.
    UpdateControls(i);
  }
  // Key deletion is an undo unit of its own, so the drag's unit must be closed by now. The
  // animation test keeps plain values away from the assertions in ChannelScene.
  if ((wParam & SPN_DELETEKEYS) && IsAnimated(i)) {
    iface->BeginUndo(QM_BEGIN_TAG);
    DeleteChannelKeys(*r, p);
    Commit(i);
  }
  SendMessage(parent, WMU_AREA_ROW, static_cast<WPARAM>(i), self);
  return 1;
}

LRESULT GUIArea::OnEditText(WPARAM wParam, LPARAM) {
  int i = 0;
  AreaRow* r = RowOfCommand(wParam, &i);
  if (!r) return 0;
  if (!r->control) return 1;
  int p[4];
  Resolve(*r, p);
  // The buffer takes 4095 bytes and the terminator; GetWindowText cuts longer text.
  char text[4096] = {};
  GetWindowText(r->control, text, sizeof text);
  const LPARAM self = reinterpret_cast<LPARAM>(placeholder);
  iface->BeginUndo(QM_BEGIN_TAG);
  iface->SetString(text, p[0], p[1], p[2], p[3]);
  SendMessage(parent, WMU_AREA_VALUE, 0, self);
  iface->AcceptUndo(r->labelText);
  SendMessage(parent, WMU_AREA_ROW, static_cast<WPARAM>(i), self);
  SendMessage(parent, WMU_AREA_ROW, static_cast<WPARAM>(i), self);
  return 1;
}
