// The prep-set manager's dialog and commands. All changes go through the
// scene's undo; the clipboard is a scene database of its own per scene.
#include "prep/window/prepsetmgr.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/base/folders.h"
#include "core/base/str.h"
#include "panels/preffont.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "prep/window/prepui.h"
#include "prep/window/prepuisetconfig.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/prepsets.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "scene/types/uid.h"
#include "ui/filedlg.h"
#include "ui/prefcolors.h"
#include "ui/panels/iconsheet.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr int kShotBox = 2356, kList = 2357, kDeselectAll = 2358, kSelectAll = 2359, kInvert = 2360;
constexpr int kDelete = 2361, kCopy = 2362, kPaste = 2363, kDuplicate = 2364, kUndo = 1406, kRedo = 1407;
constexpr int kNew = 2365, kEdit = 2366, kActivate = 2367, kReset = 2368, kDeactivate = 2369;
constexpr int kReload = 2370, kImport = 2371, kExport = 2372, kSavePrefs = 2373, kLabelAs = 2383;
constexpr int kAllShotsBox = 2382, kPreprocessor = 2386;
// The view state's kind; the modal flag is its instance, so the modal and the
// floating manager remember their settings and places apart.
constexpr int kManagerViewKind = 40722;
// Paired by index with kDesignations: button 2376 stands for 1, the imported sets. A new button
// needs an entry in both arrays and a higher bound in the two loops that run to 5 (FillLists and
// Command).
constexpr int kDesignationIds[] = {2374, 2375, 2376, 2377, 2379};
// 0, 1 and 2 are the values of a set's Kind field (scene, imported, preference); -1 stands for the
// selected sets and -2 for all of the shot's.
constexpr int kDesignations[] = {-1, 0, 1, 2, -2};
constexpr const char* kCaption = "Quillmere";
// Description and pattern are separated by a NUL; the literal's own terminator adds the second NUL
// that closes such a filter list.
constexpr const char* kFilter = "Image Preprocessor Prepsets\0*.prp\0";

// Rows with LPSTR_TEXTCALLBACK have no fixed text: the tooltip asks for it when it is about to
// show, and AnswerTip replies.
const ToolTipRow kTips[] = {
    {kShotBox,
     "The shot (camera) that the manager displays and edits prepsets for. Tracks the main user interface's Active "
     "Tracker Host, but does not cause it to change."},
    {kList, LPSTR_TEXTCALLBACK},
    {kUndo, LPSTR_TEXTCALLBACK},
    {kRedo, LPSTR_TEXTCALLBACK},
    {kDeselectAll, "Unselect all the prepsets."},
    {kSelectAll, "Select all the prepsets."},
    {kInvert, "Invert the prepset selection."},
    {kDelete, "Delete the selected prepsets. Does not change any current image preprocessor settings!"},
    {kCopy,
     "Copy the selected prepset(s) onto the prepset clipboard, typically so they can be copied to a different shot."},
    {kPaste, "Paste the prepset(s) on the prepset clipboard into the current shot. The new one(s) become selected."},
    {kDuplicate, "Duplicate the selected prepset(s). The new one(s) become selected."},
    {kNew, "Start a new preset with the current (active) image preprocessor settings."},
    {kEdit, "Rename a preset or edit its description or which subsystems it affects."},
    {kActivate,
     "Activate the (1) selected prepset in the image preprocessor, overriding any current settings. Same as "
     "double-clicking it."},
    {kReset,
     "Reset the image preprocessor settings back to their defaults. This will reset the current prepset, if any."},
    {kDeactivate,
     "Deactivate the current prepset, so that the image preprocessor settings are independent of the current "
     "prepset. Any recent changes will not be saved back to the prepset; neither will future changes. Current image "
     "preprocessor settings are not changed either."},
    {kReload,
     "Import and select the prepsets in your preferences file into this shot. This will update aka restore aka "
     "overwrite any prepsets in the shot with the same name as the preference file's prepsets. Any prepsets in this "
     "shot that should be kept unchanged should be renamed first. "},
    {kImport,
     "Import and select prepsets previously stored by Quillmere in a .prp file into the current shot. This will "
     "update aka restore aka overwrite any prepsets in this shot with the same name as prepsets in the file. Any "
     "prepsets in this shot that should be kept unchanged should be renamed first."},
    {kExport, "Export prepsets of the designated type to a file for later importing."},
    {kSavePrefs, "Save the prepsets of the designated type as your new preferences."},
    {2374, "The selected prepsets will be exported or saved."},
    {2375, "The shot-specific (non-imported, non-preferences) prepsets on this shot will be exported or saved."},
    {2376, "The imported prepsets on this shot will be exported or saved."},
    {2377, "The prepsets loaded as preferences to this shot will be exported or saved."},
    {2379, "All prepsets on this shot will be exported or saved."},
    {kAllShotsBox,
     "Normally prepsets are only reloaded or imported to the current shot, updating existing prepsets with the same "
     "name and creating any that don't exist. When checked, prepsets on *all* shots are updated, but nonexistent "
     "prepsets won't be created."},
    {kLabelAs, "Make the selected prepset(s) the specified type, ie scene, preferences, or imported."},
    {kPreprocessor,
     "Launch the image preprocessor so you can edit the *active* prepset. (The 'P' keyboard accelerator will also "
     "work, but without the confusion prevention checking this button provides.)"},
    {0, nullptr},
};
ToolTipTable gManagerTips("prepsetmgr", kTips);

// Per scene: the floating and modal managers and the prep-set clipboard.
struct SceneManagers {
  // Set by OnInit and cleared by OnDestroy; null means that no such manager is open, which
  // OpenPrepSetManager's toggle relies on.
  HWND floating = nullptr, modal = nullptr;
  // Null until the first copy; each copy replaces the whole scene, and a paste clones out of it.
  std::unique_ptr<Scene> clipboard;
  // How many prepset nodes the clipboard holds, at indices 0 .. clipRows - 1.
  int clipRows = 0;
};
// The map is allocated once and not freed, so no destructor runs over its scenes at exit. Closing
// a manager leaves its entry in place, which lets the clipboard outlive the window. References to
// an entry stay valid when other scenes are added.
std::map<QilI*, SceneManagers>& Managers() {
  static auto& m = *new std::map<QilI*, SceneManagers>();
  return m;
}
// One path for the whole process: import and export share it, so each dialog starts from what the
// other one left.
Str& RememberedPath() {
  static Str path;
  return path;
}

// The type is checked before the read; a field that is absent or not an integer counts as 0, hence
// as not selected, not active, or of scene kind.
int IntOf(QilI* s, int row, int field) {
  return s->GetSafeType(A_PREPSET, row, field) == DT_INT ? s->GetInt(A_PREPSET, row, field) : 0;
}
std::string NameOf(QilI* s, int row) {
  if (s->GetSafeType(A_PREPSET, row, PrepSetF::Name) != DT_STR) return "";
  Str name;
  s->GetString(&name, A_PREPSET, row, PrepSetF::Name);
  return name.Text() ? name.Text() : "";
}
// A scene without a prepset list has 0 rows, so the loops over it simply do not run.
int Rows(QilI* s) { return s->GetSafeType(A_PREPSET) == DT_NOD ? s->GetCount(A_PREPSET) : 0; }
// IntOf would not do here: it reads a missing Shot field as 0, which would hand such a row to shot
// 0.
bool OfShot(QilI* s, int row, int shot) {
  return s->GetSafeType(A_PREPSET, row, PrepSetF::Shot) == DT_INT && s->GetInt(A_PREPSET, row, PrepSetF::Shot) == shot;
}

int Say(HWND w, const char* text, UINT type) { return MessageBox(w, text, kCaption, type); }

std::string PreferencesFile() {
  Str path;
  path.MakePath(nullptr, UserFolder ? UserFolder : "", "prepsetprefs.prp", nullptr);
  return path.Text() ? path.Text() : "";
}

// The comparison is exact, case included, and stays within one shot: two shots may hold sets of
// the same name. `except` is the row being named, which must not clash with itself.
bool NameTaken(QilI* s, int shot, int except, const std::string& name) {
  for (int i = 0, n = Rows(s); i < n; ++i)
    if (i != except && OfShot(s, i, shot) && NameOf(s, i) == name) return true;
  return false;
}

// A copied row becomes an inactive scene set of the shot with a fresh id
// and a name of its own.
void AdoptCopy(const PrepSetManager& m, int shot, int row) {
  QilI* s = m.scene;
  s->SetInt(shot, A_PREPSET, row, PrepSetF::Shot);
  // The clone carries the original's fields. Left active, it would give its shot a second active
  // set beside the original; left with the old id, two rows would share one.
  s->SetInt(0, A_PREPSET, row, PrepSetF::Active);
  s->SetInt(0, A_PREPSET, row, PrepSetF::Kind);
  m.MakeCopyNameUnique(shot, row);
  const int64_t id = CurrentTimeStamp();
  s->Set(DT_LONG, &id, sizeof id, A_PREPSET, row, PrepSetF::UniqueId);
}

// Marks rows from .. to - 1 and unmarks the shot's others; an empty range leaves nothing marked.
// The callers have a change open already, so the marks belong to the same undo step as the new
// rows.
void MarkOnly(QilI* s, int shot, int from, int to) {
  s->ClearPrepSetSelection(shot);
  for (int i = from; i < to; ++i) s->SetPrepSetSelected(i, 1);
}

void Refresh(const PrepSetManager& m) {
  // The modal manager's owner is told directly, and SendMessage returns once it has refreshed.
  if (m.modal && m.parent) SendMessage(m.parent, WMU_PANELREFRESH, 0, 0);
  UpdateAllViews(m.scene, 0);
}

// Mode 0 clears the marks, 1 sets them and 2 inverts each one; sets of other shots keep theirs.
void SetAllMarks(const PrepSetManager& m, int shot, int mode, const char* label) {
  QilI* s = m.scene;
  s->Begin(QM_BEGIN_TAG);
  for (int i = 0, n = Rows(s); i < n; ++i)
    if (OfShot(s, i, shot))
      s->SetPrepSetSelected(i, mode == 2 ? !IntOf(s, i, PrepSetF::Selected) : mode);
  s->Accept(label);
}

void DeleteSelected(const PrepSetManager& m, HWND w, int shot) {
  QilI* s = m.scene;
  if (!m.CountSelected(shot)) {
    Say(w, "No prepsets are selected; select one or more first.", MB_ICONINFORMATION);
    return;
  }
  // Asked before Begin, so that a No leaves no change open and no empty step in the undo list.
  if (Say(w, "Delete selected prepset(s)?", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  s->Begin(QM_BEGIN_TAG);
  // From the last row down: a deletion then shifts just rows already visited. Going up with rows 2
  // and 3 selected, deleting 2 would move 3 into its place and the loop would step over it.
  for (int i = Rows(s) - 1; i >= 0; --i)
    if (OfShot(s, i, shot) && IntOf(s, i, PrepSetF::Selected)) s->Delete(1, A_PREPSET, i);
  s->Accept("Delete PrepSets");
}

// The clipboard copies carry an active set's current settings; a change
// opened for that store is taken back, so the scene stays as it was.
void CopySelected(const PrepSetManager& m, int shot) {
  QilI* s = m.scene;
  auto clip = std::make_unique<Scene>();
  clip->mondoDepth = 1;
  int count = 0;
  bool ownHold = false;
  for (int i = 0, n = Rows(s); i < n; ++i) {
    if (!OfShot(s, i, shot) || !IntOf(s, i, PrepSetF::Selected)) continue;
    // An active set's row may lag behind the shot's live settings, so they are stored into the row
    // before it is cloned.
    if (IntOf(s, i, PrepSetF::Active)) {
      // If the scene already holds a change open, the store joins it and ownHold stays false, so
      // the Cancel below does not throw away somebody else's change.
      if (!s->holding) {
        s->Begin(QM_BEGIN_TAG);
        ownHold = true;
      }
      s->StorePrepSet(shot, i);
    }
    clip->PutNode(s->GetNode(A_PREPSET, i)->Clone(), count++);
  }
  // Must follow the loop: the clones have to be taken while the stored settings are still in the
  // rows.
  if (ownHold) s->Cancel();
  // The previous clipboard is freed here. With nothing selected, the new one is empty and clipRows
  // becomes 0, so a paste then does nothing.
  Managers()[s].clipboard = std::move(clip);
  Managers()[s].clipRows = count;
}

void PasteClipboard(const PrepSetManager& m, int shot) {
  QilI* s = m.scene;
  Scene* clip = Managers()[s].clipboard.get();
  const int count = clip ? Managers()[s].clipRows : 0;
  // Left before Begin, so an empty clipboard adds no undo step.
  if (count <= 0) return;
  s->Begin(QM_BEGIN_TAG);
  const int first = Rows(s);
  for (int i = 0; i < count; ++i) {
    // A clone again, not the clipboard's own node, so the same clipboard can be pasted any number
    // of times.
    s->PutNode(clip->GetNode(i)->Clone(), A_PREPSET, first + i);
    // Adopted before the next row goes in, so that the next name is checked against this copy's
    // final one.
    AdoptCopy(m, shot, first + i);
  }
  MarkOnly(s, shot, first, first + count);
  s->Accept("Paste PrepSets from clipboard");
}

// Copies the stored rows; an active set is not refreshed first.
void DuplicateSelected(const PrepSetManager& m, int shot) {
  QilI* s = m.scene;
  s->Begin(QM_BEGIN_TAG);
  const int active = s->GetActivePrepSet(shot);
  // With nothing selected the active set is duplicated; the mark is made inside the step, so undo
  // takes it back too.
  if (!m.CountSelected(shot) && active >= 0) s->SetPrepSetSelected(active, 1);
  const int first = Rows(s);
  int next = first;
  // Bounded by the count before the loop: the clones carry the Selected mark of their originals
  // and would otherwise be duplicated in turn. With 5 rows, 1 and 3 selected, the copies become
  // rows 5 and 6, next ends at 7, and MarkOnly marks 5 .. 6.
  for (int i = 0; i < first; ++i) {
    if (!OfShot(s, i, shot) || !IntOf(s, i, PrepSetF::Selected)) continue;
    s->PutNode(s->GetNode(A_PREPSET, i)->Clone(), A_PREPSET, next);
    AdoptCopy(m, shot, next++);
  }
  MarkOnly(s, shot, first, next);
  s->Accept("Duplicate PrepSets");
}

void Import(PrepSetManager& m, HWND w, int shot, int kind, const char* path, const char* label) {
  QilI* s = m.scene;
  // -1 means every shot, to ValidateShots as well as to ImportPrepSets.
  const int target = m.allShots ? -1 : shot;
  s->Begin(QM_BEGIN_TAG);
  // The two ValidateShots calls bracket the import within one step; they must name the same
  // target, or a shot would get one half of the pair.
  m.ValidateShots(target, 0);
  const int got = s->ImportPrepSets(target, kind, path);
  m.ValidateShots(target, 1);
  // Closed before the message box, so no change stays open while the user reads it.
  s->Accept(label);
  if (got < 0) {
    std::string text = std::string("Couldn't read prepsets from ") + path + ".";
    Say(w, text.c_str(), MB_ICONEXCLAMATION);
  }
}

void ExportToFile(const PrepSetManager& m, HWND w, int shot) {
  Str& path = RememberedPath();
  // The dialog edits the remembered path in place; a cancel returns before anything is written.
  if (!RunFileDialogStr(1, &path, 260, kFilter, "Write Image Preprocessor Prepset (.prp) File", w, 12)) return;
  const int count = m.scene->ExportPrepSets(shot, m.designation, path.Text());
  // A negative answer means failure; 0 is a valid count and is reported as such.
  if (count < 0) {
    Say(w, "Write operation failed?", MB_ICONEXCLAMATION);
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "Wrote %d prepsets.", count);
  Say(w, text, MB_ICONINFORMATION);
}

void SaveAsPreferences(const PrepSetManager& m, HWND w, int shot) {
  // The null path asks for the count alone, which the question below needs; the file is written by
  // the second call, after a Yes. A count of 0 still goes on, as saving nothing is the way to
  // clear the preferences.
  const int k = m.scene->ExportPrepSets(shot, m.designation, nullptr);
  char text[160];
  if (k == 0)
    std::snprintf(text, sizeof text, "There aren't any such prepsets!!! Clear existing prepset preferences?");
  else
    std::snprintf(text, sizeof text, "Save %d designated prepsets as preferences, overwriting existing prepset preferences?", k);
  if (Say(w, text, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  if (m.scene->ExportPrepSets(shot, m.designation, PreferencesFile().c_str()) < 0)
    Say(w, "Write operation failed?", MB_ICONEXCLAMATION);
}

void LabelAs(const PrepSetManager& m, HWND w, int shot) {
  QilI* s = m.scene;
  const int item = static_cast<int>(SendDlgItemMessage(w, kLabelAs, CB_GETCURSEL, 0, 0));
  // Item 0 is the caption "Label as..." and names no kind. Items 1 .. 3 map to kinds 0 .. 2:
  // "Imported" is item 2, kind 1. CB_ERR (-1) is turned away here as well.
  if (item < 1 || item > 3) return;
  s->Begin(QM_BEGIN_TAG);
  if (m.CountSelected(shot)) {
    for (int i = 0, n = Rows(s); i < n; ++i)
      if (OfShot(s, i, shot) && IntOf(s, i, PrepSetF::Selected)) s->SetPrepSetKind(i, item - 1);
  } else if (int a = s->GetActivePrepSet(shot); a >= 0) {
    // With nothing selected, the label goes to the active set, if there is one.
    s->SetPrepSetKind(a, item - 1);
  }
  s->Accept("Set kind of prepset(s)");
  // Back to the caption, so that choosing the same label again counts as a selection change.
  // CB_SETCURSEL sends no CBN_SELCHANGE itself, so this does not come back here.
  SendDlgItemMessage(w, kLabelAs, CB_SETCURSEL, 0, 0);
}

void Deactivate(const PrepSetManager& m, HWND w, int shot) {
  const int r = m.CheckActiveSelection(w, shot);
  // -2: CheckActiveSelection has already shown its message, so a second box would be one too many.
  if (r == -2) return;
  if (r < 0) {
    Say(w, "There must be an active prepset to deactivate.", MB_ICONINFORMATION);
    return;
  }
  m.scene->Begin(QM_BEGIN_TAG);
  // Just the flag goes; the shot's settings are neither stored in the set nor changed.
  m.scene->SetPrepSetActive(r, 0);
  m.scene->Accept("Deactivate prepset.");
}

void Reset(const PrepSetManager& m, HWND w, int shot) {
  QilI* s = m.scene;
  const int r = m.CheckActiveSelection(w, shot);
  if (r == -2) return;
  // Asked only when a set is active, since without one there is no prepset for the reset to touch.
  if (r >= 0 && Say(w,
                    "This will reset the current prepset. If you want to reset the image preprocessor without "
                    "changing the current prepset, Deactivate first.",
                    MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
    return;
  s->Begin(QM_BEGIN_TAG);
  m.ValidateShots(shot, 0);
  s->ResetShotPreprocessor(shot);
  s->InitShotStabilizer(shot, 0);
  s->SyncAspects(shot, 0);
  m.ValidateShots(shot, 1);
  s->Accept("Reset image preprocessor");
}

void Activate(const PrepSetManager& m, HWND w, int shot) {
  QilI* s = m.scene;
  const int c = m.GetSingleSelection(w, shot, "activate");
  if (c < 0) return;
  const int a = s->GetActivePrepSet(shot);
  // The row that takes the current settings before the switch, -1 for none.
  int store = -1;
  // Re-activating the active set: Yes stores into it and then loads the same values back; No
  // leaves store at -1, so ApplyPrepSet reloads what the row held before.
  if (a >= 0 && a == c) {
    const int answer = Say(w,
                           "Re-activating the same prepset. Click YES to *store* the current settings to the "
                           "prepset. Click NO to *discard* preprocessor changes and reload the prior settings. "
                           "Click CANCEL to do nothing.",
                           MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return;
    if (answer == IDYES) store = c;
  } else if (a >= 0) {
    // Another set is active: it keeps the current settings without a question, and the switch
    // loses nothing.
    store = a;
  } else if (Say(w,
                 "Possible unsaved changes in the image preprocessor, proceed (YES)? If not (NO), create a new "
                 "prepset to contain the current settings before changing to this prepset.",
                 MB_YESNO | MB_ICONQUESTION) != IDYES) {
    // No set is active, so the current settings have nowhere to be stored and applying a set would
    // replace them; hence the question.
    return;
  }
  s->Begin(QM_BEGIN_TAG);
  m.ValidateShots(shot, 0);
  // Must come before ApplyPrepSet, which overwrites the shot's settings: the other way round, the
  // old set would receive the new one's values.
  if (store >= 0) s->StorePrepSet(shot, store);
  s->ApplyPrepSet(shot, c);
  s->SelectPrepSet(shot, c);
  s->SyncAspects(shot, 0);
  m.ValidateShots(shot, 1);
  s->Accept("Activate image preprocessor preset");
}

// True when the dialog ended with 1. It is modal, so p may live on the caller's stack; the dialog
// fills it in before it returns.
bool RunConfig(const PrepSetManager& m, HWND w, PrepConfigParams* p) {
  return DialogBoxParam(nullptr, kPrepSetConfigDialog, w, PrepSetConfigProc, reinterpret_cast<LPARAM>(p)) == 1;
}

void NewSet(const PrepSetManager& m, HWND w, int shot) {
  QilI* s = m.scene;
  if (m.CheckActiveSelection(w, shot) == -2) return;
  PrepConfigParams p;
  p.scene = s;
  p.shot = shot;
  if (!RunConfig(m, w, &p)) return;
  s->Begin(QM_BEGIN_TAG);
  // The current settings go to the set that was active before it is left, and then, below, to the
  // new set too. Both hold the same values at that moment, and later edits belong to the new one.
  if (int a = s->GetActivePrepSet(shot); a >= 0) s->StorePrepSet(shot, a);
  const int set = s->NewPrepSet(shot, p.name.Text());
  s->SetPrepSetNotes(set, p.description.Text() ? p.description.Text() : "");
  s->SetPrepSetFlags(set, p.groups);
  s->StorePrepSet(shot, set);
  s->SelectPrepSet(shot, set);
  // The one-row range leaves the new set as the shot's only selected one, ready for the commands
  // that want a single selection.
  MarkOnly(s, shot, set, set + 1);
  s->Accept("New image preprocessor preset");
}

void EditSet(const PrepSetManager& m, HWND w, int shot) {
  QilI* s = m.scene;
  const int set = m.GetSingleSelection(w, shot, "rename or alter");
  if (set < 0) return;
  PrepConfigParams p;
  p.scene = s;
  p.shot = shot;
  p.row = set;
  p.name.Set(NameOf(s, set).c_str());
  if (s->GetSafeType(A_PREPSET, set, PrepSetF::Notes) == DT_STR) s->GetString(&p.description, A_PREPSET, set, PrepSetF::Notes);
  // A missing Flags field means all groups (-1), as in PrepSetTipText. IntOf would give 0 here,
  // which is no group at all.
  p.groups = s->GetSafeType(A_PREPSET, set, PrepSetF::Flags) == DT_INT ? s->GetInt(A_PREPSET, set, PrepSetF::Flags) : -1;
  if (!RunConfig(m, w, &p)) return;
  s->Begin(QM_BEGIN_TAG);
  s->SetPrepSetName(set, p.name.Text());
  s->SetPrepSetNotes(set, p.description.Text() ? p.description.Text() : "");
  s->SetPrepSetFlags(set, p.groups);
  s->Accept("Rename/alter preset");
}

void ListClick(const PrepSetManager& m, HWND w, int shot) {
  QilI* s = m.scene;
  const bool ctrl = GetAsyncKeyState(VK_CONTROL) < 0, shift = GetAsyncKeyState(VK_SHIFT) < 0;
  const int item = static_cast<int>(SendDlgItemMessage(w, kList, LB_GETCURSEL, 0, 0));
  s->Continue("Select PrepSet");
  // A plain click starts a new selection; with Ctrl or Shift held, the marks already made stay.
  if (!ctrl && !shift) s->ClearPrepSetSelection(shot);
  if (item >= 0) {
    // The list holds one shot's sets, so an item's index is not its row; FillLists keeps the row
    // in the item data. LB_ERR (-1) fails the range check below.
    const int row = static_cast<int>(SendDlgItemMessage(w, kList, LB_GETITEMDATA, item, 0));
    if (row >= 0 && row < Rows(s)) s->SetPrepSetSelected(row, ctrl ? 0 : 1);
  }
  s->Accept("Select PrepSet");
}

// The list's tip names the set under the mouse; Undo and Redo name the
// step they would take.
void AnswerTip(PrepSetManager* m, HWND w, NMTTDISPINFO* req) {
  std::string text;
  // hwndFrom is taken as the control that the tip is for: its id picks the text, and the list
  // messages below go to it.
  const int id = GetDlgCtrlID(req->hdr.hwndFrom);
  if (id == kList) {
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(req->hdr.hwndFrom, &pt);
    // The answer has the nearest item in its low word and a nonzero high word when the point is
    // outside the list's client area. The count check covers an empty list, where no item can be
    // valid.
    const LRESULT hit = SendMessage(req->hdr.hwndFrom, LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
    const int item = LOWORD(hit);
    if (HIWORD(hit) == 0 && item < SendMessage(req->hdr.hwndFrom, LB_GETCOUNT, 0, 0))
      text = PrepSetTipText(m->scene, static_cast<int>(SendMessage(req->hdr.hwndFrom, LB_GETITEMDATA, item, 0)));
  } else if (id == kUndo || id == kRedo) {
    Str label;
    if (id == kUndo ? m->scene->DescribeUndo(&label, 0) : m->scene->DescribeRedo(&label, 0))
      text = std::string(id == kUndo ? "Undo " : "Redo ") + (label.Text() ? label.Text() : "");
    else {
      Str normal, english;
      // With no step to undo or redo, the button's general tip is shown instead.
      GetToolTipText(id == kUndo ? &TheUndoButtonTip : &TheRedoButtonTip, &normal, &english);
      text = normal.Text() ? normal.Text() : "";
    }
  }
  req->lpszText = strdup(text.c_str());  // the tooltip takes and frees an answer of its own
}

// Null until OnInit has stored the record and again after OnDestroy. Windows sends messages in
// both spans, so the dialog procedure tests the result before use.
PrepSetManager* ManagerOf(HWND w) { return reinterpret_cast<PrepSetManager*>(GetWindowLongPtr(w, GWLP_USERDATA)); }

// The remembered designation and all-shots switch (the record's values when
// none is stored), and the remembered top-left corner, the size kept.
void ReadSavedState(HWND w, PrepSetManager* m) {
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kManagerViewKind, m->modal, m->modal ? 0 : 1, w);
  double v = 0;
  // The stored number is accepted only if it equals one of kDesignations; anything else leaves the
  // current designation, so one of the radio buttons can be shown as checked.
  if (state.GetDouble("wrmode", &v, m->designation)) {
    for (int d : kDesignations)
      if (v == d) m->designation = d;
  }
  if (state.GetDouble("all_shots", &v, m->allShots)) m->allShots = v != 0;
  RECT placed;
  if (state.GetPlacement(&placed) && placed.left < placed.right)
    SetWindowPos(w, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  state.End();
}

void SaveState(HWND w, const PrepSetManager& m) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, w)) return;
  state.SetDouble("wrmode", m.designation);
  state.SetDouble("all_shots", m.allShots);
  state.End();
}

void OnInit(HWND w, PrepSetManager* m) {
  // First of all, because the calls below can send messages to this window, and the dialog
  // procedure finds the record through this pointer.
  SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<intptr_t>(m));
  m->window = w;
  AdjustDialogOnOpen(w, kPrepSetManagerDialog);
  SceneManagers& sm = Managers()[m->scene];
  (m->modal ? sm.modal : sm.floating) = w;
  // Before FillLists, which checks the radio buttons and the all-shots box from the values read
  // here.
  ReadSavedState(w, m);
  if (m->modal) EnableWindow(GetDlgItem(w, kPreprocessor), FALSE);
  // The order matters: LabelAs turns the item's index into the kind.
  for (const char* label : {"Label as...", "Scene", "Imported", "Preference"})
    SendDlgItemMessage(w, kLabelAs, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
  SendDlgItemMessage(w, kLabelAs, CB_SETCURSEL, 0, 0);
  // The modal manager offers Undo and Redo itself; the floating one hides the two buttons.
  if (m->modal) {
    GivePanelIcon(w, kUndo, kIconUndo);
    GivePanelIcon(w, kRedo, kIconRedo);
  } else {
    ShowWindow(GetDlgItem(w, kUndo), SW_HIDE);
    ShowWindow(GetDlgItem(w, kRedo), SW_HIDE);
  }
  ShowWindow(w, SW_SHOW);
  m->tooltips = CreateDialogToolTips(m->scene, kTips, w, 0);
  // On the refresh list the manager follows the current shot as it changes.
  AddViewWindow(m->scene, w);
  // After the handle and the saved state are in place: it fills the lists from the scene and the
  // checks from the record.
  m->FillLists(w);
  UIEventNotes::Post(kPrepSetManagerDialog, w, 4);
}

// Reached from WM_DESTROY whichever way the window closes. It ends the record's life, so
// everything that needs m->scene or m->tooltips comes before the delete.
void OnDestroy(HWND w, PrepSetManager* m) {
  VuCache::CloseWindowState(&TheVuCache, w);
  UIEventNotes::Post(kPrepSetManagerDialog, w, 5);
  RemoveViewWindow(m->scene, w);
  auto it = Managers().find(m->scene);
  if (it != Managers().end()) (m->modal ? it->second.modal : it->second.floating) = nullptr;
  if (m->tooltips) DestroyWindow(m->tooltips);
  // Cleared before the delete: messages that still arrive, such as WM_NCDESTROY, then find no
  // manager instead of a freed one.
  SetWindowLongPtr(w, GWLP_USERDATA, 0);
  delete m;
}

}  // namespace

// The shot is remembered by its unique id, since rows move when shots are added or removed. -1
// when no shot has that id any longer.
int PrepSetManager::ShownShotRow() const {
  for (int i = 0, n = scene->GetCount(A_SHOT); i < n; ++i)
    if (scene->GetShotUniqueID(i) == shownShot) return i;
  return -1;
}

int PrepSetManager::CountSelected(int shot) const {
  int count = 0;
  for (int i = 0, n = Rows(scene); i < n; ++i) count += OfShot(scene, i, shot) && IntOf(scene, i, PrepSetF::Selected);
  return count;
}

// Returns the active set's row, -1 when there is none, or -2 when the selection contradicts it and
// the user has been told. Callers must treat -1 and -2 apart: -1 is a permitted state, -2 means
// stop.
int PrepSetManager::CheckActiveSelection(HWND w, int shot) const {
  if (!Rows(scene)) return -1;
  const int active = scene->GetActivePrepSet(shot);
  const int selected = CountSelected(shot);
  // Accepts an empty selection or the active set as the sole selected one. Two selected sets fail
  // even if one of them is active.
  if (!selected || (selected == 1 && active >= 0 && IntOf(scene, active, PrepSetF::Selected))) return active;
  Say(w, "Either only the active prepset should be selected, or nothing should be selected.", MB_ICONINFORMATION);
  return -2;
}

// Returns the row if exactly one set of the shot is selected, otherwise -1 with a message that
// ends in `verb`; a null verb keeps it silent.
int PrepSetManager::GetSingleSelection(HWND w, int shot, const char* verb) const {
  int found = -1, count = 0;
  for (int i = 0, n = Rows(scene); i < n; ++i)
    if (OfShot(scene, i, shot) && IntOf(scene, i, PrepSetF::Selected)) found = i, ++count;
  if (count == 1) return found;
  if (verb) Say(w, (std::string("Please pre-select exactly one prepset to ") + verb).c_str(), MB_ICONEXCLAMATION);
  return -1;
}

// Leaves a free name alone. Otherwise a taken "Day" becomes "Day Copy", "Day Copy" becomes "Day
// Copy 1", and "Day Copy 3" becomes "Day Copy 4", each counting on until a name is free on the
// shot.
void PrepSetManager::MakeCopyNameUnique(int shot, int set) const {
  std::string name = NameOf(scene, set);
  if (!NameTaken(scene, shot, set, name)) return;
  long counter = 0;
  const std::string tail = " Copy";
  const size_t mid = name.find(" Copy ");
  if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
    // The old suffix is cut off first, so that copies of copies do not grow to "Day Copy Copy".
    name.resize(name.size() - tail.size());
    counter = 1;
  } else if (mid != std::string::npos && std::isdigit(static_cast<unsigned char>(name[mid + 6]))) {
    // The first " Copy " followed by a digit counts, and whatever stands after the number is
    // dropped. A name that ends in " Copy " has the string's terminator at mid + 6, which is no
    // digit, and so keeps its text.
    counter = std::strtol(name.c_str() + mid + 6, nullptr, 10) + 1;
    name.resize(mid);
  }
  // Ends because the shot has finitely many sets. Counter 0 gives the bare " Copy", which is why
  // that form is tried first for a plain name.
  for (;; ++counter) {
    const std::string candidate = counter ? name + " Copy " + std::to_string(counter) : name + " Copy";
    if (!NameTaken(scene, shot, set, candidate)) {
      scene->SetPrepSetName(set, candidate.c_str());
      return;
    }
  }
}

// Opens no undo step of its own: the caller must have one open around it, since the records are
// put straight into the scene.
void ApplyOutputPrepSetToShot(QilI* s, int shot, int set) {
  // The settings change what the reader itself delivers (size, pads), so
  // both sides reopen the shot rather than only evicting stale frames.
  s->Put(new UndoValidateShot(s, shot, 0, 1, 1));
  // Apply, select, then sync the aspects, the same order as in Activate, except that nothing is
  // stored from the settings being replaced.
  s->ApplyPrepSet(shot, set);
  s->SelectPrepSet(shot, set);
  s->SyncAspects(shot, 0);
  s->Put(new UndoValidateShot(s, shot, 1, 1, 1));
  s->ReopenShot(shot);
}

// Called in pairs around a change to a shot's settings, inside an open step: first with after = 0,
// then with after = 1, and with the same shot.
void PrepSetManager::ValidateShots(int shot, int after) const {
  const int shots = scene->GetCount(A_SHOT);
  // A negative shot runs over all of them: with 4 shots, -1 gives 0 .. 3, while 2 gives 2 alone.
  for (int i = shot < 0 ? 0 : shot; i < (shot < 0 ? shots : shot + 1); ++i) scene->Put(new PSMValidateShot(scene, i, after));
  // Before the change there is only the record to put; the frames go stale once the settings have
  // changed.
  if (!after) return;
  for (int i = shot < 0 ? 0 : shot; i < (shot < 0 ? shots : shot + 1); ++i) scene->InvalidateShotFrames(i, 1);
  if (modal && parent) SendMessage(parent, WMU_PANELREFRESH, 0, 0);
}

// Rebuilds the controls from the scene and the record. It can be called at any time, and Command
// ends with it, so the window keeps no list state of its own.
void PrepSetManager::FillLists(HWND w) {
  const int shots = scene->GetCount(A_SHOT);
  SendDlgItemMessage(w, kShotBox, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < shots; ++i) {
    const int cam = scene->GetShotCamera(i);
    Str name;
    // A shot without a camera or a name still gets an entry, an empty one: the box's index must
    // equal the shot's row, as the kShotBox command reads it back that way.
    if (cam >= 0 && scene->GetSafeType(A_OBJ, cam, ObjF::Name) == DT_STR) scene->GetString(&name, A_OBJ, cam, ObjF::Name);
    SendDlgItemMessage(w, kShotBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Text() ? name.Text() : ""));
  }
  const int64_t current = scene->activeShot >= 0 && scene->activeShot < shots ? scene->GetShotUniqueID(scene->activeShot) : -1;
  // Follows the active shot only when that changes. With shot id 10 active, picking 20 in the box
  // sets shownShot to 20 and leaves seenShot at 10, so refreshes keep 20; when 30 becomes active,
  // both turn to 30.
  if (current != seenShot) shownShot = seenShot = current;
  const int s = ShownShotRow();
  // A row of -1 clears the box's selection.
  SendDlgItemMessage(w, kShotBox, CB_SETCURSEL, s, 0);
  SendDlgItemMessage(w, kList, LB_RESETCONTENT, 0, 0);
  for (int i = 0, n = Rows(scene); i < n; ++i) {
    if (!OfShot(scene, i, s)) continue;
    std::string text = NameOf(scene, i);
    const int kind = IntOf(scene, i, PrepSetF::Kind);
    if (kind == 1) text += " (imported)";
    if (kind == 2) text += " (preference)";
    const LRESULT item = SendDlgItemMessage(w, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The row in the scene's table, by which ListClick and AnswerTip find the set again. It holds
    // until rows are added or deleted, after which the list has to be refilled.
    SendDlgItemMessage(w, kList, LB_SETITEMDATA, item, i);
    if (IntOf(scene, i, PrepSetF::Selected)) SendDlgItemMessage(w, kList, LB_SETSEL, TRUE, item);
  }
  for (int k = 0; k < 5; ++k)
    SendDlgItemMessage(w, kDesignationIds[k], BM_SETCHECK, designation == kDesignations[k] ? BST_CHECKED : BST_UNCHECKED, 0);
  SendDlgItemMessage(w, kAllShotsBox, BM_SETCHECK, allShots ? BST_CHECKED : BST_UNCHECKED, 0);
}

void PrepSetManager::Command(HWND w, int id, int code) {
  const int s = ShownShotRow();
  UIEventNotes::Post(id, w, 1);
  // Tells whether other views need a refresh. Cases that leave the scene alone clear it; commands
  // the user cancels inside their helper still count as changed, which costs no more than a
  // redraw.
  bool changed = true;
  switch (id) {
    case kUndo: scene->Undo(0); SyncActiveObject(scene); break;
    case kRedo: scene->Redo(); SyncActiveObject(scene); break;
    case kShotBox: {
      changed = false;
      if (code != CBN_SELCHANGE) break;
      const int row = static_cast<int>(SendDlgItemMessage(w, kShotBox, CB_GETCURSEL, 0, 0));
      // Changes the shown shot only, not the scene's active one; seenShot stays, so the FillLists
      // below keeps this choice.
      if (row >= 0 && row < scene->GetCount(A_SHOT)) shownShot = scene->GetShotUniqueID(row);
      break;
    }
    case kList:
      // Posted, not called: Activate may open message boxes, and the list box should first finish
      // handling the double click.
      if (code == LBN_DBLCLK) PostMessage(w, WM_COMMAND, kActivate, 0);
      else if (code == LBN_SELCHANGE) ListClick(*this, w, s);
      else changed = false;
      break;
    case kDeselectAll: SetAllMarks(*this, s, 0, "Unselect all prepsets"); break;
    case kSelectAll: SetAllMarks(*this, s, 1, "Select all prepsets"); break;
    case kInvert: SetAllMarks(*this, s, 2, "Invert prepset selection"); break;
    case kDelete: DeleteSelected(*this, w, s); break;
    case kCopy: CopySelected(*this, s); changed = false; break;
    case kPaste: PasteClipboard(*this, s); break;
    case kDuplicate: DuplicateSelected(*this, s); break;
    case kNew: NewSet(*this, w, s); break;
    case kEdit: EditSet(*this, w, s); break;
    case kActivate: Activate(*this, w, s); break;
    case kReset: Reset(*this, w, s); break;
    case kDeactivate: Deactivate(*this, w, s); break;
    case kReload:
      // Kind 2 labels the sets as preferences; the import from a file below passes 1.
      Import(*this, w, s, 2, PreferencesFile().c_str(), "Import prepsets from your preferences");
      break;
    case kImport: {
      Str& path = RememberedPath();
      if (!RunFileDialogStr(0, &path, 260, kFilter, "Open Image Preprocessor Prepset File", w, 12)) {
        changed = false;
        break;
      }
      Import(*this, w, s, 1, path.Text(), "Import prepsets from file");
      break;
    }
    case kExport: ExportToFile(*this, w, s); changed = false; break;
    case kSavePrefs: SaveAsPreferences(*this, w, s); changed = false; break;
    case kAllShotsBox: allShots = !allShots; changed = false; break;
    case kLabelAs:
      if (code == CBN_SELCHANGE) LabelAs(*this, w, s);
      else changed = false;
      break;
    case kPreprocessor:
      changed = false;
      // No active set (-1) passes as well; just a selection that contradicts the active set holds
      // the launch back.
      if (CheckActiveSelection(w, s) != -2 && scene->mainWindow) SendMessage(scene->mainWindow, WM_COMMAND, 40147, 0);
      break;
    default:
      changed = false;
      // The designation buttons arrive here; an id that is none of them changes nothing.
      for (int k = 0; k < 5; ++k)
        if (id == kDesignationIds[k]) designation = kDesignations[k];
      break;
  }
  if (changed) Refresh(*this);
  // Runs for unchanged scenes too, as the designation, the all-shots box and the shown shot live
  // in the record and must show.
  FillLists(w);
  UIEventNotes::Post(id, w, 2);
}

INT_PTR PrepSetManagerProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  PrepSetManager* m = ManagerOf(w);
  INT_PTR painted = 0;
  // The colour handler sees each message but WM_PAINT first, and what it handles does not reach
  // the switch.
  if (msg != WM_PAINT && HandlePrefColourMessage(w, msg, wParam, &painted)) return painted;
  switch (msg) {
    case WM_INITDIALOG: OnInit(w, reinterpret_cast<PrepSetManager*>(lParam)); return TRUE;
    case WM_COMMAND:
      if (m) m->Command(w, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WMU_PANELREFRESH:
      if (m) m->FillLists(w);
      return TRUE;
    case WMU_SAVEVIEWSTATE:
      if (m) SaveState(w, *m);
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (m && hdr && hdr->code == kTipGetDispInfo) AnswerTip(m, w, reinterpret_cast<NMTTDISPINFO*>(lParam));
      return TRUE;
    }
    case WM_CLOSE:
      // The shown shot's cached frames are dropped on closing; with no such shot the call is left
      // out, as -1 is not a row.
      if (m && m->ShownShotRow() >= 0) m->scene->InvalidateShotFrames(m->ShownShotRow(), 1);
      // A modal dialog must end through EndDialog, or DialogBoxParam would not return properly.
      // Both ways lead to WM_DESTROY and so to OnDestroy.
      if (m && m->modal) EndDialog(w, 0);
      else DestroyWindow(w);
      return TRUE;
    case WM_DESTROY:
      if (m) OnDestroy(w, m);
      return FALSE;
    default: return FALSE;
  }
}

// With an owner the manager runs modally and the call returns when it closes. Without one it
// toggles: an open floating manager is closed, otherwise one is created.
void OpenPrepSetManager(QilI* scene, HWND owner) {
  SceneManagers& sm = Managers()[scene];
  if (!owner && sm.floating) {
    SendMessage(sm.floating, WM_CLOSE, 0, 0);
    return;
  }
  // The window takes the record over and OnDestroy deletes it, so m must not be used after
  // DialogBoxParam returns.
  auto* m = new PrepSetManager;
  m->scene = scene;
  m->modal = owner ? 1 : 0;
  m->parent = owner;
  if (owner) {
    DialogBoxParam(nullptr, kPrepSetManagerDialog, owner, PrepSetManagerProc, reinterpret_cast<LPARAM>(m));
    return;
  }
  if (!CreateDialogParam(nullptr, kPrepSetManagerDialog, scene->mainWindow, PrepSetManagerProc, reinterpret_cast<LPARAM>(m)))
    delete m;
}

HWND FloatingPrepSetManager(QilI* scene) {
  // Looked up with find, so that asking does not create an entry for the scene.
  auto it = Managers().find(scene);
  return it == Managers().end() ? nullptr : it->second.floating;
}

// The notes, then the groups the set affects on a line of their own. A row out of range gives an
// empty text, as can happen when the list is older than the scene.
std::string PrepSetTipText(QilI* scene, int row) {
  std::string text;
  if (row < 0 || row >= Rows(scene)) return text;
  if (scene->GetSafeType(A_PREPSET, row, PrepSetF::Notes) == DT_STR) {
    Str notes;
    scene->GetString(&notes, A_PREPSET, row, PrepSetF::Notes);
    text = notes.Text() ? notes.Text() : "";
  }
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') text += "\r\n";
  text += "Affects:";
  const int groups = scene->GetSafeType(A_PREPSET, row, PrepSetF::Flags) == DT_INT
                         ? scene->GetInt(A_PREPSET, row, PrepSetF::Flags) : -1;
  // -1 has every bit set and would list the six names; it is shown as "All" instead.
  if (groups == -1) return text + " All";
  // Indexed by bit: groups 5 (bits 0 and 2) gives "Affects: Rez Blur", and 0 gives "Affects:
  // nothing".
  static const char* const kNames[] = {" Rez", " Color", " Blur", " Lens", " Stab", " ROI"};
  bool any = false;
  for (int k = 0; k < 6; ++k)
    if (groups & (1 << k)) text += kNames[k], any = true;
  return any ? text : text + " nothing";
}

// 0 for a scene with no entry yet as well as after a copy that found nothing selected.
int PrepSetClipboardCount(QilI* scene) {
  auto it = Managers().find(scene);
  return it == Managers().end() ? 0 : it->second.clipRows;
}
