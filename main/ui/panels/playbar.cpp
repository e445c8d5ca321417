/*
 * Draws the transport icons, gives them to the buttons of the play bar or of a tracking panel, and
 * turns the bar's messages into actions. PlayBarProc sets the bar up once through UpdatePlayBar;
 * after that its commands run through PlayBarCommand to DoAction, except a press on the play
 * button during playback, which is handled here. Stopping works through the scene's play state,
 * which the playback thread watches. The icon strips are function statics, so every window's
 * buttons share the same bitmaps.
 */
#include "ui/panels/playbar.h"

#include <cstdlib>

#include "core/base/str.h"
#include "platform/dialog.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/actions.h"
#include "ui/panels/butt.h"
#include "ui/panels/iconpaint.h"
#include "ui/buttimage.h"
#include "ui/panels/redit.h"
#include "ui/panels/toolbar.h"
#include "ui/panels/toolbar_pvt.h"
#include "ui/panels/translate.h"
#include "ui/typedframe.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kIdmRewind = 40015, kIdmToEnd = 40019;

const ToolTipRow kPlayBarTips[] = {
    {IDC_PB_REWIND, "Rewind"},
    {IDC_PB_BACKTOKEY, "Backwards to Key"},
    {IDC_PB_BACK, "Frame Backwards"},
    {IDC_PB_PLAY, "Play/Stop"},
    {IDC_PB_FORWARD, "Frame Forward"},
    {IDC_PB_TOKEY, "Forwards to Key"},
    {IDC_PB_TOEND, "To End"},
    {IDC_PB_GOBWDS, "Playback direction"},
    {IDC_PB_RESETTBAR, "Reset timebar zoom"},
    {IDC_PB_FILL,
     "Reset camera zooms. Shift: zoom 1:1 horiz. Ctl: center. Ctl-Shift: Fill All cam & 3D views [HOME key]"},
    {0, nullptr},
};
ToolTipTable ThePlayBarTable("playbar", kPlayBarTips);

// ---- the icon strips --------------------------------------------------------

// The shapes light on the dark bar, a dimmer grey for the disabled look.
constexpr uint8_t kIconGrey = 215, kDisabledGrey = 105;

// Transport: 2 rewind, 3 to the end, 4 and 5 a frame back and forward, 6
// and 7 to the key before and after, 8 play forwards, 9 play backwards, 10
// playing (stop).
// A strip in its two looks.
struct Strips {
  ButtBitmap* normal;
  ButtBitmap* disabled;
};

// Both looks are painted from the same cells, so one cell number picks the same shape in either
// strip.
Strips MakeStrips(ButtBitmap* normal, ButtBitmap* disabled, const IconCell* cells, int count) {
  return {PaintIconStrip(normal, cells, count, kIconGrey), PaintIconStrip(disabled, cells, count, kDisabledGrey)};
}

Strips TransportStrips() {
  // Static because Strips carries only pointers, which the buttons are given through GiveIcon and
  // which must stay valid after this call.
  static ButtBitmap normal, disabled;
  // A cell's place in this array is the number GiveIcon is called with, so the empty cells must
  // stay to keep the later numbers right.
  static const IconCell kCells[] = {
      {{}, 0},
      {{}, 0},
      {{{'<', 1, 8}, {'<', 8, 15}}, 2},
      {{{'>', 1, 8}, {'>', 8, 15}}, 2},
      {{{'<', 4, 12}}, 1},
      {{{'>', 4, 12}}, 1},
      {{{'|', 2, 4}, {'<', 5, 13}}, 2},
      {{{'>', 3, 11}, {'|', 12, 14}}, 2},
      {{{'>', 4, 13}}, 1},
      {{{'<', 3, 12}}, 1},
      {{{'|', 4, 12, 4, 12}}, 1},
  };
  return MakeStrips(&normal, &disabled, kCells, static_cast<int>(sizeof kCells / sizeof kCells[0]));
}

// Views: 0 backwards, 1 forwards, 5 reset the time bar's zoom, 6 fill.
Strips ViewStrips() {
  static ButtBitmap normal, disabled;
  static const IconCell kCells[] = {
      {{{'<', 3, 13, 4, 12}}, 1},
      {{{'>', 3, 13, 4, 12}}, 1},
      {{}, 0},
      {{}, 0},
      {{}, 0},
      {{{'<', 1, 8, 4, 12}, {'>', 8, 15, 4, 12}}, 2},
      {{{'|', 2, 14, 3, 13}}, 1},
  };
  return MakeStrips(&normal, &disabled, kCells, static_cast<int>(sizeof kCells / sizeof kCells[0]));
}

// The play bar's buttons drop their captions; a dialog's keep theirs as
// their accessible names.
void GiveIcon(HWND window, int id, const Strips& strips, int cell, bool dropCaption = true) {
  Butt* b = ButtOf(GetDlgItem(window, id));
  // Leaving before the caption is dropped keeps a button readable when its strip could not be
  // painted; a window without this button is simply passed over.
  if (!b || !strips.normal) return;
  ButtImageSet set;
  set.normal = strips.normal;
  set.disabled = strips.disabled;
  set.cellWidth = set.cellHeight = kIconCell;
  Butt::SetImages(b, set, cell);
  if (dropCaption) Butt::SetText(b, "");
}

void GiveTransport(HWND window, bool dropCaption) {
  const Strips transport = TransportStrips();
  GiveIcon(window, IDC_PB_REWIND, transport, 2, dropCaption);
  GiveIcon(window, IDC_PB_TOEND, transport, 3, dropCaption);
  GiveIcon(window, IDC_PB_BACK, transport, 4, dropCaption);
  GiveIcon(window, IDC_PB_FORWARD, transport, 5, dropCaption);
  GiveIcon(window, IDC_PB_BACKTOKEY, transport, 6, dropCaption);
  GiveIcon(window, IDC_PB_TOKEY, transport, 7, dropCaption);
}

// A button showing `first` while up and `second` while down.
void GiveStates(HWND window, int id, const Strips& strips, int first, int second) {
  GiveIcon(window, id, strips, first);
  Butt* b = ButtOf(GetDlgItem(window, id));
  if (!b || !strips.normal) return;
  // Cleared first so that setting up the same window again does not pile up choices. The order of
  // the two calls below matters: the up picture goes in first, then the down picture.
  Butt::ClearChoices(b);
  Butt::AddIconChoice(b, first);
  Butt::AddIconChoice(b, second);
}

// The command whose name a button stands for when its tooltip is made: rewind and to-end map to
// menu commands, while the other buttons are their own command. PlayBarCommand does not use this
// mapping.
int CommandOf(int id) {
  switch (id) {
    case IDC_PB_REWIND: return kIdmRewind;
    case IDC_PB_TOEND: return kIdmToEnd;
    default: return id;
  }
}

void PlayBarCommand(QilI* scene, HWND dlg, int id, int code) {
  if (id == IDC_PB_PLAY && code == kButtPress) {
    // Pressed while playing: stop at once, and the release that follows
    // must not start it again.
    if (scene->playState == 0) return;
    if (Butt* play = ButtOf(GetDlgItem(dlg, IDC_PB_PLAY))) play->swallowRelease = 1;
    // State 2 asks for a stop, and only the playback thread turns it into 0 as it ends.
    // StartPlayback refuses to run until then, so a second thread cannot start beside one that is
    // still finishing.
    scene->playState = 2;
    return;
  }
  DoAction(scene, id, 0);
}

}  // namespace

void GiveTransportIcons(HWND window) {
  if (window) GiveTransport(window, false);
}

void UpdatePlayBar(QilI* scene, HWND window, int flag) {
  if (!scene || !window) return;
  GiveTransport(window, true);
  const Strips transport = TransportStrips();
  // Cell 8, the play triangle, shows while the button is up and cell 10, the stop square, while it
  // is down.
  GiveStates(window, IDC_PB_PLAY, transport, 8, 10);
  // PlayBarCommand depends on this notice to stop playback as the button goes down instead of at
  // its release.
  if (Butt* play = ButtOf(GetDlgItem(window, IDC_PB_PLAY))) play->notifiesPress = 1;
  if (REdit* field = REditOf(GetDlgItem(window, IDC_PB_FRAME))) field->reportsAtEnd = 1;
  // The bar's buttons tip their names; the field has neither tip nor caption.
  SetAccessibleName(GetDlgItem(window, IDC_PB_FRAME), "Frame");
  if (flag == 1) {
    const Strips views = ViewStrips();
    GiveIcon(window, IDC_PB_RESETTBAR, views, 5);
    GiveIcon(window, IDC_PB_FILL, views, 6);
    // Up shows cell 1, forwards; down shows cell 0, backwards.
    GiveStates(window, IDC_PB_GOBWDS, views, 1, 0);
  }
  SetTableTips(window, ThePlayBarTable, CommandOf);
}

INT_PTR PlayBarProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = 0;
  if (BarCommonMessage(dlg, msg, wParam, lParam, IDD_PLAYBAR_TEXTS, &result)) return result;
  // The scene can be null here, so each use below either checks it or passes it to a function that
  // does.
  QilI* scene = BarScene(dlg);
  switch (msg) {
    case WM_INITDIALOG:
      UpdatePlayBar(scene, dlg, 1);
      if (scene) UpdatePlayButtons(scene);
      UIEventNotes::Post(IDD_PLAYBAR_TEXTS, dlg, 4);
      return TRUE;
    case WM_COMMAND:
      BarCommand(dlg, wParam, lParam, PlayBarCommand);
      return TRUE;
    case kREditChanged:
      if (scene && static_cast<int>(wParam) == IDC_PB_FRAME) GoToTypedFrame(scene, dlg, IDC_PB_FRAME);
      return TRUE;
    default: return FALSE;
  }
}
