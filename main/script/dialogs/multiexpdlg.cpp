/*
 * Runs the floating window that lists the stages of a multi-step export and lets the user add,
 * edit and run them. MultiExportDlgProc receives the messages and passes commands to
 * MultiExportDlgCommand, which changes the preset store and then refreshes the dialog from it. The
 * current stage is held in TheMultiExport as a uid and looked up again for each action. Store
 * edits sit between Begin and Accept or Cancel, or in a WFPStoreUnit; running a stage also opens
 * dialog scopes on scene and store, which must be closed together.
 */
#include "script/dialogs/multiexpdlg.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/text.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "panels/floatwin.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "scene/dialogs/namedlg.h"
#include "scene/qili.h"
#include "script/exportoverrides.h"
#include "script/filefilter.h"
#include "script/filetags.h"
#include "script/multiexport.h"
#include "script/tmscatalog.h"
#include "ui/panels/presetdlg.h"
#include "ui/panels/redit.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/vucache.h"
#include "ui/filedlg.h"
#include "ui/viewrefresh.h"

// Shared by the functions below: the open window or null, the uid of the current stage with 0 for
// none, and the last caret range of the file name field.
MultiExportState TheMultiExport;

namespace {

// The tooltip table below repeats these ids as plain numbers, so a changed id has to be changed
// there too.
enum {
  kFromPrefs = 2125, kUndo = 1406, kRedo = 1407, kSavePrefs = 2126, kCombo = 2123, kRunAll = 2558,
  kList = 2122, kExportName = 2545, kDuplicate = 2560, kFileName = 2544, kBrowse = 2128, kSaveSpec = 2570,
  kAddTag = 2546, kEnable = 2127, kRunSingle = 2557,
  kApplyExp = 2559, kExpLabel = 2552, kExpList = 2549, kAddExp = 2129, kSwap = 2556, kNoExpLabel = 2553,
  kNoExpList = 2550, kAddNoExp = 2547,
};
constexpr UINT kCaretTimer = 170;
constexpr int kMultiExportMenuId = 40496;
constexpr char kCaption[] = "Quillmere";
// The mark is also the click target: HitPart measures leading pieces of it to tell box, settings
// and run button apart. Both marks need the same layout, because the enabled one is measured for
// disabled lines as well.
constexpr char kEnabledMark[] = "\xE2\x98\x91  \xE2\x96\xB6||  \xE2\x96\xB6 ";   // ☑  ▶||  ▶
constexpr char kDisabledMark[] = "\xE2\x98\x90  \xE2\x96\xB7||  \xE2\x96\xB7 ";  // ☐  ▷||  ▷
constexpr char kNoBreakSpace[] = "\xC2\xA0";

// The undo and redo rows have no fixed text. Windows asks for it when the tip is shown, and
// ShowUndoTip answers with the step that is current then.
const ToolTipRow kMultiTips[] = {
    {2126, "Copy this set of export stages to your user presets area for later reuse."},
    {2125, "Copy your previously-saved export stages from your user area into this scene file."},
    {2123, "Select an exporter to create an export stage for."},
    {2558, "Run the entire multi-step export process (ie File/Export All.)"},
    {2122, "The list of export stages, which may include multiple stages of the same exporter. Double-click the "
           "checkbox to enable or disable a stage, double-click play/pause to adjust settings, double-click the "
           "play button to run a stage, or double-click an item to set a descriptive name. Use the delete key to "
           "remove a stage completely."},
    {2545, "The name of the exporter"},
    {2544, "The filename to which the export will be written; the filename is subject to tag substitution when "
           "the export is run, see the Add Tag selector."},
    {2560, "Duplicate the currently-selected export stage. It will have its own separate settings. "},
    {2546, "Paste a tag into the filename. You can move it around as needed. You can enter your own "
           "environment-variable tags with TWO brackets, like <<MY_ENVIRONMENT_VARIABLE_NAME>>."},
    {2570, "Keep this (tagged) file export name specification as a User preset for this particular exporter. This "
           "initial filename setting is used when you add this kind of exporter to the list using the 'Add "
           "Exporters' dropdown as a more specific Export folder preset. It will appear in the Folder Preset list "
           "on Edit Preferences. This button doesn't record any other export settings itself; your final filename "
           "setting will be recorded with the overall export preset. Clicking with an empty spec or RIGHT-CLICKING "
           "THIS BUTTON WILL REMOVE the exporter-specific filename preset. See also File/Project Tag Manager."},
    {2128, "Browse for the name of the file to be exported to. You can subsequently modify it to add tags."},
    {2556, "Switch the must-export and must-not-export lists."},
    {2559, "Apply the currently-selected stage's exporter settings to the Quillmere scene. Right-click to remove "
           "all export/don't export settings."},
    {1406, LPSTR_TEXTCALLBACK},
    {1407, LPSTR_TEXTCALLBACK},
    {0, nullptr},
};
const ToolTipTable kMultiTipTable("multiconfig", kMultiTips);

// The child index behind each line of the stage list.
std::vector<int> gLineStage;

// Null until Init stores the scene and again once WM_DESTROY has cleared it.
QilI* SceneOf(HWND dlg) { return reinterpret_cast<QilI*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

WFPreset* Stages() { return GetMultiExportStages(); }
// The uid is resolved at each call instead of keeping a pointer, since undo, redo or a run may
// remove or replace the preset. Callers must expect null.
WFPreset* CurrentStage() {
  return TheWFPStore && TheMultiExport.currentStage ? TheWFPStore->FindByUid(TheMultiExport.currentStage) : nullptr;
}

// A null preset, a missing value and a value without text all give "", so callers may pass the
// current stage unchecked.
std::string TextOf(const WFPreset* p, const char* name) {
  const WFValue* v = p ? p->FindValuePtr(name) : nullptr;
  return v && v->Text() ? v->Text() : "";
}

// The template the stage writes to: the tagged one, else the plain name.
std::string StageTemplate(const WFPreset* stage) {
  std::string t = TextOf(stage, "Tagged Export File");
  return t.empty() ? TextOf(stage, "Export File Name") : t;
}

// True also for null, so after a false answer the caller may use the pointer. The beep is given
// here and callers just return.
bool Refused(const WFPreset* p) {
  if (p && !p->IsLocked()) return false;
  MessageBeep(0);
  return true;
}

bool NameTaken(const WFPreset* stages, const char* name) {
  return stages && stages->FindChildIndexByName(name) >= 0;
}

void Warn(HWND dlg, const Str& errors) {
  if (!errors.IsEmpty()) MessageBox(dlg, errors, kCaption, MB_OK | MB_ICONEXCLAMATION);
}

// Sets the stage's template, with the plain name cleared, in one step.
void StoreTemplate(WFPreset* stage, const char* text) {
  stage->PutValue(WFValue::NewStr("Tagged Export File", text));
  // StageTemplate falls back on the plain name when the tagged one is empty. Without this line,
  // clearing the field would bring an old name back.
  stage->PutValue(WFValue::NewStr("Export File Name", ""));
}

// Runs the stage inside the open scene and store dialog scopes: a run that
// completed keeps its steps, a failed one takes back everything of the
// scopes. The current stage follows the stage's uid.
void RunStageInScopes(QilI* scene, HWND dlg, WFPreset* stage, int mode, const char* label) {
  Str errors;
  // The stage goes in by address because the run may put another preset, or null, in its place.
  // The uid is therefore taken from the pointer as it stands afterwards.
  const int ok = RunExportStage(scene, &stage, mode, &errors);
  if (stage) TheMultiExport.currentStage = stage->uid;
  if (ok) {
    // The caller opened a scope on the scene and one on the store. Both branches close the two
    // alike, so scene and presets stay in step.
    scene->DlgAccept(label, QM_BEGIN_TAG);
    TheWFPStore->DlgAccept(label, WFP_BEGIN_TAG);
  } else {
    scene->DlgCancel(QM_BEGIN_TAG);
    TheWFPStore->DlgCancel(WFP_BEGIN_TAG);
  }
  // Shown once the scopes are closed, so the message box does not hold them open.
  Warn(dlg, errors);
}

// Works in two steps inside one pair of scopes: the stage is created and accepted into the store,
// then run in mode 2. If that run fails, cancelling the scopes takes the new stage away as well.
void AddStage(QilI* scene, HWND dlg, int index) {
  // Puts the selector back on its prompt, which stands after the exporters: with 5 of them they
  // are 0 to 4 and the prompt is 5. Picking the prompt itself ends at the next line.
  SendDlgItemMessage(dlg, kCombo, CB_SETCURSEL, ExporterList.Count(), 0);
  if (index < 0 || index >= ExporterList.Count()) return;
  const char* exporter = ExporterList[index]->title.Text();
  scene->DlgStart(QM_BEGIN_TAG);
  TheWFPStore->DlgStart(WFP_BEGIN_TAG);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* stages = Stages();
  // Undoes the opening calls in reverse order: the store step first, then the store's scope, then
  // the scene's.
  auto cancel = [&](bool beep) {
    if (beep) MessageBeep(0);
    TheWFPStore->Cancel();
    TheWFPStore->DlgCancel(WFP_BEGIN_TAG);
    scene->DlgCancel(QM_BEGIN_TAG);
    RefreshMultiExportDialog(scene, dlg);
  };
  if (!stages || stages->IsLocked()) return cancel(true);
  WFPreset* chosen = RunPresetChoiceDialog(TheWFPStore, dlg, exporter, nullptr, nullptr, 0);
  // Null is not a cancel here: it means no preset was picked, and the stage starts from an empty
  // one named after the exporter.
  if (chosen == PresetChoiceCancelled()) return cancel(false);
  const std::string base = chosen ? chosen->name.Text() : exporter;
  Str name(base.c_str());
  // Numbers are added to the base name, not to the last attempt: if "Shot" and "Shot1" are taken
  // the result is "Shot2", not "Shot12".
  for (int n = 1; NameTaken(stages, name); ++n) name.Printf("%s%d", base.c_str(), n);
  WFPreset* stage = chosen ? chosen->Copy(1) : new WFPreset;
  stage->SetName(name);
  stage->SetType(exporter);
  stage->PutValue(WFValue::NewStr("Exporter name", exporter));
  Str spec;
  GetDefaultExportSpec(exporter, &spec);
  // This replaces the file name a chosen preset brought with it by the exporter's default.
  StoreTemplate(stage, spec);
  stage->PutValue(WFValue::NewDbl("Multi-export enabled", 0));
  stages->InsertChild(stage, -1);
  // Closes only the inner step. The two scopes stay open until RunStageInScopes accepts or cancels
  // them.
  TheWFPStore->Accept("Add new export stage");
  TheMultiExport.currentStage = stage->uid;
  // The list is refilled before the run so that the new stage is already shown and selected while
  // it runs.
  RefreshMultiExportDialog(scene, dlg);
  RunStageInScopes(scene, dlg, stage, 2, "Add export stage");
  RefreshMultiExportDialog(scene, dlg);
}

// The scopes are opened only once a stage is found, because RunStageInScopes is what closes them.
void RunStage(QilI* scene, HWND dlg, int mode) {
  WFPreset* stage = CurrentStage();
  if (!stage) return;
  scene->DlgStart(QM_BEGIN_TAG);
  TheWFPStore->DlgStart(WFP_BEGIN_TAG);
  RunStageInScopes(scene, dlg, stage, mode, "Run multi-export stage");
}

// Replaces the stages of one side by copies of the other's.
void CopyStages(QilI* scene, int fromSource, int toSource, const char* label) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  auto stagesOf = [](int src) {
    WFPStore* s = TheWFPStore;
    return s->FindChild(s->FindChild(s->Source(src), "Current", "CompletePreset"), "Exporters", "Exporters");
  };
  WFPreset* from = stagesOf(fromSource);
  WFPreset* to = stagesOf(toSource);
  // Only the destination must be unlocked; the source is just read.
  if (!from || !to || to->IsLocked()) {
    // A message the log showed in the last seconds stays on the status line.
    ErrorLog::ShowStatus(TheErrorLog, "Can't create presets, need to unlock?");
    TheWFPStore->Cancel();
    MessageBeep(0);
    return;
  }
  to->CopyChildrenFrom(from, 1, 0);
  TheWFPStore->Accept(label);
}

void InsertTag(HWND dlg, int index) {
  // The prompt stands after the last tag, at index kPickerTagCount, so picking it inserts nothing.
  SendDlgItemMessage(dlg, kAddTag, CB_SETCURSEL, kPickerTagCount, 0);
  WFPreset* stage = CurrentStage();
  if (index < 0 || index >= kPickerTagCount || !stage || Refused(stage)) return;
  WFPStoreUnit unit("Add tag to multi-export");
  const std::string text = StageTemplate(stage);
  const int len = static_cast<int>(text.size());
  // The stored caret may belong to a longer text than the stage has now, and substr throws for a
  // start past the end. Both ends are therefore brought into the text.
  const int g = std::clamp(TheMultiExport.caretStart, 0, len), f = std::clamp(TheMultiExport.caretEnd, 0, len);
  const std::string tag = kFileNameTags[index].tag;
  // A selected range is replaced. In "shot.abc" with the caret at 4 the tag "<x>" gives
  // "shot<x>.abc"; with 0 to 4 selected it gives "<x>.abc".
  const std::string out = text.substr(0, static_cast<size_t>(g)) + tag + text.substr(static_cast<size_t>(std::max(g, f)));
  // The caret moves behind the tag, to 7 in the first case, so a second tag picked at once follows
  // the first.
  TheMultiExport.caretStart = TheMultiExport.caretEnd = g + static_cast<int>(tag.size());
  StoreTemplate(stage, out.c_str());
}

// Asks for the stage's output file, starting where the stage would write.
void Browse(QilI* scene, HWND dlg) {
  WFPreset* stage = CurrentStage();
  // The lookup can precede the null test in Refused because TextOf accepts a null stage.
  const int index = FindExporterIndex(TextOf(stage, "Exporter name").c_str());
  if (index < 0 || Refused(stage)) return;
  Str path;
  StageOutputPath(scene, stage, index, &path);
  std::string ext(ExporterList[index]->extension.Text() ? ExporterList[index]->extension.Text() : "");
  if (ext.size() > 27) ext.resize(27);
  const std::string filter = ScriptFileFilter(ExporterList[index]->title, ext.c_str(), true);
  if (!RunFileDialogStr(1, &path, 260, filter.c_str(), "Select the desired output file name", dlg, 0)) return;
  // The store step opens only after the file dialog is confirmed, so a cancelled browse leaves no
  // undo entry.
  WFPStoreUnit unit("Set exporter file");
  // The plain name can stay as it is, since StageTemplate prefers a tagged name that is not empty.
  stage->PutValue(WFValue::NewStr("Tagged Export File", path));
}

// Fills one override list, keeping its selected line; the prefixed count.
int FillOverrideList(HWND dlg, int id, OverrideListContext* ctx, int kind) {
  const int count = BuildOverrideList(ctx, kind);
  // Read before the reset, which drops the selection. It is restored by position, not by text, and
  // -1 restores no selection.
  const LRESULT sel = SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0);
  SendDlgItemMessage(dlg, id, CB_RESETCONTENT, 0, 0);
  for (const std::string& line : ctx->out)
    SendDlgItemMessage(dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  SendDlgItemMessage(dlg, id, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
  return count;
}

void ChooseOverride(HWND dlg, int id) {
  HWND list = GetDlgItem(dlg, id);
  const LRESULT sel = SendMessage(list, CB_GETCURSEL, 0, 0);
  WFPreset* stage = CurrentStage();
  if (sel < 0 || !stage) return;
  const LRESULT len = SendMessage(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
  // A failed length query gives -1, which counts as 0. One more byte is needed for the terminator
  // CB_GETLBTEXT writes: 5 characters take 6 bytes.
  std::string entry(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, '\0');
  SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(entry.data()));
  // With the selection cleared, picking the same entry again still counts as a change and sends
  // CBN_SELCHANGE.
  SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  ToggleOverrideEntry(stage, id == kExpList ? 1 : 0, entry.c_str());
}

void ApplyOrClear(QilI* scene, HWND dlg, int code) {
  WFPreset* stage = CurrentStage();
  if (!stage) return;
  // A right-click arrives as another notification: it clears the lists.
  if (code != 0) return ClearOverrides(stage);
  Str messages;
  if (ApplyStageOverridesNow(scene, stage, &messages) && !messages.IsEmpty())
    MessageBox(dlg, messages, kCaption, MB_OK | MB_ICONEXCLAMATION);
}

void Rename(HWND dlg, WFPreset* stage) {
  if (Refused(stage)) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  Str name(stage->name);
  if (RunNameDialog(dlg, "Set Name", &name)) stage->SetName(name);
  // Reached after a cancelled name dialog too, because the step opened above has to be closed
  // either way.
  TheWFPStore->Accept("Set export pass name");
}

// Copies the current stage under a name the user must make unique. The settings come along, but
// the copy starts enabled, unlocked, without a source preset and with the exporter's default file
// name.
void Duplicate(HWND dlg) {
  WFPreset* stage = CurrentStage();
  WFPreset* stages = Stages();
  if (!stage || !stages) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  if (stages->IsLocked()) {
    MessageBeep(0);
    TheWFPStore->Accept("Add a duplicate export");
    return;
  }
  Str name(stage->name);
  // Ends only with a free name or a cancel. A taken name beeps and is offered again for editing.
  for (;;) {
    if (!RunNameDialog(dlg, "Set Name", &name)) {
      TheWFPStore->Cancel();
      return;
    }
    if (!NameTaken(stages, name)) break;
    MessageBeep(0);
  }
  const std::string exporter = TextOf(stage, "Exporter name");
  if (!exporter.empty()) {
    WFPreset* copy = stage->Copy(1);
    copy->PutValue(WFValue::NewDbl("Multi-export enabled", 1));
    Str spec;
    GetDefaultExportSpec(exporter.c_str(), &spec);
    copy->PutValue(WFValue::NewStr("Tagged Export File", spec));
    copy->SetName(name);
    // A copy of a locked stage would otherwise arrive locked and refuse every edit made through
    // this dialog.
    copy->locked = 0;
    copy->PutValue(WFValue::NewI64("SourcePresetID", 0));
    stages->InsertChild(copy, -1);
    TheMultiExport.currentStage = copy->uid;
  }
  TheWFPStore->Accept("Add a duplicate export");
}

// Stores the stage's file name template in the user's folder preferences under a key such as
// "Exporter: Abc". Code 1 or an empty template removes that entry instead, and removing one that
// is not there does no harm.
void KeepSpec(int code) {
  WFPreset* stage = CurrentStage();
  WFPreset* folders = TheWFPStore->GetFolderPrefs(WFSRC_USER);
  const std::string exporter = TextOf(stage, "Exporter name");
  if (!stage || exporter.empty() || !stage->FindValuePtr("Tagged Export File") || !folders || Refused(folders))
    return;
  const std::string key = "Exporter: " + exporter, tagged = TextOf(stage, "Tagged Export File");
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  if (code != 1 && !tagged.empty()) {
    folders->PutValue(WFValue::NewStr(key.c_str(), tagged.c_str()));
    TheWFPStore->Accept("Set exporter-specific filespec");
  } else {
    const int i = folders->FindValue(key.c_str());
    if (i >= 0) folders->DeleteValue(i);
    TheWFPStore->Accept("Clear exporter-specific filespec");
  }
}

// Which part of a stage line the x position falls in: 0 the box, 1 the
// settings, 2 the run button, 3 the name.
int HitPart(HWND list, int x) {
  HDC dc = GetDC(list);
  // Each string extends the one before, so its width is the right edge of that part measured from
  // the start of the line.
  const char* parts[] = {"\xE2\x98\x91 ", "\xE2\x98\x91  \xE2\x96\xB6|| ", kEnabledMark};
  for (int i = 0; i < 3; ++i) {
    RECT r{};
    DrawText(dc, parts[i], -1, &r, DT_CALCRECT);
    // Six pixels of slack are added to each edge. With widths of 20, 45 and 60, x = 24 is the box,
    // 50 the settings, 65 the run button and 66 the name.
    if (x < r.right + 6) {
      ReleaseDC(list, dc);
      return i;
    }
  }
  ReleaseDC(list, dc);
  return 3;
}

void ListCommand(QilI* scene, HWND dlg, int code, LPARAM lParam) {
  const int sel = static_cast<int>(SendDlgItemMessage(dlg, kList, LB_GETCURSEL, 0, 0));
  WFPreset* stages = Stages();
  if (code == LBN_SELCHANGE) {
    // The lines were built from an earlier state of the store, so the remembered child index is
    // checked against the present count before use.
    if (stages && sel >= 0 && sel < static_cast<int>(gLineStage.size()) &&
        gLineStage[static_cast<size_t>(sel)] < stages->ChildCount())
      TheMultiExport.currentStage = stages->Child(gLineStage[static_cast<size_t>(sel)])->uid;
    return;
  }
  WFPreset* stage = CurrentStage();
  if (!stage) return;
  // This notification removes the current stage, provided the stage list is not locked.
  if (code == 30) {
    if (Refused(stages)) return;
    WFPStoreUnit unit("Remove multi-export");
    stages->DeleteChild(stages->IndexOfChild(stage));
    // Drops the uid with the stage, so later commands find no current stage instead of searching
    // for a removed one.
    TheMultiExport.currentStage = 0;
    return;
  }
  if (code != LBN_DBLCLK) return;
  HWND list = GetDlgItem(dlg, kList);
  POINT at{};
  GetCursorPos(&at);
  ScreenToClient(list, &at);
  // The list's own notification carries its window; a caller that knows
  // the x position (a test) passes that instead.
  const int x = lParam && lParam != reinterpret_cast<LPARAM>(list) ? static_cast<int>(lParam) : at.x;
  // The parts are routed through the same commands as the buttons, so locks and undo steps apply
  // alike. The final 1 for the run button selects mode 1 where the settings part gets mode 2.
  switch (HitPart(list, x)) {
    case 0: return MultiExportDlgCommand(scene, dlg, kEnable, 0, 0);
    case 1: return MultiExportDlgCommand(scene, dlg, kRunSingle, 0, 0);
    case 2: return MultiExportDlgCommand(scene, dlg, kRunSingle, 0, 1);
    default: return Rename(dlg, stage);
  }
}

void ShowUndoTip(NMTTDISPINFO* info, int id) {
  Str tip, label;
  const bool undo = id == kUndo;
  const int any = undo ? TheWFPStore->DescribeUndo(&label, 0) : TheWFPStore->DescribeRedo(&label, 0);
  tip = undo ? "Undo " : "Redo ";
  // The fixed sentence replaces the prefix when the store has no step to describe.
  if (any)
    tip.AppendStr(label);
  else
    tip = undo ? "Undo the previous preset operation. Does not affect the *Quillmere* undo status."
               : "Redo the next preset operation. Does not affect the *Quillmere* undo status.";
  info->lpszText = strdup(tip.Text());  // the tooltip takes and frees an answer of its own
}

void Init(HWND dlg, QilI* scene) {
  // Stored first because MultiExportDlgProc ignores messages until it finds a scene here.
  SetWindowLongPtr(dlg, GWLP_USERDATA, reinterpret_cast<intptr_t>(scene));
  AdjustDialogOnOpen(dlg, kMultiExportDialog);
  TheMultiExport.dialog = dlg;
  for (int i = 0; i < ExporterList.Count(); ++i)
    SendDlgItemMessage(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ExporterList[i]->title.Text()));
  // Added after the exporters so that its index equals ExporterList.Count(), which AddStage relies
  // on. The tag selector's prompt follows the same rule with kPickerTagCount.
  SendDlgItemMessage(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Add exporters by selecting them here"));
  SendDlgItemMessage(dlg, kCombo, CB_SETCURSEL, ExporterList.Count(), 0);
  for (int i = 0; i < kPickerTagCount; ++i)
    SendDlgItemMessage(dlg, kAddTag, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kFileNameTags[i].description));
  SendDlgItemMessage(dlg, kAddTag, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("(Add filename tag)"));
  SendDlgItemMessage(dlg, kAddTag, CB_SETCURSEL, kPickerTagCount, 0);
  RefreshMultiExportDialog(scene, dlg);
  OpenFloatingWindowState(dlg, kMultiExportMenuId);
  CreateDialogToolTips(scene, kMultiTips, dlg, 0);
  AddViewWindow(scene, dlg);
  UIEventNotes::Post(kMultiExportDialog, dlg, 4);
  // The caret is sampled every 100 ms because InsertTag runs from the tag selector, and works from
  // the last sampled position.
  SetTimer(dlg, kCaretTimer, 100, nullptr);
}

}  // namespace

void FillExportStageList(HWND dlg, QilI*) {
  HWND list = GetDlgItem(dlg, kList);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  // Cleared together with the list box, before the early return, so no line index outlives its
  // line.
  gLineStage.clear();
  WFPreset* stages = Stages();
  if (!stages) return;
  // Shown by name; each line remembers its child index.
  std::vector<int> order;
  for (int i = 0; i < stages->ChildCount(); ++i) order.push_back(i);
  // strcmp puts capitals before small letters, and equal names keep their store order. Children
  // "b", "A", "a" give the lines A, a, b, and gLineStage holds 1, 2, 0.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return std::strcmp(stages->Child(a)->name.Text(), stages->Child(b)->name.Text()) < 0;
  });
  for (int i : order) {
    WFPreset* stage = stages->Child(i);
    int enabled = 0;
    stage->GetInt("Multi-export enabled", &enabled);
    Str line(enabled ? kEnabledMark : kDisabledMark);
    line.Append(kNoBreakSpace);
    line.AppendStr(stage->name);
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.Text()));
    gLineStage.push_back(i);
    // Refilling lost the selection, so it is set again by uid on the line just added, whose index
    // is the new size less one.
    if (stage->uid == TheMultiExport.currentStage)
      SendMessage(list, LB_SETCURSEL, gLineStage.size() - 1, 0);
  }
}

void RefreshMultiExportDialog(QilI* scene, HWND dlg) {
  FillExportStageList(dlg, scene);
  WFPreset* stage = CurrentStage();
  HWND field = GetDlgItem(dlg, kFileName);
  REdit* edit = REditOf(field);
  const HWND focus = GetFocus();
  // The field counts as being typed in when either the control or its inner edit window has the
  // focus. Its text is then left alone, as rewriting it would disturb the user's caret.
  const bool typing = focus && (focus == field || (edit && focus == edit->edit));
  SetDlgItemText(dlg, kExportName, stage ? stage->name.Text() : "");
  if (!typing && edit) REdit::SetText(edit, stage ? StageTemplate(stage).c_str() : "");
  if (!stage) {
    SendDlgItemMessage(dlg, kExpList, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(dlg, kNoExpList, CB_RESETCONTENT, 0, 0);
    return;
  }
  OverrideListContext ctx;
  ctx.scene = scene;
  ctx.overrides = FindOverridePreset(stage, false);
  Str label;
  // FillOverrideList is called for its side effect too: it refills the list while its count goes
  // into the label.
  label.Printf("Exported: (%d %s):", FillOverrideList(dlg, kExpList, &ctx, 1), "\xF0\x9F\x91\x8D");
  SetDlgItemText(dlg, kExpLabel, label);
  label.Printf("Not exported: (%d %s):", FillOverrideList(dlg, kNoExpList, &ctx, 0), "\xF0\x9F\x91\x8E");
  SetDlgItemText(dlg, kNoExpLabel, label);
}

// Cases that break go on to refresh the views and the dialog; those that return skip this because
// nothing changed or the refresh is already done.
void MultiExportDlgCommand(QilI* scene, HWND dlg, int id, int code, LPARAM lParam) {
  WFPStore* store = TheWFPStore;
  if (!store) return;
  switch (id) {
    case kUndo: store->Undo(0); break;
    case kRedo: store->Redo(); break;
    case kList:
      ListCommand(scene, dlg, code, lParam);
      // A new selection changes no preset, so only the dialog is refreshed and the other views are
      // spared.
      if (code == LBN_SELCHANGE) return RefreshMultiExportDialog(scene, dlg);
      break;
    case kCombo:
      if (code != CBN_SELCHANGE) return;
      AddStage(scene, dlg, static_cast<int>(SendDlgItemMessage(dlg, kCombo, CB_GETCURSEL, 0, 0)));
      break;
    case kFromPrefs: CopyStages(scene, WFSRC_USER, WFSRC_SCENE, "Copy exports from user settings"); break;
    case kSavePrefs: CopyStages(scene, WFSRC_SCENE, WFSRC_USER, "Copy to user settings"); break;
    case kEnable: {
      WFPreset* stage = CurrentStage();
      if (!stage || Refused(stage)) return;
      WFPStoreUnit unit("Toggle enable of multi-export");
      int enabled = 0;
      stage->GetInt("Multi-export enabled", &enabled);
      stage->PutValue(WFValue::NewDbl("Multi-export enabled", enabled ? 0 : 1));
      break;
    }
    case kAddTag:
      if (code != CBN_SELCHANGE) return;
      InsertTag(dlg, static_cast<int>(SendDlgItemMessage(dlg, kAddTag, CB_GETCURSEL, 0, 0)));
      break;
    case kRunSingle: RunStage(scene, dlg, lParam ? 1 : 2); break;
    case kRunAll: {
      SetDlgItemText(dlg, kRunAll, "(Now running)");
      Str errors;
      // The sound is played only for a positive result and when the support folder is known.
      // Errors are shown in either case.
      if (RunMultiExport(scene, &errors) > 0 && SupportFolder) {
        Str sound;
        sound.Printf("%s/multiexp.wav", SupportFolder);
        PlaySound(sound, nullptr, 0);
      }
      Warn(dlg, errors);
      SetDlgItemText(dlg, kRunAll, "Run All");
      break;
    }
    case kDuplicate: Duplicate(dlg); break;
    case kBrowse: Browse(scene, dlg); break;
    case kExpList:
    case kNoExpList:
      if (code != CBN_SELCHANGE) return;
      ChooseOverride(dlg, id);
      break;
    case kAddExp:
    case kAddNoExp:
      if (WFPreset* stage = CurrentStage()) AddSelectionOverrides(scene, stage, id == kAddExp ? 1 : 0);
      break;
    case kSwap:
      if (WFPreset* stage = CurrentStage()) SwapOverrides(stage);
      break;
    case kApplyExp: ApplyOrClear(scene, dlg, code); break;
    case kSaveSpec: KeepSpec(code); break;
    default: return;
  }
  UpdateAllViews(scene, 0);
  RefreshMultiExportDialog(scene, dlg);
}

INT_PTR MultiExportDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(dlg, reinterpret_cast<QilI*>(lParam));
    return 1;
  }
  QilI* scene = SceneOf(dlg);
  // Covers messages that arrive before WM_INITDIALOG or after the scene pointer was cleared.
  if (!scene) return 0;
  INT_PTR answer = 0;
  if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      UIEventNotes::Post(id, dlg, 1);
      MultiExportDlgCommand(scene, dlg, id, HIWORD(wParam), lParam);
      UIEventNotes::Post(id, dlg, 2);
      return 1;
    }
    case WMU_PANELREFRESH: RefreshMultiExportDialog(scene, dlg); return 1;
    case kREditChanged: {
      WFPreset* stage = CurrentStage();
      REdit* edit = REditOf(GetDlgItem(dlg, kFileName));
      // Changes reported by a control other than the file name field are ignored, as is typing
      // with no current stage.
      if (!stage || !edit || static_cast<int>(wParam) != kFileName) return 1;
      if (stage->IsLocked()) {
        MessageBeep(0);
        return 1;
      }
      // A burst of typing is one undo step.
      TheWFPStore->Continue("Typing in Export filename");
      StoreTemplate(stage, edit->text);
      TheWFPStore->Accept("Typing in Export filename");
      UpdateAllViews(scene, 0);
      return 1;
    }
    case WM_TIMER:
      if (wParam == kCaretTimer) {
        REdit* edit = REditOf(GetDlgItem(dlg, kFileName));
        DWORD start = 0, end = 0;
        if (edit && edit->edit) {
          // The positions are fetched through pointers because the packed return value of
          // EM_GETSEL holds only 16 bits for each.
          SendMessage(edit->edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
          TheMultiExport.caretStart = static_cast<int>(start);
          TheMultiExport.caretEnd = static_cast<int>(end);
        }
      }
      return 1;
    case WM_NOTIFY: {
      auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
      if (info && info->hdr.code == static_cast<UINT>(-520)) {
        // The tip names its control by window (TTF_IDISHWND), not by id.
        const int id = GetDlgCtrlID(info->hdr.hwndFrom);
        if (id == kUndo || id == kRedo)
          ShowUndoTip(info, id);
        else
          info->lpszText = strdup("tooltip???");
      }
      return 1;
    }
    case WMU_SAVEVIEWSTATE: SaveFloatingWindowState(dlg); return 1;
    case WM_CLOSE: DestroyWindow(dlg); return 1;
    case WM_DESTROY:
      TheMultiExport.caretStart = TheMultiExport.caretEnd = 0;
      KillTimer(dlg, kCaretTimer);
      VuCache::CloseWindowState(&TheVuCache, dlg);
      UIEventNotes::Post(kMultiExportDialog, dlg, 5);
      RemoveViewWindow(scene, dlg);
      TheMultiExport.dialog = nullptr;
      // Cleared last, since the steps above still use the scene; later messages then find none and
      // are ignored.
      SetWindowLongPtr(dlg, GWLP_USERDATA, 0);
      return 0;
    default: return 0;
  }
}

// Works as a toggle: a second call closes the open window. SendMessage returns after the close is
// handled, and WM_DESTROY has by then reset the stored window.
void OpenMultiExportDialog(QilI* scene) {
  if (TheMultiExport.dialog && IsWindow(TheMultiExport.dialog)) {
    SendMessage(TheMultiExport.dialog, WM_CLOSE, 0, 0);
    return;
  }
  HWND dlg = CreateDialogParam(AppInstance, kMultiExportDialog, scene ? scene->mainWindow : nullptr,
                               MultiExportDlgProc, reinterpret_cast<LPARAM>(scene));
  if (dlg) ShowWindow(dlg, SW_SHOW);
}
