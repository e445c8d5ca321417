// A graph editor's commands: from its right-click menus, its button strips
// (HIWORD 1 for the right button) and the keys of its key context. Edits
// run inside one undo step under their label; a command the window does
// not know (the key map is user-editable) is logged and ignored.
#include <algorithm>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/editor/greditapprox.h"
#include "graph/keyclip.h"
#include "graph/keylist.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "tracker/trackeredit.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

constexpr UINT kRedrawNow = 0x181;
constexpr UINT kGhostTimer = 26;

// The editor's own tool number of a canvas command, -1 for none; the tools
// of graphs mode are 0 .. 7, those of tracks mode 10 .. 13.
struct CanvasTool {
  int id, canvasMode, yardMode;
};
constexpr CanvasTool kCanvasTools[] = {
    {40253, 0, 10}, {40254, 1, -1}, {40255, 2, 11}, {40256, 3, 12},
    {40257, 4, 13}, {40258, 5, -1}, {40259, 6, -1}, {40290, 7, -1},
};

}  // namespace

void Gredit::Redraw() { RedrawWindow(hwnd, nullptr, nullptr, kRedrawNow); }

void Gredit::RefreshViews() { UpdateAllViews(db, 0); }

ChannelNode* Gredit::NodeUnderMenu(ChannelNode* root, int* value) {
  *value = -1;
  cursorX = xOffset;
  cursorY = yOffset;
  return HitNodeInt(root, popupPoint.y, value);
}

void Gredit::SetSortMode(int mode, bool scene) {
  sortMode = mode;
  if (scene) db->trackerSortMode = mode;
  RefreshViews();
}

void Gredit::SelectAllTrackers() {
  db->Begin(QM_BEGIN_TAG);
  const int obj = db->activeObject.row;
  const int n = obj >= 0 ? db->GetSafeCount(A_OBJ, obj, ObjF::Trackers) : 0;
  for (int i = 0; i < n; ++i) db->SetSelected(db->GetInt(A_OBJ, obj, ObjF::Trackers, i), 1);
  db->Accept("Select All");
  RefreshViews();
}

template <typename Work>
void Gredit::WithTree(Work work) {
  ChannelRoot* root = GetRoot();
  work(root);
  delete root;
}

void Gredit::HeldOnTree(const char* label, void (*work)(GreditCore*, ChannelNode*, int), int arg) {
  db->Begin(QM_BEGIN_TAG);
  WithTree([&](ChannelNode* root) { work(this, root, arg); });
  db->Accept(label);
  RefreshViews();
}

void Gredit::ToggleNumberZone() {
  gutterX += showNumberZone ? -(numZoneWid + 6) : numZoneWid + 6;
  showNumberZone = !showNumberZone;
  RefreshViews();
}

void Gredit::ScrollToEnd() {
  WithTree([&](ChannelNode* root) {
    const int visible = (listScroll.top - listScroll.bottom) / kGreditLineHeight;
    yOffset = -kGreditLineHeight * std::max(0, root->endRow - visible);
  });
  Redraw();
}

void Gredit::StepSquish(int backwards) {
  squish = (squish + (backwards ? 2 : 1)) % 3;
  if (squish) ResetHor(0);
  Redraw();
}

void Gredit::SetMode(int graphs) {
  graff = graphs;
  BuildToolbars();
  Redraw();
}

void Gredit::Exactify() {
  db->Begin(QM_BEGIN_TAG);
  int done = 0;
  WithTree([&](ChannelNode* root) { done = ExactifySelectedTrackers(this, root); });
  if (done) {
    db->Accept("Exactify trackers");
  } else {
    db->Cancel();
    MessageBox(hwnd, "Can only exactify trackers, no action taken.", "Quillmere Exactify", 0);
  }
  RefreshViews();
}

void Gredit::PasteIntoMenuNode() {
  db->Begin(QM_BEGIN_TAG);
  WithTree([&](ChannelNode* root) {
    int value = -1;
    if (ChannelNode* node = NodeUnderMenu(root, &value))
      if (!EditPaste(node, value, 1)) MessageBeep(0);
  });
  db->Accept("Edit/Paste");
  RefreshViews();
}

// The commands on the node under the menu; false when the id is none of them.
bool Gredit::NodeCommand(int id) {
  switch (id) {
    case 40260: case 40261: case 40262: case 40263: case 40271: case 40269: case 40270: break;
    default: return false;
  }
  WithTree([&](ChannelNode* root) {
    int value = -1;
    ChannelNode* node = NodeUnderMenu(root, &value);
    switch (id) {
      case 40260:
        if (node) node->SetDrawn(view, false);
        break;
      case 40261:
        root->ExposeAll(view, false);
        for (ChannelNode* n = node; n; n = n->parent) n->SetExposed(view, true);
        break;
      case 40262:
        root->ExposeAll(view, false);
        yOffset = 0;
        break;
      case 40263: root->ExposeSel(view, true); break;
      case 40271: root->ExposeSel(view, false); break;
      case 40269:
        if (node) node->ExposeAll(view, true);
        break;
      case 40270:
        if (node) node->ExposeAll(view, false);
        break;
    }
  });
  RefreshViews();
  return true;
}

void Gredit::DeleteMenuNode() {
  WithTree([&](ChannelNode* root) {
    int value = -1;
    ChannelNode* node = NodeUnderMenu(root, &value);
    if (!node) return;
    db->Begin(QM_BEGIN_TAG);
    node->DeleteUnderlying();
    db->Accept("Delete node");
  });
  RefreshViews();
}

// A canvas tool, with the right button's own meaning on three of them.
void Gredit::ToolCommand(int id, int right) {
  const CanvasTool* tool = kCanvasTools;
  while (tool->id != id) ++tool;
  if (graff) {
    if (right && (id == 40258 || id == 40290)) {
      SelectAllTrackers();
    } else if (right && id == 40259) {
      ResetChannelZooms();
      ResetHor(0);
    } else {
      canvasMode = tool->canvasMode;
    }
  } else if (tool->yardMode >= 0) {
    yardMode = tool->yardMode;
  }
  Redraw();
}

bool Gredit::Command(WPARAM wParam) {
  const int id = LOWORD(wParam), right = HIWORD(wParam) == 1;
  switch (id) {
    case 40059: SetSortMode(sortMode == 2 ? 0 : 2, true); break;
    case 40143: SetSortMode(sortMode == 3 ? 0 : 3, true); break;
    case 40249: SetSortMode(0, true); break;
    case 40432: SetSortMode(1, true); break;
    case 40287: SetSortMode((sortMode + (right ? 3 : 1)) % 4, false); break;
    case 40060:
      onlySelected = !onlySelected;
      db->ui.onlySelected = onlySelected;
      RefreshViews();
      break;
    case 40250: HeldOnTree("Delete selected keys", DeleteSelectedKeys, 0); break;
    case 40272: HeldOnTree("Delete selected keys", DeleteSelectedKeys, 1); break;
    case 40251: HeldOnTree("Set linear keys", SetSelectedKeysType, 1); break;
    case 40252: HeldOnTree("Set smooth keys", SetSelectedKeysType, 0); break;
    case 40253: case 40254: case 40255: case 40256: case 40257: case 40258: case 40259: case 40290:
      ToolCommand(id, right);
      break;
    case 40264:
      DeleteMenuNode();
      break;
    case 40265:
      timeLock = !timeLock;
      RefreshViews();
      break;
    case 40266: snapGrid = !snapGrid; break;
    case 40267:
      showSelectedNodes = !showSelectedNodes;
      RefreshViews();
      break;
    case 40273:
      ResetHor(right);
      Redraw();
      break;
    case 40274: SetMode(!graff); break;
    case 40285: SetMode(1); break;
    case 40286: SetMode(0); break;
    case 40280: {
      menuGhosts = !menuGhosts;
      if (TheWFPrefs) {
        WFPStoreUnit unit("Menu ghosting setting");
        TheWFPrefs->SetInt(menuGhosts, kPrefMenuGhost);
      }
      break;
    }
    case 40281: StepSquish(right); break;
    case 40324: case 40322:
      squish = id == 40324 ? 1 : 2;
      ResetHor(0);
      Redraw();
      break;
    case 40323:
      squish = 0;
      Redraw();
      break;
    case 40282:
      colorBkg = !colorBkg;
      Redraw();
      break;
    case 40283:
      xOffset = yOffset = 0;
      RefreshViews();
      break;
    case 40284: ScrollToEnd(); break;
    case 40288: ApproximateKeysDialog(this); break;
    case 40289:
      ResetChannelZooms();
      Redraw();
      break;
    case 40291: Exactify(); break;
    case 40331:
      db->Begin(QM_BEGIN_TAG);
      DeleteTrackers(db, nullptr);
      // Saved selections name channels by their place in the tree, which
      // the deletion moves.
      db->ClearKeySelections();
      db->Accept("Delete Trackers");
      RefreshViews();
      break;
    case 40332: case 40333:
      SelectAdjacentTracker(db, id == 40332, sortMode);
      RefreshViews();
      break;
    case 40428: case 40429:
      HeldOnTree("Edit/Cut", [](GreditCore* e, ChannelNode* root, int cut) { static_cast<Gredit*>(e)->EditCopy(root, cut); },
                 id == 40429);
      break;
    case 40430: PasteIntoMenuNode(); break;
    case 40600: ToggleNumberZone(); break;
    case 40704: case 40705:
      timerangeMode = id - 40704;
      RefreshViews();
      break;
    default:
      if (!NodeCommand(id)) return false;
  }
  return true;
}

LRESULT Gredit::OnCommand(WPARAM wParam) {
  const int id = LOWORD(wParam);
  UIEventNotes::Post(id, hwnd, 1);
  if (!Command(wParam)) {
    Str text;
    text.Printf("Graph editor: command %d is not one of its own; ignored", id);
    if (TheErrorLog) ErrorLog::Log(TheErrorLog, text.Text());
  }
  if (menuGhosts) SetTimer(hwnd, kGhostTimer, 300, nullptr);
  UIEventNotes::Post(id, hwnd, 2);
  return 0;
}

void Gredit::EditCopy(ChannelNode* root, int cut) { CopyKeysToClipboard(this, root, cut != 0); }

int Gredit::EditPaste(ChannelNode* node, int value, int apply) {
  return PasteKeysFromClipboard(this, node, value, apply != 0) ? 1 : 0;
}
