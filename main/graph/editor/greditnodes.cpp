// The node list's column handlers, the tool-box and time-bar toggles, and
// tracker selection by clicking and dragging over node names or track
// rows. Display flags (draw, include, channel colours) are scratch values
// outside the undo history; everything else runs in an undo hold.
#include <algorithm>
#include <cstdlib>

#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/editor/gredittools.h"
#include "graph/editor/gredittools_pvt.h"
#include "platform/commdlg.h"
#include "platform/cursor.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/dialogs/namedlg.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/viewrefresh.h"

namespace {

constexpr UINT kTipText = 3851;
constexpr int kThreshold = 4;

int Tip(const ToolMsg& m, const char* key) { return m.e->HandlerTip(m.keys, key); }

void Refresh(Gredit* e) { UpdateAllViews(e->db, 0); }

// A null node or one without a tracker yields -1 and so false; a tracker owned by another object
// also fails.
bool TrackerOfActiveObject(QilI* db, ChannelNode* node) {
  const int t = node ? node->TrackerID() : -1;
  return t >= 0 && db->GetInt(A_TRACKER, t, TrkF::Owner) == db->activeObject.row;
}

// A held toggle of one node state.
template <typename Get, typename Set>
int HeldToggle(const ToolMsg& m, const char* label, Get get, Set set) {
  if (m.msg != WM_LBUTTONDOWN) return 0;
  QilI* db = m.e->db;
  // The write sits between Begin and Accept, so one press is one undo step under its label.
  db->Begin(QM_BEGIN_TAG);
  set(!get());
  db->Accept(label);
  Refresh(m.e);
  return 0;
}

void RedrawEditor(Gredit* e) {
  // Laid out first, because the flags just changed move the rectangles that the redraw paints
  // from.
  e->Layout(e->hwnd);
  RedrawWindow(e->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

COLORREF* CustomColours() {
  // Static, so the sixteen custom colours the user mixes in the chooser last until the program
  // ends and are shared by all editors.
  static COLORREF custom[16] = {};
  return custom;
}

// The colour chooser over the editor; false when cancelled.
bool ChooseNodeColour(Gredit* e, int* colour) {
  CHOOSECOLOR cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = e->hwnd;
  cc.rgbResult = static_cast<COLORREF>(*colour);
  cc.lpCustColors = CustomColours();
  cc.Flags = 0x103;  // initial colour, full chooser, any colour
  if (!ChooseColor(&cc)) return false;
  *colour = static_cast<int>(cc.rgbResult);
  return true;
}

// Select by colour: Shift adds, Control on an unselected node replaces,
// on a selected one the same-coloured siblings go.
void SelectByColour(Gredit* e, ChannelNode* node, bool shift) {
  QilI* db = e->db;
  const int t = node->TrackerID(), mesh = node->MeshID();
  if (t < 0 && mesh < 0) return;
  if (t >= 0 && mesh < 0 && !TrackerOfActiveObject(db, node)) return;
  // Read before DeselectAll, which would clear it; the loop below gives every sibling of that
  // colour, the pressed node included, the opposite of this state.
  const bool was = node->IsSelected();
  db->Begin(QM_BEGIN_TAG);
  if (!shift && !was) db->DeselectAll();
  const int colour = node->GetColor();
  ChannelNode* parent = node->parent;
  if (parent) {
    for (int i = 0; i < parent->NChild(); ++i) {
      ChannelNode* c = parent->Child(i);
      if (c && c->GetColor() == colour) c->SetSelected(!was, true);
    }
  }
  db->Accept("Select by color");
  db->RefreshSelection();
  Refresh(e);
}

void ColourDoubleClick(const ToolMsg& m, ChannelNode* node, int value) {
  Gredit* e = m.e;
  const int row = node->number;
  const bool shift = m.Shift();
  const int pref = value >= 0 ? node->GetChannelColorIndex(value) : -1;
  // Three sources for the starting colour: the node's own for the header, the preference for a
  // channel with Shift, else the channel's present colour.
  int colour = value < 0 ? node->GetColor() : shift ? PrefColor(pref) : node->ChannelColor(value);
  if (!ChooseNodeColour(e, &colour)) return;
  // With Shift the new colour goes to the preferences through their own store; the node itself is
  // not written.
  if (value >= 0 && shift) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetColor(colour, PREF_COLOR, pref);
    TheWFPStore->Accept("Set color");
    Refresh(e);
    return;
  }
  // The chooser ran a loop of its own: find the node again by its row.
  ChannelRoot* root = e->GetRoot();
  ChannelNode* again = e->FindId(root, row);
  if (again && value < 0) {
    e->db->Begin(QM_BEGIN_TAG);
    again->SetColor(colour);
    e->db->Accept("Set Color");
  } else if (again) {
    again->SetChannelColor(value, colour);
  }
  delete root;
  Refresh(e);
}

// The row under a client point: a list row, or a track row in tracks mode.
ChannelNode* RowUnder(Gredit* e, ChannelNode* root, int y, bool tracks, int* value) {
  *value = -1;
  // canvas.top counts from the bottom, so it is flipped before it is taken from y. With clientH
  // 600 and canvas.top 560, the canvas starts at client y 39 and y = 100 becomes 61.
  if (tracks) return e->HitPlainTrack(root, root->endRow, 0, y - (e->clientH - 1 - e->canvas.top), value);
  e->cursorX = e->list.left + e->xOffset;
  e->cursorY = e->yOffset;
  return e->HitNodeInt(root, y, value);
}

// The click's own rule: Control toggles, else selects; Shift or Control
// extend.
void ClickSelect(const ToolMsg& m, ChannelNode* node, bool was) {
  node->SetSelected(m.Control() ? !was : true, m.Shift() || m.Control());
}

// The press of a name or a track row.
void StartRowSelect(const ToolMsg& m, ChannelNode* node, bool tracks) {
  Gredit* e = m.e;
  QilI* db = e->db;
  OpenToolHold(e);
  // The anchor is the row's index among its siblings. -1 marks a press on anything but a tracker
  // of the active object; RowDragMove then clicks rows one by one instead of selecting a range.
  e->rowAnchor = TrackerOfActiveObject(db, node) ? node->indexInParent : -1;
  // Kept from before ClickSelect changes it; RowDragRelease needs to know whether a Shift click
  // met a selected row.
  e->rowWasSelected = node->IsSelected();
  ClickSelect(m, node, e->rowWasSelected);
  e->dragMoved = false;
  e->dragStartPoint = POINT{m.x, m.y};
  // The row number outlives the node, which goes when the caller's tree is deleted.
  e->dragNode = node->number;
  if (e->onlySelected) {
    // The list would reorder under a drag.
    AcceptToolHold(e, "Select tracker");
  } else {
    CaptureToolDrag(e, tracks ? 214 : 1, m.x, m.y, false);
  }
  db->RefreshSelection();
  Refresh(e);
}

void RowDragMove(const ToolMsg& m, bool tracks) {
  Gredit* e = m.e;
  if (!e->dragMoved && !PastThreshold(e, m.x, m.y)) return;
  e->dragMoved = true;
  ChannelRoot* root = e->GetRoot();
  int value = -1;
  ChannelNode* node = RowUnder(e, root, m.y, tracks, &value);
  // In the list a hit on a channel line, with value 0 or more, selects nothing.
  if (node && (tracks || value < 0)) {
    ReopenToolHold(e);
    QilI* db = e->db;
    if (e->rowAnchor < 0) {
      ClickSelect(m, node, node->IsSelected());
    } else if (TrackerOfActiveObject(db, node)) {
      // Shift covers the siblings from the pressed row to this one; adding Control clears them
      // instead.
      if (m.Shift())
        SelectSiblingRange(node->parent, e->rowAnchor, node->indexInParent, !m.Control());
      else if (m.Control())
        node->SetSelected(!node->IsSelected(), true);
      else
        node->SetSelected(true, false);
    }
    db->RefreshSelection();
    Refresh(e);
  }
  delete root;
}

void RowDragRelease(const ToolMsg& m, bool tracks) {
  Gredit* e = m.e;
  QilI* db = e->db;
  if (!e->dragMoved) {
    ChannelRoot* root = e->GetRoot();
    int value = -1;
    ChannelNode* node = RowUnder(e, root, m.y, tracks, &value);
    if (node && TrackerOfActiveObject(db, node)) {
      // A Shift click on an already selected tracker closes the gap to the nearest selected
      // sibling; other clicks on a tracker flash it.
      if (m.Shift() && e->rowWasSelected) {
        ReopenToolHold(e);
        SelectSiblingRange(node->parent, -1, node->indexInParent, true);
      } else {
        const int t = node->TrackerID();
        FlashTrackers(db, &t, 1);
      }
    }
    delete root;
  }
  AcceptToolHold(e, "Select");
  EndToolDrag(e);
  db->RefreshSelection();
  Refresh(e);
}

}  // namespace

void SelectSiblingRange(ChannelNode* parent, int anchor, int index, bool state) {
  const int n = parent ? parent->NChild() : 0;
  if (n == 0 || index < 0 || index >= n) return;
  auto selected = [&](int i) {
    ChannelNode* c = parent->Child(i);
    return c && c->IsSelected();
  };
  int low = anchor, high = index;
  // Without an anchor, the range reaches from index towards the nearest selected sibling. With 2
  // and 9 selected, index 6 is 4 from one and 3 from the other, so 6 to 8 are set. At equal
  // distance the lower neighbour wins.
  if (anchor < 0) {
    constexpr int kNone = 1000000000;
    int b = kNone, f = kNone;
    for (int i = index - 1; i >= 0 && b == kNone; --i)
      if (selected(i)) b = i;
    for (int i = index + 1; i < n && f == kNone; ++i)
      if (selected(i)) f = i;
    if (b == kNone && f == kNone) {
      // With no other sibling selected the range runs from the first one.
      low = 0;
    } else if (f != kNone && (b == kNone || f - index < index - b)) {
      // The neighbour is selected already, so the range stops one short of it.
      low = f - 1;
    } else {
      low = b + 1;
    }
  }
  // An anchor or neighbour above index gives the ends in reverse order.
  if (low > high) std::swap(low, high);
  for (int i = std::max(0, low); i <= std::min(n - 1, high); ++i)
    if (ChannelNode* c = parent->Child(i)) c->SetSelected(state, true);
}

int VisibleHandler(const ToolMsg& m, ChannelNode* node) {
  if (m.msg == kTipText) return Tip(m, "VisibleHandler");
  return HeldToggle(m, "Change Visibility", [&] { return node->IsVisible(); }, [&](bool on) { node->SetVisible(on); });
}

int LockHandler(const ToolMsg& m, ChannelNode* node) {
  if (m.msg == kTipText) return Tip(m, "LockHandler");
  return HeldToggle(m, "Change Lock", [&] { return node->IsLocked(); }, [&](bool on) { node->SetLocked(on); });
}

int EnableHandler(const ToolMsg& m, ChannelNode* node) {
  if (m.msg == kTipText) return Tip(m, "EnableHandler");
  // Both the test and the write use the current frame, since enabling varies with the frame.
  const int f = m.e->db->currentFrame;
  return HeldToggle(m, "Change Enable", [&] { return node->IsEnabled(f); }, [&](bool on) { node->SetEnable(f, on); });
}

int MasterDrawHandler(const ToolMsg& m, ChannelNode* node) {
  if (m.msg == kTipText) return Tip(m, "MasterDrawHandler");
  if (m.msg != WM_LBUTTONDOWN) return 0;
  // A mixed node is switched off.
  node->SetDrawn(m.e->view, node->IsDrawn(m.e->view) == 0);
  Refresh(m.e);
  return 0;
}

int MasterIncludeHandler(const ToolMsg& m, ChannelNode* node) {
  if (m.msg == kTipText) return Tip(m, "MasterIncludeHandler");
  if (m.msg != WM_LBUTTONDOWN) return 0;
  // Any included channel counts as on, so a press on a partly included node clears it all; only
  // when none is included are all included.
  node->SetAllIncluded(m.e->view, node->AnyIncluded(m.e->view) == 0);
  Refresh(m.e);
  return 0;
}

int ColorHandler(const ToolMsg& m, ChannelNode*, ChannelNode* node, int value) {
  if (m.msg == kTipText) return Tip(m, value < 0 ? "ColorHandlerPrime" : "ColorHandlerChannel");
  const bool header = value < 0, modified = m.Shift() || m.Control();
  if (m.msg == WM_LBUTTONDOWN && header && modified) {
    SelectByColour(m.e, node, m.Shift());
  } else if (m.msg == WM_LBUTTONDBLCLK && !(header && modified)) {
    // A double-click with a modifier on the header is left out: its first press has already
    // selected by colour.
    ColourDoubleClick(m, node, value);
  } else if (m.msg == WM_RBUTTONDOWN && !header) {
    // A right press puts the channel back to its preference colour.
    node->SetChannelColor(value, PrefColor(node->GetChannelColorIndex(value)));
    Refresh(m.e);
  }
  return 0;
}

int NameHandler(const ToolMsg& m, ChannelNode* node, int value) {
  Gredit* e = m.e;
  if (m.msg == WM_LBUTTONDOWN) {
    // Windows sends a plain press before a double-click, so the row is selected before the name
    // dialog opens.
    StartRowSelect(m, node, false);
  } else if (m.msg == WM_LBUTTONDBLCLK && value < 0 && node->SetName(nullptr) >= 0) {
    // The dialog runs its own message loop and the tree may have changed afterwards, so only the
    // row number is kept, and a row no longer found is left alone.
    const int row = node->number;
    Str name;
    node->GetName(&name);
    if (!RunNameDialog(e->hwnd, "Set Name", &name)) return 0;
    ChannelRoot* root = e->GetRoot();
    e->db->Begin(QM_BEGIN_TAG);
    if (ChannelNode* again = e->FindId(root, row)) again->SetName(name.Text());
    e->db->Accept("Set node name");
    delete root;
    Refresh(e);
  } else if (m.msg == WM_RBUTTONDOWN) {
    e->PopupMenu(e->hwnd, 0, m.point);
  }
  return 0;
}

int TimeWidgetHandler(const ToolMsg& m) {
  if (m.msg == kTipText) return Tip(m, "TimeWidgetHandler");
  if (m.msg != WM_LBUTTONDOWN) return 0;
  m.e->showTimeSlider = !m.e->showTimeSlider;
  RedrawEditor(m.e);
  return 0;
}

int ToolboxHandler(const ToolMsg& m) {
  Gredit* e = m.e;
  if (m.msg == kTipText) return Tip(m, "ToolboxHandler");
  if (m.msg == WM_SETCURSOR) {
    if (e->toolboxMode != 0) return 0;
    HCURSOR c = FindAppCursor(32645);
    SetCursor(c ? c : AppArrowCursor());
    return 1;
  }
  // From 0 or 1 a left press gives 2, and from 2 it gives 1; a right press goes to 0, or from 0 to
  // 1.
  if (m.msg == WM_LBUTTONDOWN)
    e->toolboxMode = e->toolboxMode == 2 ? 1 : 2;
  else if (m.msg == WM_RBUTTONDOWN)
    e->toolboxMode = e->toolboxMode == 0 ? 1 : 0;
  else
    return 0;
  RedrawEditor(e);
  return 0;
}

int TrackRowTool(const ToolMsg& m) {
  Gredit* e = m.e;
  if (m.msg != WM_LBUTTONDOWN) return 0;
  ChannelRoot* root = e->GetRoot();
  int value = -1;
  if (ChannelNode* node = RowUnder(e, root, m.y, true, &value)) StartRowSelect(m, node, true);
  delete root;
  return 0;
}

int RowSelectDrag(const ToolMsg& m, bool tracks) {
  return ToolDrag(
      m, [&] { RowDragMove(m, tracks); }, [&] { RowDragRelease(m, tracks); },
      [&] {
        CancelToolHold(m.e);
        // A right press arrives while the drag still holds the capture, so it has to be ended
        // here.
        if (m.msg == WM_RBUTTONDOWN) EndToolDrag(m.e);
        m.e->db->RefreshSelection();
        Refresh(m.e);
      });
}
