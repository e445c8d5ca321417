// The preprocessor's controls dialog: the tab strip, the image view, OK and
// Cancel, Undo and Redo with their tips, the frame spinner and its buttons,
// the prep-set drop-down and the view options, with the settings kept from
// one opening to the next and the controls that follow a resize.
#include <cstdlib>
#include <cstring>

#include "core/dlganchor.h"
#include "core/base/errorlog.h"
#include "core/dialogs/tabber.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/window.h"
#include "image/fetchspec.h"
#include "prep/window/prepui.h"
#include "prep/window/prepuitabkit.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/prepsets.h"
#include "scene/qili.h"
#include "ui/panels/butt.h"
#include "ui/panels/iconsheet.h"
#include "ui/panels/playbar.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr int kKey = 1399, kEnable = 1425, kDisplayType = 1562, kUpdateMode = 1565, kShow = 1567;
constexpr int kAdd = 1892, kDelete = 1893, kChecklinesLabel = 1894, kMarginLabel = 1566;
constexpr int kManager = 2385, kFirst = 1055, kLast = 1064;
// kFirst and kLast are also used by HideCrowded as the left and right ends of the row of frame
// buttons, so moving either button in the layout changes what gets hidden. SetUpButtons sets
// repeats on the six listed here.
constexpr int kFrameButtons[] = {1064, 1075, 1063, 1060, 1071, 1055};

// The sticky values of the process: the key mode, the first tab and the
// check-line creation mode.
int gStickyKeyMode = 0;
// An index into kTabLabels, so 2 opens on Color. InitControls falls back to the same 2 when the
// stored index is out of range.
int gStickyTab = 2;

// The position in this list is the tab index that ShowTab and the saved sticky_prep_panel value
// use, so reordering the labels changes which tab an old saved value opens. A list shorter than
// kPrepTabCount would still compile and leave null labels at the end.
constexpr const char* kTabLabels[kPrepTabCount] = {"Rez",     "Filtering", "Color",  "Cropping", "Stabilize",
                                                   "Lens",    "Adv.Lens",  "Adjust", "Output",   "ROI"};

// Shared by CaptureAnchors at opening and ApplyAnchors at each resize. The tab panel has no row
// here, because OnSize places it from the strip and the view once the anchors have been applied.
DlgAnchor gAnchors[] = {
    {1, 0x0A, 1, 0, 0, 0, 0, 0, 0},    {2, 0x0A, 1, 0, 0, 0, 0, 0, 0},    {1406, 0x0A, 1, 0, 0, 0, 0, 0, 0},
    {1407, 0x0A, 1, 0, 0, 0, 0, 0, 0}, {1356, 0x03, 1, 0, 0, 0, 0, 0, 0}, {1425, 0x0F, 1, 0, 0, 0, 0, 0, 0},
    {1399, 0x0F, 1, 0, 0, 0, 0, 0, 0}, {1064, 0xA5, 1, 0, 0, 0, 0, 0, 0}, {1075, 0xA5, 1, 0, 0, 0, 0, 0, 0},
    {1063, 0xA5, 1, 0, 0, 0, 0, 0, 0}, {1394, 0xA5, 1, 0, 0, 0, 0, 0, 0}, {1060, 0xA5, 1, 0, 0, 0, 0, 0, 0},
    {1071, 0xA5, 1, 0, 0, 0, 0, 0, 0}, {1055, 0xA5, 1, 0, 0, 0, 0, 0, 0}, {2385, 0x05, 1, 0, 0, 0, 0, 0, 0},
    {1400, 0x05, 1, 0, 0, 0, 0, 0, 0}, {1515, 0x02, 1, 0, 0, 0, 0, 0, 0}, {1562, 0x0F, 1, 0, 0, 0, 0, 0, 0},
    {1564, 0x0F, 1, 0, 0, 0, 0, 0, 0}, {1566, 0x0F, 1, 0, 0, 0, 0, 0, 0}, {1565, 0x0F, 1, 0, 0, 0, 0, 0, 0},
    {1567, 0x0F, 1, 0, 0, 0, 0, 0, 0}, {1892, 0x0A, 1, 0, 0, 0, 0, 0, 0}, {1893, 0x0A, 1, 0, 0, 0, 0, 0, 0},
    {1894, 0x0A, 1, 0, 0, 0, 0, 0, 0},
};
constexpr int kAnchorCount = sizeof gAnchors / sizeof gAnchors[0];
// Adding or removing an anchor row means changing this number too, which catches a row lost by
// accident.
static_assert(kAnchorCount == 25);

// Rows with LPSTR_TEXTCALLBACK have no fixed text: the tip asks for it when needed, and the
// request reaches AnswerTip through WM_NOTIFY. The row with id 0 and a null text closes the table.
const ToolTipRow kTips[] = {
    {1399, "Make keys (on current frame). If off, at frame zero."},
    {kPrepFrameSpinner, "Current frame"},
    {1060, "Back 1 frame"},
    {1063, "Forward 1 frame"},
    {1075, "Forward to next key"},
    {1064, "Forward to the end"},
    {1055, "Rewind to the beginning"},
    {1071, "Back to the next key"},
    {1425, "Temporarily enable or disable levels, color, blur, downsampling, channels, and ROI changes"},
    {1562, "View Padded or Final stabilized image plane"},
    {1565, "Update image preprocessor and/or main window when dragging the frame#"},
    {1567, "Show/Hide Trackers in Image Preprocessor"},
    {1892, "Turn on and drag in view to create checklines"},
    {1893, "Delete selected checkline"},
    {2385, "Open a PrepSet manager. A floating PrepSet manager can be opened directly from the Shot menu."},
    {1400,
     "Load an existing image preprocessor prepset, create a new prepset from the current settings, etc. These "
     "prepset are internal to this qmf file (only). See also 'File/Export/Lens/Image Preprocessor Preset as "
     "Script'."},
    {1564,
     "Show extra space around the outside of the image in the view, so you can see things that have moved off "
     "the image."},
    {1406, LPSTR_TEXTCALLBACK},
    {1407, LPSTR_TEXTCALLBACK},
    {0, nullptr},
};
ToolTipTable gPrepTips("prepui_ttips", kTips);

// Null until InitControls has stored the pointer, which PrepControlsProc relies on to ignore
// messages that come earlier.
PrepUI* UIOf(HWND dlg) { return reinterpret_cast<PrepUI*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

Butt* ButtonOf(HWND dlg, int id) { return ButtOf(GetDlgItem(dlg, id)); }

// Reduces any nonzero setting to 1, and does nothing when the dialog lacks the control.
void SetToggle(HWND dlg, int id, int on) {
  if (Butt* b = ButtonOf(dlg, id)) {
    b->toggles = 1;
    b->checked = on ? 1 : 0;
  }
}

// Old choices are cleared first, so a repeated call does not pile them up. The choice counts from
// 0 in the order of texts: an updateMode of 2 shows Both.
void SetChoices(HWND dlg, int id, const char* const* texts, int count, int choice) {
  Butt* b = ButtonOf(dlg, id);
  if (!b) return;
  Butt::ClearChoices(b);
  for (int i = 0; i < count; ++i) Butt::AddTextChoice(b, texts[i]);
  b->choice = choice;
}

// The limits go in before the value is set. The default is clamped to them while the value is
// passed on as it came: with a range of 0 to 99 and a value of 120, defaultValue becomes 99.
void SetUpSpinner(HWND dlg, int id, int kind, double low, double high, double step, double value) {
  Spinner* s = SpinnerOf(GetDlgItem(dlg, id));
  if (!s) return;
  s->kind = kind;
  s->minimum = s->softMinimum = low;
  s->maximum = s->softMaximum = high;
  s->step = step;
  s->defaultValue = std::min(std::max(value, low), high);
  SpinnerSetValue(s, value);
}

// The process-wide sticky values serve as their own fallbacks, so a missing entry leaves them as
// they were. The key mode is read twice: the sticky value fills ui->keyMode first and then acts as
// the fallback for makekeys, so a stored makekeys wins. The names must match those in
// SaveSettings.
void ReadSettings(PrepUI* ui, const VuState& state) {
  state.GetInt("pui_sticky_makekeys", &gStickyKeyMode, gStickyKeyMode);
  ui->keyMode = gStickyKeyMode;
  state.GetInt("sticky_prep_panel", &gStickyTab, gStickyTab);
  state.GetInt("create_ckl_mode", &CreateChecklineMode, CreateChecklineMode);
  state.GetInt("dtype", &ui->displayType, 1);
  state.GetInt("uptype", &ui->updateMode, 2);
  state.GetDouble("xmargin", &ui->margin, 0);
  state.GetInt("show_trackers", &ui->showTrackers, 1);
  state.GetInt("makekeys", &ui->keyMode, ui->keyMode);
  state.GetInt("ana6_page", &ui->lensPage, 0);
}

// Needs ReadSettings to have run, since the toggles and choices are taken from the fields it
// fills.
void SetUpButtons(PrepUI* ui, HWND dlg) {
  GivePanelIcon(dlg, kPrepUndo, kIconUndo);
  GivePanelIcon(dlg, kPrepRedo, kIconRedo);
  GivePanelIcon(dlg, kKey, kIconKeyNow);
  SetToggle(dlg, kKey, ui->keyMode);
  GiveTransportIcons(dlg);
  for (int id : kFrameButtons)
    if (Butt* b = ButtonOf(dlg, id)) b->repeats = 1;
  // Enable shows the adjustments on; its second choice leaves them out.
  GivePanelIcon(dlg, kEnable, kIconOn);
  // Unlike the other view options, this button is not among the saved settings and starts at its
  // first choice on each opening.
  if (Butt* b = ButtonOf(dlg, kEnable)) {
    Butt::AddIconChoice(b, kIconOn);
    Butt::AddIconChoice(b, kIconOff);
    b->choice = 0;
  }
  static const char* const kDisplay[] = {"Padded", "Final"};
  static const char* const kUpdate[] = {"Neither", "ImgPrep", "Both"};
  SetChoices(dlg, kDisplayType, kDisplay, 2, ui->displayType);
  SetChoices(dlg, kUpdateMode, kUpdate, 3, ui->updateMode);
  SetToggle(dlg, kShow, ui->showTrackers);
  SetToggle(dlg, kAdd, CreateChecklineMode);
}

BOOL InitControls(HWND dlg, PrepUI* ui) {
  // Stored before the rest of the set-up, because a message sent to the dialog meanwhile, such as
  // WM_SIZE, is dropped by PrepControlsProc while UIOf still gives null.
  SetWindowLongPtr(dlg, GWLP_USERDATA, reinterpret_cast<intptr_t>(ui));
  AdjustDialogOnOpen(dlg, kPrepControlsDialog);
  PrepControlsWindow = dlg;
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kPrepControlsDialog, 0, 0, dlg);
  ReadSettings(ui, state);
  ui->controls = dlg;
  ui->tabStrip = GetDlgItem(dlg, kPrepTabStrip);
  ui->view = GetDlgItem(dlg, kPrepView);
  SetUpButtons(ui, dlg);
  QilI* s = ui->scene;
  // Without a valid shot both ends of the range become 0, and the frame spinner's default is
  // clamped to 0 with them.
  const bool shotOk = ui->shot >= 0 && ui->shot < s->GetCount(A_SHOT);
  const double start = shotOk ? s->GetInt(A_SHOT, ui->shot, ShotF::Start) : 0;
  const double stop = shotOk ? s->GetInt(A_SHOT, ui->shot, ShotF::Stop) : 0;
  SetUpSpinner(dlg, kPrepFrameSpinner, 1, start, stop, 1, s->currentFrame);
  if (Spinner* f = SpinnerOf(GetDlgItem(dlg, kPrepFrameSpinner))) f->decimals = 0;
  SetUpSpinner(dlg, kPrepMarginSpinner, 0, 0, 1, 0.005, ui->margin);
  // SetUpSpinner has just made the restored margin the default. Setting it back to 0 lets a right
  // click return to no margin instead of to the value the window opened with.
  if (Spinner* m = SpinnerOf(GetDlgItem(dlg, kPrepMarginSpinner))) m->defaultValue = 0;
  if (ui->view) SetWindowLongPtr(ui->view, GWLP_USERDATA, reinterpret_cast<intptr_t>(ui));
  // An insert position beyond the last tab appends, so 99 keeps the tabs in the order of
  // kTabLabels as long as there are fewer than that.
  for (const char* label : kTabLabels) {
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(label);
    SendMessage(ui->tabStrip, TCM_INSERTITEM, 99, reinterpret_cast<LPARAM>(&item));
  }
  // The stored index may be outside the tab range: -1, for example, opens tab 2 instead.
  const int first = gStickyTab >= 0 && gStickyTab < kPrepTabCount ? gStickyTab : 2;
  SendMessage(ui->tabStrip, TCM_SETCURSEL, first, 0);
  // TCM_SETCURSEL sends no TCN_SELCHANGE, so the first panel has to be shown by hand; OnTabChange
  // will not run for it.
  ui->ShowTab(first);
  CaptureAnchors(gAnchors, kAnchorCount, dlg);
  ui->RefreshPrepSetList();
  ui->tooltips = CreateDialogToolTips(s, kTips, dlg, 0);
  state.End();
  PrepWindowOpen.store(1);
  UIEventNotes::Post(kPrepControlsDialog, dlg, 4);
  return TRUE;
}


// Hides the controls a resize would crowd together, and shows them again
// when there is room.
void HideCrowded(HWND dlg) {
  // A hidden window keeps its rectangle, so the same tests can bring a control back when the
  // dialog grows. The limits are read once, as hiding a control moves none of them.
  const RECT manager = DlgItemRect(dlg, kManager), del = DlgItemRect(dlg, kDelete), first = DlgItemRect(dlg, kFirst),
             last = DlgItemRect(dlg, kLast);
  // With the manager button's top at 300 the limit is 296: a control whose bottom is at 295 stays,
  // one at 296 is hidden.
  for (int id : {kChecklinesLabel, kAdd, kDelete}) ShowItemIf(dlg, id, DlgItemRect(dlg, id).bottom < manager.top - 4);
  for (int id : {kShow, kPrepMarginSpinner, kMarginLabel, kUpdateMode, kDisplayType})
    ShowItemIf(dlg, id, DlgItemRect(dlg, id).top > del.bottom + 4);
  for (int id : {kManager, kPrepSetList}) ShowItemIf(dlg, id, DlgItemRect(dlg, id).right < first.left - 4);
  for (int id : {kKey, kEnable}) ShowItemIf(dlg, id, DlgItemRect(dlg, id).left > last.right - 4);
}

// The anchors go first, because the panel is fitted to the strip and view rectangles they have
// just moved. With the strip's left at 10 and the view's left at 210, the panel is 200 wide and
// takes the view's full height. The null insert-after handle is HWND_TOP, so the panel also comes
// to the top of the Z order. A resize that arrives before the panel exists skips this step.
void OnSize(PrepUI* ui, HWND dlg) {
  ApplyAnchors(gAnchors, kAnchorCount, dlg);
  if (ui->tabPanel && ui->view && ui->tabStrip) {
    const RECT strip = DlgItemRect(dlg, kPrepTabStrip), view = DlgItemRect(dlg, kPrepView);
    SetWindowPos(ui->tabPanel, nullptr, strip.left, view.top, view.left - strip.left, view.bottom - view.top,
                 SWP_SHOWWINDOW);
  }
  HideCrowded(dlg);
}

char* Dup(const Str& s) { return strdup(s.Text()); }

// Answers a tip that has no fixed text. Undo steps up to openedSteps are not offered: with
// openedSteps at 12 and 12 undoable steps the general undo tip is shown, and with 13 the newest
// step is named. The count is tested first, so DescribeUndo is not called when there is nothing to
// offer. Redo has no such floor.
void AnswerTip(PrepUI* ui, NMTTDISPINFO* req) {
  const int id = GetDlgCtrlID(req->hdr.hwndFrom);
  Str text, extra;
  if (id == kPrepUndo || id == kPrepRedo) {
    const bool undo = id == kPrepUndo;
    Str label;
    const bool some = undo ? ui->scene->undoable.Count() > ui->openedSteps && ui->scene->DescribeUndo(&label, 0)
                           : ui->scene->DescribeRedo(&label, 0);
    if (some) {
      text.Printf("%s %s", undo ? "Undo" : "Redo", label.Text());
      extra = text;
    } else {
      GetToolTipText(undo ? &TheUndoButtonTip : &TheRedoButtonTip, &text, &extra);
    }
  } else {
    text = "tooltip???";
  }
  // The local strings are destroyed on return while the requester still reads the pointers, so it
  // gets heap copies. The extra text travels in lParam.
  req->lpszText = Dup(text);
  req->lParam = reinterpret_cast<LPARAM>(Dup(extra));
}

void OnTabChange(PrepUI* ui) {
  // Dropping the focus sends WM_KILLFOCUS to the control that has it before ShowTab changes the
  // panel.
  SetFocus(nullptr);
  ui->ShowTab(static_cast<int>(SendMessage(ui->tabStrip, TCM_GETCURSEL, 0, 0)));
  ui->RefreshPrepSetList();
  ui->RefreshViews(0);
}

// A right click on a keyed spinner of this dialog: its default (a key
// frame of 0 leaves nothing else to delete).
void OnDeleteKeys(PrepUI* ui, HWND dlg, int id) {
  if (ui->KeyFrame(1) != 0) return;  // the frame and margin spinners hold no keys
  Spinner* s = SpinnerOf(GetDlgItem(dlg, id));
  if (!s) return;
  // The value must be in the spinner first, because SpinnerChanged reads it from there. Code 7 is
  // begin, change and end together (1 + 2 + 4), so the reset goes through as one complete edit.
  SpinnerSetValue(s, s->defaultValue);
  ui->SpinnerChanged(dlg, id, 7);
}

// The sticky values are updated before the window state is asked for, so the next opening in this
// process still gets them when SaveWindowState refuses. Integers are written as doubles here and
// read back with GetInt.
void SaveSettings(PrepUI* ui, HWND dlg) {
  gStickyTab = static_cast<int>(SendMessage(ui->tabStrip, TCM_GETCURSEL, 0, 0));
  gStickyKeyMode = ui->keyMode;
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, dlg)) return;
  state.SetDouble("pui_sticky_makekeys", gStickyKeyMode);
  state.SetDouble("sticky_prep_panel", gStickyTab);
  state.SetDouble("create_ckl_mode", CreateChecklineMode);
  state.SetDouble("dtype", ui->displayType);
  state.SetDouble("uptype", ui->updateMode);
  state.SetDouble("xmargin", ui->margin);
  state.SetDouble("show_trackers", ui->showTrackers);
  state.SetDouble("makekeys", ui->keyMode);
  state.SetDouble("ana6_page", ui->lensPage);
}

void OnDestroy(PrepUI* ui, HWND dlg) {
  DebugLog("Closing PrepUI\n");
  VuCache::CloseWindowState(&TheVuCache, dlg);
  UIEventNotes::Post(kPrepControlsDialog, dlg, 5);
  if (ui->tooltips) DestroyWindow(ui->tooltips);
  ui->tooltips = nullptr;
  // Cleared only while it still names this dialog, so that closing an old one does not drop the
  // handle of a newer one.
  if (PrepControlsWindow == dlg) PrepControlsWindow = nullptr;
  PrepWindowOpen.store(0);
}

}  // namespace

// Process-wide, not per window: ReadSettings uses the current value as fallback for the stored
// one, and SetUpButtons shows it on the Add button.
int CreateChecklineMode = 0;

INT_PTR PrepControlsProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return InitControls(dlg, reinterpret_cast<PrepUI*>(lParam));
  PrepUI* ui = UIOf(dlg);
  // Windows sends some messages, WM_SETFONT among them, before WM_INITDIALOG, when no PrepUI is
  // attached yet.
  if (!ui) return 0;
  INT_PTR answer = 0;
  if (msg != WM_PAINT && HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_SIZE:
      OnSize(ui, dlg);
      return 0;
    case WM_PAINT: {
      // BeginPaint validates the update region; without the pair Windows would go on asking for a
      // repaint.
      PAINTSTRUCT ps;
      BeginPaint(dlg, &ps);
      EndPaint(dlg, &ps);
      return 0;
    }
    case WM_CLOSE:
      // Closing by the title bar takes the same path as OK. Posting it lets WM_CLOSE return before
      // HandleCommand acts on it.
      PostMessage(dlg, WM_COMMAND, IDOK, 0);
      return 0;
    case WM_NOTIFY: {
      const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (!hdr) return 0;
      if (hdr->code == kTipGetDispInfo)
        AnswerTip(ui, reinterpret_cast<NMTTDISPINFO*>(lParam));
      else if (static_cast<int>(hdr->code) == TCN_SELCHANGE)
        OnTabChange(ui);
      return 0;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // The notes with 1 and 2 bracket the command, so the second must follow HandleCommand.
      UIEventNotes::Post(id, dlg, 1);
      ui->HandleCommand(dlg, id, HIWORD(wParam));
      UIEventNotes::Post(id, dlg, 2);
      return 0;
    }
    case WMU_SPINNERNOTIFY: {
      // The control id is in the low word and the code in the high word. Code 16 lies outside the
      // begin, change, end and cancel bits that SpinnerChanged understands, so it is taken out
      // here.
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (code == 16)
        OnDeleteKeys(ui, dlg, id);
      else
        ui->SpinnerChanged(dlg, id, code);
      return 0;
    }
    case WMU_SAVEVIEWSTATE:
      // The settings are stored on this message alone; WM_DESTROY does not write them.
      SaveSettings(ui, dlg);
      return 0;
    case WMU_PANELREFRESH:
      ui->RefreshPrepSetList();
      ui->RedrawView();
      return 0;
    case WM_DESTROY:
      OnDestroy(ui, dlg);
      return 0;
  }
  return 0;
}

// Rebuilds the list from the scene, then passes the refresh on to the tab panel and the
// zazidePane, even when the dialog has no list control.
void PrepUI::RefreshPrepSetList() {
  if (!controls) return;
  HWND list = GetDlgItem(controls, kPrepSetList);
  if (list) {
    SendMessage(list, CB_RESETCONTENT, 0, 0);
    for (const char* item : {"Delete", "Rename/Alter", "Reset", "New Prepset", "No prepset"})
      SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // The five fixed items take indices 0 to 4, so 4 is No prepset and the shot's own sets start
    // at 5. k counts only the sets of this shot: if they are in rows 3 and 7 and row 7 is active,
    // k is 1 there and item 6 is selected. If several are active the last wins. This needs a list
    // that does not sort its items.
    int selected = 4, k = 0;
    const int n = scene->GetCount(A_PREPSET);
    for (int row = 0; row < n; ++row) {
      if (scene->GetInt(A_PREPSET, row, PrepSetF::Shot) != shot) continue;
      Str name;
      scene->GetString(&name, A_PREPSET, row, PrepSetF::Name);
      SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Text()));
      if (scene->GetInt(A_PREPSET, row, PrepSetF::Active)) selected = 5 + k;
      ++k;
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so refreshing the list does not set off a prep-set
    // command.
    SendMessage(list, CB_SETCURSEL, selected, 0);
  }
  if (tabPanel) SendMessage(tabPanel, WMU_PANELREFRESH, 0, 0);
  if (zazidePane) SendMessage(zazidePane, WMU_PANELREFRESH, 0, 0);
}
