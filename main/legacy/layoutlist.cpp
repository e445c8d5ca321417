/*
 * Keeps the process-wide layout list and its current index, loads and saves them, and carries out
 * the edits of the layout manager. Loading reads into a local list first and swaps it in only when
 * it holds something. The LayoutEditor methods work on `working` alone and find their target
 * through selectedLayout and selectedPane, so each checks or repairs these indices. The shared
 * list changes only when a caller copies `working` back.
 */
#include "legacy/layoutlist.h"

#include <cstdio>

#include "core/base/fileseen.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/str.h"
#include "platform/dialog.h"
#include "prefs/safesave.h"
#include "ui/panels/vumgrdlg.h"
#include "ui/vumgr.h"

namespace legacy {
namespace {

constexpr int kFrontPane = 5;

std::vector<PanePlacement> Placements(const LayoutEntry& e) {
  std::vector<PanePlacement> out;
  for (const LayoutPane& p : e.panes) out.push_back({p.left, p.top, p.right, p.bottom});
  return out;
}

// kNone means the file did not open and lets LoadLayoutList try the factory file; kFailed means it
// opened but broke off, which stops the load.
enum class Read { kRead, kNone, kFailed };

// A failed read is said, and none of the file is taken.
Read ReadFrom(const std::string& path, std::vector<LayoutEntry>* out) {
  FILE* f = OpenRegularFile(path.c_str());
  if (!f) return Read::kNone;
  int error = 0;
  *out = ReadLayoutFile(f, &error);
  std::fclose(f);
  if (!error) return Read::kRead;
  SayReadFailed(path.c_str(), error, "the viewport layouts in use are kept");
  return Read::kFailed;
}

}  // namespace

std::vector<LayoutEntry>& LayoutList() {
  // Allocated once and not deleted, so the reference stays valid while other static objects are
  // destroyed at exit.
  static auto& list = *new std::vector<LayoutEntry>();
  return list;
}

int& CurrentLayoutIndex() {
  static int index = 0;
  return index;
}

std::string UserLayoutFile() { return std::string(UserFolder ? UserFolder : ".") + "/layout14.ini"; }
std::string FactoryLayoutFile() { return std::string(SupportFolder ? SupportFolder : ".") + "/layout14.ini"; }

bool LoadLayoutList(bool factory) {
  // The user's file as it is before it is read, or replaced by the
  // factory's: a save writes over only this one, another instance's file
  // being kept aside first (core/base/fileseen.h).
  NoteFileSeen(UserLayoutFile().c_str(), SeeFile(UserLayoutFile().c_str()), "layouts file");
  std::vector<LayoutEntry> read;
  // A user's file that fails to read is not replaced by the factory's.
  const Read user = factory ? Read::kNone : ReadFrom(UserLayoutFile(), &read);
  if (user == Read::kFailed) return false;
  // A user's file that opens but holds no valid layout counts as kRead, so the factory file is not
  // tried and the empty check below returns false.
  if (user == Read::kNone && ReadFrom(FactoryLayoutFile(), &read) != Read::kRead) return false;
  if (read.empty()) return false;
  LayoutList() = std::move(read);
  if (CurrentLayoutIndex() < 0 || CurrentLayoutIndex() >= static_cast<int>(LayoutList().size()))
    CurrentLayoutIndex() = 0;
  return true;
}

bool SaveLayoutList(HWND owner) {
  const std::string text = LayoutFileText(LayoutList());
  const std::string path = UserLayoutFile();
  Str error;
  if (SaveFileReplacing(path.c_str(), text.data(), text.size(), &error)) return true;
  Str message;
  message.Printf("Could not save the layouts to %s: %s", path.c_str(), error.Text());
  MessageBox(owner, message, "Quillmere", MB_OK | MB_ICONEXCLAMATION);
  return false;
}

// The mask has bits 1 to 6, 10 to 12, 25 and 26 set, so kind 5 may repeat and kind 0 may not. The
// test against 32 keeps the shift within the width of the mask.
bool IsRepeatablePane(int kind) { return kind >= 0 && kind < 32 && ((kRepeatablePanes >> kind) & 1) != 0; }

// The pointer goes into `working` and is stale once a layout is added or removed there.
LayoutEntry* LayoutEditor::Layout() {
  return selectedLayout >= 0 && selectedLayout < static_cast<int>(working.size()) ? &working[selectedLayout] : nullptr;
}

void LayoutEditor::SplitPane(bool horizontal) {
  LayoutEntry* e = Layout();
  if (!e || selectedPane < 0 || selectedPane >= static_cast<int>(e->panes.size())) return;
  if (static_cast<int>(e->panes.size()) >= kMaxLayoutPanes) return;
  LayoutPane copy = e->panes[selectedPane];
  LayoutPane& split = e->panes[selectedPane];
  // The middle goes to both sides of the cut: a pane from 0 to 1 becomes 0 to 0.5, and the copy
  // 0.5 to 1. `copy` was taken by value beforehand, so it keeps the old far edge.
  if (horizontal) split.bottom = copy.top = (split.top + split.bottom) / 2;
  else split.right = copy.left = (split.left + split.right) / 2;
  if (!IsRepeatablePane(copy.kind)) copy.kind = kFrontPane;
  // The push may move the panes, so `split` must not be used after it. The selection stays on the
  // first half.
  e->panes.push_back(copy);
}

void LayoutEditor::DeletePane() {
  LayoutEntry* e = Layout();
  if (!e || selectedPane < 0 || selectedPane >= static_cast<int>(e->panes.size()) || e->panes.size() < 2) return;
  e->panes.erase(e->panes.begin() + selectedPane);
  if (selectedPane >= static_cast<int>(e->panes.size())) selectedPane = static_cast<int>(e->panes.size()) - 1;
}

void LayoutEditor::DeleteLayout() {
  if (working.size() < 2 || !Layout()) return;
  working.erase(working.begin() + selectedLayout);
  if (selectedLayout >= static_cast<int>(working.size())) selectedLayout = static_cast<int>(working.size()) - 1;
  // The pane index belonged to the deleted layout and means nothing in the one now selected.
  selectedPane = -1;
}

// The selected pane is left out of the search, so giving it the kind it already has succeeds.
bool LayoutEditor::SetPaneKind(int kind) {
  LayoutEntry* e = Layout();
  if (!e || selectedPane < 0 || selectedPane >= static_cast<int>(e->panes.size())) return false;
  if (kind < 0 || kind >= kPaneTypeCount) return false;
  if (!IsRepeatablePane(kind))
    for (size_t i = 0; i < e->panes.size(); ++i)
      if (static_cast<int>(i) != selectedPane && e->panes[i].kind == kind) return false;
  e->panes[selectedPane].kind = kind;
  return true;
}

void LayoutEditor::RestoreSaved() {
  if (LayoutEntry* e = Layout())
    for (LayoutPane& p : e->panes) {
      p.left = p.savedLeft;
      p.top = p.savedTop;
      p.right = p.savedRight;
      p.bottom = p.savedBottom;
    }
}

int LayoutEditor::Gutters(int w, int h, int x, int y) {
  const LayoutEntry* e = Layout();
  return e ? GutterBits(Placements(*e), w, h, x, y) : 0;
}

// The drag is worked out on a copy of the rectangles and written back only when it is accepted.
// The saved rectangles are not touched, which is what lets RestoreSaved undo a drag later.
bool LayoutEditor::DragTo(int w, int h, POINT to, bool individual, bool control) {
  LayoutEntry* e = Layout();
  if (!e) return false;
  std::vector<PanePlacement> places = Placements(*e);
  // `last` must still be the previous mouse position here, so it is updated only after this call.
  const bool moved = DragPaneEdges(&places, w, h, last, to, individual, control);
  last = to;
  if (!moved) return false;
  for (size_t i = 0; i < places.size(); ++i) {
    LayoutPane& p = e->panes[i];
    p.left = places[i][0];
    p.top = places[i][1];
    p.right = places[i][2];
    p.bottom = places[i][3];
  }
  return true;
}

}  // namespace legacy
