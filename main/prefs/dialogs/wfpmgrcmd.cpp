// The preset manager view's context menu and its commands.
#include "core/base/globals.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "prefs/dialogs/wfpmgr.h"
#include "prefs/wfpstore.h"
#include "scene/dialogs/namedlg.h"
#include "ui/filedlg.h"

namespace {
void Failure(HWND owner, const char* caption, const Str& error) {
  MessageBox(owner, error.Text(), caption, 0x30);
}

// A missing preset counts as locked, so Paste refuses a target that can't be found the same way as
// a locked one.
bool Locked(const WFPreset* p) { return !p || p->IsLocked(); }
}  // namespace

// Brings the check marks in line with the current state. When displaySource is -1 no index
// matches, so all four source entries end up unchecked.
void WFPMgr::UpdateContextMenu() {
  if (!contextMenu) return;
  const UINT sources[4] = {kCmdSelectBuiltin, kCmdSelectFacility, kCmdSelectUser, kCmdSelectScene};
  for (int i = 0; i < 4; ++i)
    SetMenuStateById(contextMenu, sources[i], displaySource == i ? MFS_CHECKED : MFS_UNCHECKED);
  int locked = 0, unlocked = 0;
  for (int i = 0; i < selection.Count(); ++i) {
    WFPreset* p = GetSelectedPreset(i);
    // Entries that no longer lead to a preset count on neither side.
    if (p) (p->IsLocked() ? locked : unlocked)++;
  }
  // A mixed selection greys the entry: two locked and one unlocked give grey, three locked give a
  // check mark. An empty selection shows it unchecked.
  UINT state = locked && unlocked ? MFS_GRAYED : locked ? MFS_CHECKED : MFS_UNCHECKED;
  SetMenuStateById(contextMenu, kCmdLocked, state);
}

namespace {
// The first selected preset sets the direction for the whole selection; this is no toggle per
// preset. With an unlocked preset first and a locked one second, both end up locked.
void LockSelection(WFPMgr* m) {
  WFPreset* first = m->GetSelectedPreset(0);
  const bool lock = !first || !first->IsLocked();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  for (int i = 0; i < m->selection.Count(); ++i) {
    WFPreset* p = m->GetSelectedPreset(i);
    if (!p) continue;
    if (p->SourceIndex() == WFSRC_BUILTIN) {
      PresetAlert();
      continue;
    }
    // A preset directly under the store root stands for a whole source, and its index there is the
    // source number. Locking one also saves that source. If the save fails, the error is shown,
    // but the lock stays and the loop goes on.
    const bool sourceRoot = p->parent && p->parent->isStoreRoot;
    if (lock) {
      p->SetLocked(1);
      Str error;
      if (sourceRoot && !TheWFPStore->SaveSource(p->parent->IndexOfChild(p), &error))
        Failure(m->dialog, "FAILURE saving preset to disk or scene.", error);
    } else if (sourceRoot) {
      p->SetLocked(0);
    } else {
      // A preset can't be unlocked while a preset above it is locked. The walk stops below the
      // store root. Unlocks made earlier in this loop already count, so a selected parent that
      // comes before its child lets both be unlocked.
      bool ancestorLocked = false;
      for (WFPreset* a = p->parent; a && !a->isStoreRoot; a = a->parent)
        ancestorLocked |= a->locked != 0;
      if (ancestorLocked)
        PresetAlert();
      else
        p->SetLocked(0);
    }
  }
  TheWFPStore->Accept(lock ? "Lock preset(s)" : "Unlock preset(s)");
}

// The clipboard is filled first, so a failure there leaves the store and the selection as they
// were. Plain copy needs a transaction too, because clearing the selection is recorded.
void CopyOrCut(WFPMgr* m, bool cut) {
  Tab<WFPreset*> list;
  for (int i = 0; i < m->selection.Count(); ++i) list.Add(m->GetSelectedPreset(i));
  Str error;
  if (!TheWFPStore->CopyPresetsToClipboard(list, &error)) {
    Failure(m->dialog, "FAILURE copying source presets to clipboard", error);
    return;
  }
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  if (cut) {
    // Removing a child shifts the later ones down. Going backwards keeps ascending entries valid:
    // with children 2 and 4 of one parent selected, 4 goes first and 2 still means the same
    // preset.
    for (int i = m->selection.Count() - 1; i >= 0; --i) {
      WFPreset* parent = m->GetSelectedParent(i);
      if (!parent) continue;
      if (parent->IsLocked()) {
        PresetAlert();
        continue;
      }
      const int index = m->GetSelectedIndex(i);
      if (index >= 0 && !parent->IsProtected()) parent->DeleteChild(index);
    }
  }
  m->ClearSelection();
  if (cut) m->PruneSelection();
  TheWFPStore->Accept(cut ? "Cut presets" : "Clear clipboard after copy or cut");
}

// Pastes into the single selected preset. The presets read from the clipboard belong to this
// function until they are inserted, so each path must either hand them to the tree or delete them.
void Paste(WFPMgr* m, int id) {
  if (m->selection.Count() != 1) {
    PresetAlert();
    return;
  }
  WFPreset* e = m->GetSelectedPreset(0);
  Tab<WFPreset*> list;
  Str error;
  if (!TheWFPStore->ReadClipboardPresets(&list, &error)) {
    Failure(m->dialog, "No presets on the clipboard", error);
    return;
  }
  if (list.Count() == 0) return;
  if (Locked(e)) {
    PresetAlert();
    for (WFPreset* p : list) delete p;
    return;
  }
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  m->ClearSelection();
  // Taken before anything is inserted, since new children are appended. With 3 children and 2
  // pasted presets, the entries selected below are 3 and 4.
  const int f = e->ChildCount();
  Tab<WFPreset*> keep;  // pasted presets not inserted themselves
  if (id == kCmdPaste) {
    TheWFPStore->PrepareForInsert(list, 0);
    for (WFPreset* p : list) e->InsertChild(p, -1);
  } else if (id == kCmdPasteSelfContained) {
    TheWFPStore->PrepareForInsert(list, 1);
    for (WFPreset* p : list) {
      e->InsertChild(p->Copy(2), -1);
      keep.Add(p);
    }
  } else {
    for (WFPreset* p : list) {
      e->InsertChild(WFPreset::NewLinkTo(p), -1);
      keep.Add(p);
    }
  }
  for (int i = 0; i < list.Count(); ++i) m->SetSelected(PresetPos{e->uid, f + i, 0, 0}, true);
  // Exposure is not recorded, so undoing the paste leaves the target open.
  m->SetExposed(e, true);
  const char* label = id == kCmdPaste                ? "Paste"
                      : id == kCmdPasteSelfContained ? "Paste self-contained"
                                                     : "Paste links";
  TheWFPStore->Accept(label);
  for (WFPreset* p : keep) delete p;
}

// Refusals are gathered so that one alert sounds however many presets are kept; the others are
// still deleted.
void DeleteSelection(WFPMgr* m) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  bool refused = false;
  for (int i = m->selection.Count() - 1; i >= 0; --i) {
    WFPreset* parent = m->GetSelectedParent(i);
    const int index = m->GetSelectedIndex(i);
    if (!parent || index < 0) continue;
    WFPreset* kid = parent->Child(index);
    if (parent->IsLocked() || kid->IsProtected())
      refused = true;
    else
      parent->DeleteChild(index);
  }
  if (refused) PresetAlert();
  m->ClearSelection();
  m->PruneSelection();
  TheWFPStore->Accept("Delete presets");
}

// An ordinary preset is converted in place, while a link is swapped for a copy of its target. The
// swap changes the parent's child list, so a locked parent refuses it. Links that don't resolve
// stay as they are. The copy takes the link's index, so the selection entry still points at it.
void MakeSelfContained(WFPMgr* m) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  for (int i = 0; i < m->selection.Count(); ++i) {
    WFPreset* p = m->GetSelectedPreset(i);
    if (!p) continue;
    if (!p->IsLink()) {
      p->MakeSelfContained();
      continue;
    }
    WFPreset* t = p->ResolveLink();
    if (!t) continue;
    if (!p->parent || p->parent->IsLocked()) {
      PresetAlert();
      continue;
    }
    p->parent->ReplaceChild(p->parent->IndexOfChild(p), t->Copy(2));
  }
  TheWFPStore->Accept("Make self-contained");
}

void SaveSelected(WFPMgr* m, int linkCopyMode) {
  if (m->selection.Count() == 0) {
    PresetAlert();
    return;
  }
  Tab<int64_t> uids;
  for (int i = 0; i < m->selection.Count(); ++i)
    if (WFPreset* p = m->GetSelectedPreset(i)) uids.Add(p->uid);
  Str path, error;
  if (!RunFileDialogStr(1, &path, 260, "JSON file\0*.json\0\0", "Save selected preset(s) to file",
                        m->dialog, -1))
    return;
  if (!TheWFPStore->WriteSourceFile(linkCopyMode, m->displaySource, path, &uids, &error, 0))
    Failure(m->dialog, "FAILURE saving source presets", error);
}
}  // namespace

// Runs one menu command, then refreshes the controls whatever the outcome. Store edits get their
// own labelled transaction; disclosure, the source choice and navigation run without one.
void WFPMgr::OnViewCommand(HWND, int id) {
  WFPreset* s = GetSingleSelected();
  BuildRows(0);
  const int n = selection.Count();
  switch (id) {
    case kCmdDiscloseAll:
    case kCmdUndiscloseAll:
      for (int i = 0; i < n; ++i) SetExposedTree(GetSelectedPreset(i), id == kCmdDiscloseAll);
      break;
    case kCmdLocked:
      if (n > 0) LockSelection(this);
      break;
    case kCmdRename:
      if (s) RenamePreset(s, 1084);
      break;
    case kCmdDescription: {
      if (!s) break;
      if (s->IsLocked()) {
        PresetAlert();
        break;
      }
      // The dialog edits a copy, and the transaction opens only after OK, so cancelling leaves no
      // undo step.
      Str text = s->description;
      if (DialogBoxParam(AppInstance, kDescriptionDialog, dialog, DescriptionDlgProc,
                         reinterpret_cast<LPARAM>(&text)) != IDOK)
        break;
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      s->SetDescription(text);
      TheWFPStore->Accept("Update preset description");
      break;
    }
    case kCmdMakeSelfContained:
      MakeSelfContained(this);
      break;
    case kCmdCopy:
    case kCmdCut:
      CopyOrCut(this, id == kCmdCut);
      break;
    case kCmdPaste:
    case kCmdPasteSelfContained:
    case kCmdPasteLinks:
      Paste(this, id);
      break;
    case kCmdDelete:
      DeleteSelection(this);
      break;
    case kCmdSaveSelected:
    case kCmdSaveSelectedComplete:
      SaveSelected(this, id == kCmdSaveSelectedComplete ? 1 : 0);
      break;
    case kCmdSelectBuiltin:
    case kCmdSelectFacility:
    case kCmdSelectUser:
    case kCmdSelectScene: {
      const int src = id == kCmdSelectBuiltin    ? 0
                      : id == kCmdSelectFacility ? 1
                      : id == kCmdSelectUser     ? 2
                                                 : 3;
      // Choosing the current source again switches back to none: from 2, the user entry gives -1
      // and the scene entry gives 3.
      displaySource = displaySource == src ? -1 : src;
      break;
    }
    case kCmdDeleteSelectedValues:
    case kCmdDeleteUnselectedValues:
      if (!s || s->IsLocked()) {
        PresetAlert();
        break;
      }
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      DeleteValues(id == kCmdDeleteSelectedValues);
      // Done inside the transaction, so one undo brings back the values together with their
      // selection.
      ClearSelectedValues();
      TheWFPStore->Accept(id == kCmdDeleteSelectedValues ? "Delete selected values"
                                                         : "Delete unselected values");
      break;
    case kCmdGoBack:
      // Only zone 2 means the right pane; any other zone, including the initial 0, acts on the
      // left one.
      PaneNavigateBack(Pane(menuZone == 2 ? 2 : 1));
      break;
    case kCmdGoForward:
      PaneNavigateForward(Pane(menuZone == 2 ? 2 : 1));
      break;
    case kCmdGoUp:
      PaneNavigateUp(Pane(menuZone == 2 ? 2 : 1));
      break;
    case kCmdNewFolder: {
      if (!s) break;
      if (s->IsLocked()) {
        PresetAlert();
        break;
      }
      Str name = "New folder";
      if (!RunNameDialog(dialog, "Set Name", &name)) break;
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      WFPreset* folder = new WFPreset;
      folder->SetName(name);
      folder->SetType(s->type);
      // The index the appended folder will get, read before the insertion so the folder can be
      // selected by it.
      const int at = s->ChildCount();
      s->InsertChild(folder, -1);
      SetExposed(s, true);
      ClearSelection();
      SetSelected(PresetPos{s->uid, at, 0, 0}, true);
      TheWFPStore->Accept("New folder preset");
      break;
    }
  }
  UpdateControls();
}
