/*
 * Runs a modal window over the installed-script check: a list each for the system and user
 * folders, with buttons that copy, delete or open their contents. A ScriptVerification record
 * handed in by ShowScriptTidyUp carries the findings. The window procedure keeps its pointer in
 * the window's user data from WM_INITDIALOG to WM_DESTROY and passes it to the handlers. Command
 * answers a few fixed ids directly and looks the group buttons up in kGroups. Closing scans the
 * folders again and asks for confirmation while suppressed scripts remain.
 */
#include "script/dialogs/tidyupdlg.h"

#include <string>
#include <vector>

#include "core/dlganchor.h"
#include "core/base/globals.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "script/tmscatalog.h"
#include "script/veriscript.h"
#include "core/cliptext.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"

namespace {

// Command tests these ids before it searches kGroups. They must agree with the dialog template and
// with the rows in kTidyTips and kAnchoring.
constexpr int kSystemList = 2313, kUserList = 2314, kNovelBox = 2331, kRescan = 6;
// Both arrive in the high word of WM_COMMAND's wParam. 2 is the list box's own LBN_DBLCLK, while
// 30 is outside the standard list box notifications, so the Delete key works only if something
// else sends that code.
constexpr WORD kDoubleClick = 2, kDeleteKey = 30;
constexpr char kCaption[] = "Quillmere";

const ToolTipRow kTidyTips[] = {
    {2329, "Click this button to open Quillmere's system script folder in an external file explorer."},
    {2318, "Copy onto the clipboard the list of novel scripts in the system script area: those that aren't part of "
           "the current Quillmere distribution."},
    {2319, "Copy onto the clipboard the list of misplaced scripts in the system script area: those that are in the "
           "current distribution but at a different location. These are probably manually-installed leftovers "
           "from earlier distributions."},
    {2320, "Copy onto the clipboard the list of all scripts in the system script area that aren't part of the "
           "current distribution: novel and misplaced."},
    {2313, "This listbox is showing the contents of Quillmere's system script folder. Double-click a file for more "
           "information. You can select a file and press the delete key to delete an individual file."},
    {2315, "Delete the *novel* scripts in the system script area: those that aren't part of the current Quillmere "
           "distribution."},
    {2316, "Delete the *misplaced* scripts in the system script area: those that are in the current distribution "
           "but at a different location. These are probably manually-installed leftovers from earlier "
           "distributions."},
    {2317, "Delete *all* scripts in the system script area that aren't part of the current distribution."},
    {2330, "Click this button to open your user script folder in an external file explorer."},
    {2325, "Copy onto the clipboard the list of novel scripts from your user script area: those that aren't part "
           "of the current Quillmere distribution."},
    {2326, "Copy onto the clipboard the list of misplaced scripts from your user script area: those that are in "
           "the current distribution but at a different location. These are probably manually-installed leftovers "
           "from earlier distributions."},
    {2327, "Copy onto the clipboard the list of scripts from your user script area that OVERRIDE the same official "
           "script in the system area. These are either scripts that you previously installed manually, or that "
           "you have modified (check for improvements in the system script!)"},
    {2328, "Copy onto the clipboard the list of ALL scripts from your user script area."},
    {2314, "This listbox is showing the contents of your own user script folder. Double-click a file for more "
           "information. You can select a file and press the delete key to delete an individual file."},
    {2321, "Delete the *novel* scripts in your user script area: those that aren't part of the current Quillmere "
           "distribution."},
    {2322, "Delete the *misplaced* scripts in your user script area: those that are in the current distribution "
           "but at a different location (in the system script folder). These are probably manually-installed "
           "leftovers from earlier distributions."},
    {2323, "Delete the scripts from your user script area that OVERRIDE the same official script in the system "
           "area. These are either scripts that you previously installed manually, or that you have modified "
           "(check for improvements in the system script!)"},
    {2324, "Delete *ALL* scripts in your user script area!"},
    {6, "Re-scans the folder areas and refreshes the display here. Click this after you've made some changes "
        "through an external file explorer."},
    {2331, "When checked, shows files that either you have added, or that are left from a prior version of "
           "Quillmere but don't appear in the current version. Unchecked, such files are hidden. Affects both "
           "system and user folder display."},
    {1, "Closes this display and continues onwards. Any files listed as 'misplaced' will be IGNORED and not "
        "available on the Script, File Import, or File Export menus."},
    {0, nullptr},
};
const ToolTipTable kTidyTipTable("verifyscripts", kTidyTips);

// Control ids and anchor flags, in template order.
const struct {
  int id, flags;
} kAnchoring[] = {{2329, 2},    {2318, 0},    {2319, 0},    {2320, 0},    {2313, 0x12}, {2315, 0x0A},
                  {2316, 0x0A}, {2317, 0x0A}, {2330, 0x52}, {2325, 5},    {2326, 5},    {2327, 5},
                  {2328, 5},    {2314, 0x43}, {2321, 0x0F}, {2322, 0x0F}, {2323, 0x0F}, {2324, 0x0F},
                  {6, 5},       {2331, 7},    {1, 0x0F}};
// Taken from the table, so a new row in kAnchoring also enlarges gAnchors and the loops that use
// it.
constexpr int kAnchorCount = sizeof kAnchoring / sizeof kAnchoring[0];
DlgAnchor gAnchors[kAnchorCount];
// Where the dialog was when it last closed in this run (zero size before).
RECT gPlace{};

// One row for each group button. The user field picks the folder (1 user, 0 system) and cls the
// kind of file: -1 novel, 0 misplaced, -2 overriding, 1 all. A null format marks a copy button. So
// 2323 with 1 and -2 deletes user scripts that override system ones, and 2327 copies the same set.
const struct {
  int id, user, cls;
  const char* format;  // delete buttons only
  // Set on the delete buttons whose set takes in novel files (cls -1 or 1) and handed to
  // DeleteFiles. Copy rows never read it.
  int needsBox;
} kGroups[] = {
    {2315, 0, -1, "Delete %d non-factory system scripts? This cannot be undone.", 1},
    {2316, 0, 0, "Delete %d misplaced system scripts? This cannot be undone.", 0},
    {2317, 0, 1, "Delete all (%d) suspect scripts? This cannot be undone.", 1},
    {2321, 1, -1, "Delete %d user-supplied scripts? This cannot be undone.", 1},
    {2322, 1, 0, "Delete %d mis-placed system scripts in the user folder? This cannot be undone.", 0},
    {2323, 1, -2, "Delete %d user scripts that override system scripts? This cannot be undone.", 0},
    {2324, 1, 1, "Delete all (%d) user-folder scripts? This cannot be undone.", 1},
    {2318, 0, -1, nullptr, 0},
    {2319, 0, 0, nullptr, 0},
    {2320, 0, 1, nullptr, 0},
    {2325, 1, -1, nullptr, 0},
    {2326, 1, 0, nullptr, 0},
    {2327, 1, -2, nullptr, 0},
    {2328, 1, 1, nullptr, 0},
};

// Null until Init stores the pointer, and null again once WM_DESTROY has cleared it.
ScriptVerification* RecordOf(HWND dlg) {
  return reinterpret_cast<ScriptVerification*>(GetWindowLongPtr(dlg, GWLP_USERDATA));
}

void Collect(const ScriptVerification* r, int user, int cls, std::vector<std::string>* out) {
  if (user)
    r->CollectUserFiles(cls, out);
  else
    r->CollectSystemFiles(cls, out);
}

// Proceed or close: with misplaced scripts left, the user confirms that
// they stay out of the menus.
void Finish(HWND dlg, ScriptVerification* r, int id) {
  // Scans again first, so that the count below reflects deletions made while the window was open.
  VerifyInstalledScripts(r->scene, r);
  if (!r->suppressed.empty()) {
    Str text;
    text.Printf("A total of %d scripts are misplaced and will be suppressed and unavailable in Quillmere. We highly "
                "recommend you fix this, typically by deleting or renaming the listed extraneous scripts. Please "
                "see the section Script Tidy Up in the manual for more information. This message cannot be "
                "suppressed.",
                static_cast<int>(r->suppressed.size()));
    // Cancel here skips EndDialog, so the window stays open for more tidying.
    if (MessageBox(dlg, text, kCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL) return;
  }
  EndDialog(dlg, id);
}

// Handles a notification from either list. The selected row indexes the displayed lines, which are
// not the same sequence as the scanned files.
void ListCommand(HWND dlg, ScriptVerification* r, int id, WORD code) {
  const int user = id == kUserList;
  const std::vector<std::string>& lines = user ? r->userLines : r->systemLines;
  const int sel = static_cast<int>(SendDlgItemMessage(dlg, id, LB_GETCURSEL, 0, 0));
  // LB_GETCURSEL gives -1 when nothing is selected. The upper check guards the vector if list box
  // and lines ever differ in length.
  if (sel < 0 || sel >= static_cast<int>(lines.size())) return;
  const std::string& rel = lines[static_cast<size_t>(sel)];
  if (code == kDoubleClick) {
    const std::vector<std::string>& files = user ? r->userFiles : r->systemFiles;
    // DescribeFile wants an index into the files, not the row, so the path is looked up by name:
    // row 2 may turn out to be files[5]. A line with no matching file, such as a missing official
    // script, falls through to the message below.
    for (size_t i = 0; i < files.size(); ++i)
      if (CompareUpper(files[i].c_str(), rel.c_str()) == 0) {
        r->DescribeFile(user, static_cast<int>(i), rel.c_str());
        return;
      }
    MessageBox(dlg, "No further information is available.", kCaption, MB_OK | MB_ICONASTERISK);
    return;
  }
  // Other notifications, such as a selection change, end here, so that merely moving through the
  // list deletes nothing.
  if (code != kDeleteKey) return;
  // A line's path comes from the distribution's list for missing official
  // files; one that would lead out of the script folders is shown, never
  // deleted.
  if (!IsInsideRelativePath(rel.c_str())) {
    MessageBox(dlg, "This entry doesn't name a file inside the script folders; nothing was deleted.", kCaption,
               MB_OK | MB_ICONASTERISK);
    return;
  }
  const Str& folder = user ? r->userFolder : r->systemFolder;
  // A single file takes a %s prompt filled from the relative path, unlike the group buttons, whose
  // prompts take a count and pass a null name.
  r->DeleteFiles(0,
                 user ? "Delete the %s script from the user script folder? This cannot be undone."
                      : "Delete the %s script from the system script folder? This cannot be undone.",
                 {std::string(folder.Text()) + "/" + rel}, rel.c_str());
}

void Command(HWND dlg, ScriptVerification* r, int id, WORD code) {
  // Esc and the window's close box also arrive as IDCANCEL, so they too go through the
  // suppressed-scripts check.
  if (id == IDOK || id == IDCANCEL) return Finish(dlg, r, id);
  if (id == kRescan) {
    VerifyInstalledScripts(r->scene, r);
    r->FillLists(dlg);
    return;
  }
  // Toggling the box refills the lists from the findings already held, without scanning the
  // folders.
  if (id == kNovelBox) return r->FillLists(dlg);
  if (id == kSystemList || id == kUserList) return ListCommand(dlg, r, id, code);
  if (id == 2329 || id == 2330) {
    if (TheSceneInterface) OpenScriptFolder(TheSceneInterface, id == 2330);
    return;
  }
  // Ids are unique in kGroups, so the first match ends the search. An id found nowhere does
  // nothing.
  for (const auto& g : kGroups) {
    if (g.id != id) continue;
    std::vector<std::string> paths;
    Collect(r, g.user, g.cls, &paths);
    if (g.format) {
      r->DeleteFiles(g.needsBox, g.format, paths, nullptr);
    } else {
      std::string text;
      // Each path gets its own line, the last one included. An empty group puts an empty text on
      // the clipboard.
      for (const std::string& p : paths) text += p + "\n";
      CopyTextToClipboard(text.c_str());
    }
    return;
  }
}

void Init(HWND dlg, ScriptVerification* r) {
  // Must come first: later calls here can send messages back to the window procedure, which
  // ignores them while the record is null.
  SetWindowLongPtr(dlg, GWLP_USERDATA, reinterpret_cast<intptr_t>(r));
  AdjustDialogOnOpen(dlg, kScriptTidyUpDialog);
  r->dialog = dlg;
  for (int i = 0; i < kAnchorCount; ++i) {
    // The anchors are static and keep values from the previous opening, so each is reset before
    // its id and flags are filled in.
    gAnchors[i] = DlgAnchor{};
    gAnchors[i].id = kAnchoring[i].id;
    gAnchors[i].flags = kAnchoring[i].flags;
  }
  // Has to precede the resize below, which sends WM_SIZE and makes ApplyAnchors work from the
  // captured layout.
  CaptureAnchors(gAnchors, kAnchorCount, dlg);
  // On the first opening gPlace is all zero, so the width test fails and the dialog keeps its
  // initial place.
  if (gPlace.right > gPlace.left)
    SetWindowPos(dlg, nullptr, gPlace.left, gPlace.top, gPlace.right - gPlace.left, gPlace.bottom - gPlace.top,
                 SWP_NOZORDER);
  // Ticked before FillLists runs, because the box governs whether novel files are shown.
  if (r->tidy) SendDlgItemMessage(dlg, kNovelBox, BM_SETCHECK, BST_CHECKED, 0);
  r->FillLists(dlg);
  if (TheSceneInterface) CreateDialogToolTips(TheSceneInterface, kTidyTips, dlg, 0);
  UIEventNotes::Post(kScriptTidyUpDialog, dlg, 4);
}

}  // namespace

INT_PTR ScriptTidyUpDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(dlg, reinterpret_cast<ScriptVerification*>(lParam));
    return 1;
  }
  ScriptVerification* r = RecordOf(dlg);
  // Messages sent before WM_INITDIALOG or after WM_DESTROY find no record and get default
  // handling.
  if (!r) return 0;
  INT_PTR answer = 0;
  // Colour messages return their brush directly as the procedure's result, so the answer is passed
  // on unchanged.
  if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_SIZE:
      ApplyAnchors(gAnchors, kAnchorCount, dlg);
      InvalidateRect(dlg, nullptr, TRUE);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      UIEventNotes::Post(id, dlg, 1);
      // Even when this ends the dialog, the handle is good for the note that follows: EndDialog
      // only marks the dialog as finished, and the window is destroyed after the procedure
      // returns.
      Command(dlg, r, id, HIWORD(wParam));
      UIEventNotes::Post(id, dlg, 2);
      return 1;
    }
    case WM_DESTROY:
      // The record outlives the window, so its handle must not be left pointing at a destroyed
      // one.
      r->dialog = nullptr;
      UIEventNotes::Post(kScriptTidyUpDialog, dlg, 5);
      // The window still exists during WM_DESTROY, so its rectangle can be read here, in the
      // screen coordinates that Init later gives to SetWindowPos.
      GetWindowRect(dlg, &gPlace);
      SetWindowLongPtr(dlg, GWLP_USERDATA, 0);
      return 0;
    default:
      return 0;
  }
}

int ShowScriptTidyUp(QilI* scene, ScriptVerification* record) {
  // Set before the dialog starts, since rescanning and closing both read the scene from the
  // record.
  record->scene = scene;
  // Blocks until Finish ends the dialog, so the record must stay alive until then. The result is
  // IDOK or IDCANCEL, or -1 if the dialog could not be created.
  return static_cast<int>(DialogBoxParam(AppInstance, kScriptTidyUpDialog, GetDialogOwner(), ScriptTidyUpDlgProc,
                                         reinterpret_cast<LPARAM>(record)));
}
