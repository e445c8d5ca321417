/*
 * Runs the project dialog, which moves complete presets between a stored project, the scene's
 * Current and the user's Current. ProjectDialogProc turns button presses into Load, Save and
 * SaveAs, and each of these opens a store transaction that ends in Accept or, on any refusal, in
 * Cancel. CopyProjectInto carries the content and SetProjectInfo then records where it came from.
 * RefreshProjectDialog fills the fields from both Currents afterwards, first letting
 * UpdateProjectSourceInfo follow a project that has moved. The scene pointer given when the dialog
 * opens stays in the window's user data, where the handlers fetch it through SceneOf.
 */
#include "prefs/dialogs/wfproject.h"

#include <cstring>

#include "core/dlgstr.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "prefs/dialogs/wfpmgr.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "scene/viewstate.h"
#include "script/scripthooks.h"
#include "ui/dlgowner.h"
#include "ui/panels/presetdlg.h"
#include "ui/panels/redit.h"
#include "ui/uieventnotes.h"

// The header declares this array without a size, so the closing row with id 0 and null text marks
// its end; add new rows above it.
const ToolTipRow kProjectTips[] = {
    {kProjLoad,
     "Load project presets to be used to create later new scenes, and optionally update "
     "the current scene."},
    {kProjSave,
     "Update the original preset at the full path name with the current presets of this "
     "scene. Optionally update the default (User) settings for later new scenes to match "
     "the current settings."},
    {kProjSaveAs,
     "Save the current scene's presets as a new project preset. Optionally update the "
     "default (User) settings for later new scenes to match the current settings."},
    {kProjTagManager,
     "Open the Project Tag Manager, so that you can use tags to set up preferences "
     "that configure where various file types, including specific exports, are "
     "placed."},
    {kProjUserName, "The name of the project preset from which the new-scene presets were loaded."},
    {kProjUserShort,
     "The short abbreviated name of the project name in the User preset; you can "
     "edit it. To affect the originating preset, you need to change the *Scene* "
     "value, and Save it back to the originating preset."},
    {kProjUserPath,
     "The full path name of the project preset from which the new-scene presets were "
     "loaded. NOT used for the Save button --- the Scene path is used."},
    {kProjSceneName,
     "The name of the project preset from which the current scene's presets were "
     "loaded."},
    {kProjSceneShort,
     "The short abbreviated name of the project name in the current scene preset; "
     "you can edit it. To affect the originating preset, you need to Save back to "
     "it."},
    {kProjScenePath,
     "The full path name of the project preset from which the new-scene presets "
     "were loaded. This is used for the Save button."},
    {0, nullptr},
};

namespace {
constexpr char kComplete[] = "CompletePreset";
// One handle for the whole program: set in WM_INITDIALOG, destroyed and nulled in WM_DESTROY.
HWND gProjectTips = nullptr;

// Gives null when the store has too few sources (with one source, src 1 is refused) or when
// FindChild gives nothing, so callers test the result.
WFPreset* CurrentOf(int src, int noCreate) {
  if (TheWFPStore->NSource() <= src) return nullptr;
  return TheWFPStore->FindChild(TheWFPStore->Source(src), "Current", kComplete, noCreate);
}

// The project a path names. The store root and the sources are never
// projects: an empty or "/" path would otherwise lead to the root, and Save
// would write the scene's settings into it.
WFPreset* FindProject(const char* path) {
  if (!path || !*path) return nullptr;
  WFPreset* p = TheWFPStore->FindByPath(path);
  // Refuses the root and its direct children, which are the sources. The shallowest preset that
  // can count as a project therefore lies two levels below the root.
  if (!p || p->isStoreRoot || (p->parent && p->parent->isStoreRoot)) return nullptr;
  return p;
}

WFPreset* LastOfType(WFPreset* p, const char* type) {
  return p ? p->FindChildByType(type) : nullptr;
}

QilI* SceneOf(HWND dlg) { return reinterpret_cast<QilI*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

int Ask(const char* text, UINT type) {
  return MessageBox(GetDialogOwner(), text, "Quillmere", type);
}

// Clears `out` first so that old text can't pass for a short name. `from` may be null,
// `fallbackNamer` may not: a preset named "Atlas" without a short name yields "Atlas".
void ShortNameOf(WFPreset* from, WFPreset* fallbackNamer, Str* out) {
  out->Empty();
  if (from) from->GetStr("Short Project Name", out);
  if (out->IsEmpty()) *out = fallbackNamer->name;
}
}  // namespace

// Path and uid are both recorded so that UpdateProjectSourceInfo can still find the project by uid
// once the path no longer leads to it.
void SetProjectInfo(WFPreset* target, WFPreset* project, const char* shortName) {
  Str full;
  project->GetFullName(&full);
  target->PutValue(WFValue::NewStr("Project Name", project->name));
  target->PutValue(WFValue::NewStr("Project Path", full));
  target->PutValue(WFValue::NewI64("Project UID", project->uid));
  target->PutValue(WFValue::NewStr("Short Project Name", shortName));
}

// The path is tried first and the uid only when the path finds nothing. If a project with uid 42
// moves from A to B, path A fails, uid 42 finds it and the path is rewritten to B. If the path
// does find a project, its uid replaces a differing stored one. When neither finds a project the
// old values stay, and the short name is left alone in every case.
void UpdateProjectSourceInfo(WFPreset* current) {
  if (!current) return;
  Str path, name;
  const bool hasPath = current->GetStr("Project Path", &path) && !path.IsEmpty();
  WFPreset* j = hasPath ? FindProject(path) : nullptr;
  // A preset file is outside input: a "Project UID" of another type (a
  // hand-edited file) counts as absent rather than stopping the program,
  // and is rewritten as a uid below.
  int64_t uid = 0;
  const bool hasUid = current->GetI64("Project UID", &uid) == 1;
  if (!j && hasUid) {
    j = TheWFPStore->FindByUid(uid);
    // The uid lookup doesn't go through FindProject, so its ban on the root and the sources is
    // repeated here.
    if (j && (j->isStoreRoot || (j->parent && j->parent->isStoreRoot))) j = nullptr;
  }
  if (!j) return;
  current->GetStr("Project Name", &name);
  Str full;
  j->GetFullName(&full);
  const bool nameDiffers = !(j->name == name.Text()), pathDiffers = !(full == path.Text()),
             uidDiffers = j->uid != uid;
  // Each dialog refresh comes through here, so leaving early keeps a plain redraw from opening a
  // transaction.
  if (!nameDiffers && !pathDiffers && !uidDiffers) return;
  // Inside a caller's transaction, such as the one Save opens, the edits join that step. Accepting
  // here would end the caller's step early and put these edits beyond its Cancel.
  const bool opened = !TheWFPStore->holding;
  if (opened) TheWFPStore->Begin(WFP_BEGIN_TAG);
  if (nameDiffers) current->PutValue(WFValue::NewStr("Project Name", j->name));
  if (pathDiffers) current->PutValue(WFValue::NewStr("Project Path", full));
  if (uidDiffers) current->PutValue(WFValue::NewI64("Project UID", j->uid));
  if (opened) TheWFPStore->Accept("Update project source info");
}

// Merges rather than mirrors: children that only `d` has are kept, apart from the folder
// preferences and the library list handled below. The Preferences child isn't copied as a whole;
// only its Folder Preferences travel, and they never go into the scene's Current.
void CopyProjectInto(WFPreset* s, WFPreset* d) {
  if (!s || !d || s == d) return;
  WFPreset* sceneCurrent = CurrentOf(WFSRC_SCENE, 0);
  WFPreset* userCurrent = CurrentOf(WFSRC_USER, 0);
  WFPreset* sp = LastOfType(s, "Preferences");
  WFPreset* dp = LastOfType(d, "Preferences");
  WFPreset* folders = nullptr;  // the folder preferences to bring
  if (d != sceneCurrent) {
    WFPreset* holder = sp;
    // For a copy out of the scene, the folder preferences come from the user's Current instead,
    // since the scene isn't given any by this function.
    if (s == sceneCurrent)
      holder = userCurrent ? TheWFPStore->FindChildOfType(userCurrent, "Preferences", "Preferences")
                           : nullptr;
    WFPreset* f = LastOfType(holder, "Folder Preferences");
    if (f) {
      if (dp) {
        WFPreset* own = LastOfType(dp, "Folder Preferences");
        // When the scene is copied into the user's Current, `f` and `own` can be the same node.
        // Deleting it then would destroy the very node that is to be copied.
        if (own != f) {
          folders = f;
          if (own) dp->DeleteChild(dp->IndexOfChild(own));
        }
      } else {
        // A destination without Preferences gets a new one that holds nothing but the folder
        // preferences.
        folders = f;
        dp = new WFPreset;
        dp->SetName("Preferences");
        dp->SetType("Preferences");
        d->InsertChild(dp, -1);
      }
    }
  }
  for (int i = 0; i < s->ChildCount(); ++i) {
    WFPreset* k = s->Child(i);
    if (k == sp) continue;
    // Name and type must both match for a replacement; the same name with another type is added as
    // a new child. With A and B in `s` and B and C in `d`, the result is B from `s`, the old C,
    // and A added.
    int match = -1;
    for (int j = 0; j < d->ChildCount() && match < 0; ++j)
      if (d->Child(j)->name == k->name.Text() && d->Child(j)->type == k->type.Text()) match = j;
    if (match >= 0)
      d->ReplaceChild(match, k->Copy(1));
    else
      d->InsertChild(k->Copy(1), -1);
  }
  // `folders` is set only on branches where `dp` exists or has just been created, so `dp` needs no
  // null test here.
  if (folders) dp->InsertChild(folders->Copy(1), -1);
  // The loop above may just have copied a library list into the scene, so the removal has to come
  // after it.
  if (d == sceneCurrent) {
    int at = d->FindChildIndexByType("SourceLibraryList");
    if (at >= 0) d->DeleteChild(at);
  } else if (s == sceneCurrent && d != userCurrent && userCurrent) {
    // A project saved from the scene takes its library list from the user's Current. If the user
    // has none, whatever the project holds at this point stays.
    WFPreset* list =
        TheWFPStore->FindChildOfType(userCurrent, "Current Sources", "SourceLibraryList");
    if (list) {
      int at = d->FindChildIndexByType("SourceLibraryList");
      if (at >= 0)
        d->ReplaceChild(at, list->Copy(1));
      else
        d->InsertChild(list->Copy(1), 0);
    }
  }
}

void RefreshProjectDialog(HWND dlg) {
  const int fields[2][3] = {{kProjUserName, kProjUserShort, kProjUserPath},
                            {kProjSceneName, kProjSceneShort, kProjScenePath}};
  // Runs parallel to the rows of `fields`: index 0 is the user, index 1 the scene.
  const int sources[2] = {WFSRC_USER, WFSRC_SCENE};
  for (int i = 0; i < 2; ++i) {
    WFPreset* c = CurrentOf(sources[i], 0);
    // Must precede the reads below, so that a moved project shows its new path and only one that
    // can't be found is marked missing.
    UpdateProjectSourceInfo(c);
    Str name, shortName, path;
    if (c) {
      c->GetStr("Project Name", &name);
      c->GetStr("Short Project Name", &shortName);
      c->GetStr("Project Path", &path);
    }
    // The prefix goes into the displayed text only; the stored path is unchanged. An empty path
    // means that no project is named and shows as blank.
    if (!path.IsEmpty() && !FindProject(path)) {
      Str missing;
      missing.AppendMany("Missing: ", path);
      path = missing;
    }
    SetDlgItemText(dlg, fields[i][0], name);
    SetDlgItemText(dlg, fields[i][1], shortName);
    SetDlgItemText(dlg, fields[i][2], path);
  }
}

namespace {
// The scene's short name; without one, the project's name, which is then
// also kept as the short name of `keeper`.
void SceneShortName(WFPreset* sc, WFPreset* project, WFPreset* keeper, Str* out) {
  out->Empty();
  sc->GetStr("Short Project Name", out);
  if (!out->IsEmpty()) return;
  *out = project->name;
  // Save passes the scene as `keeper` and Save As the new project. Each caller then writes the
  // name to the other one, so both end up with the same short name.
  keeper->PutStr("Short Project Name", *out, nullptr);
}

// The end of Save and Save As: on request the user's Current follows the
// scene and names the project too; the step is accepted and shown.
void FinishSave(HWND dlg, bool updateUser, WFPreset* project, const Str& shortName,
                const char* label) {
  if (updateUser) {
    WFPreset* uc = TheWFPStore->GetCurrent(WFSRC_USER);
    CopyProjectInto(TheWFPStore->GetCurrent(WFSRC_SCENE), uc);
    // Comes after the copy, so that these four values stand whatever the copy brought along.
    SetProjectInfo(uc, project, shortName);
  }
  // Accepted before the refresh, so source info corrected during the refresh forms a step of its
  // own. Load refreshes first and includes it in its own step.
  TheWFPStore->Accept(label);
  RefreshProjectDialog(dlg);
  UpdateAllViews(SceneOf(dlg), 0);
}

void Load(HWND dlg) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* uc = TheWFPStore->GetCurrent(WFSRC_USER);
  WFPreset* sc = TheWFPStore->GetCurrent(WFSRC_SCENE);
  if (!uc || !sc) return TheWFPStore->Cancel();
  WFPreset* a = RunPresetChoiceDialog(TheWFPStore, dlg, kComplete, sc, nullptr, 0);
  // Both null and -1 mean that there is no preset to use; -1 has to be caught before anything
  // follows the pointer.
  if (!a || a == reinterpret_cast<WFPreset*>(-1)) return TheWFPStore->Cancel();
  const int answer =
      a == uc ? Ask("OK to restore the Scene's settings to match the current User-level defaults?",
                    0x2021)
              : Ask("Update the current .qmf file's Scene/Current settings to correspond to the "
                    "newly-loaded defaults? (maybe)",
                    0x2023);
  if (answer == IDCANCEL) return TheWFPStore->Cancel();
  Str shortName;
  ShortNameOf(a, a, &shortName);
  if (a != uc) {
    CopyProjectInto(a, uc);
    SetProjectInfo(uc, a, shortName);
  }
  // OK answers the question asked when the user's Current itself was chosen, Yes the one for any
  // other preset. No still loads the project into the user's Current but leaves the scene as it
  // was.
  if (answer == IDOK || answer == IDYES) {
    CopyProjectInto(a, sc);
    SetProjectInfo(sc, a, shortName);
  }
  Str error;
  TheWFPStore->SaveSources(0, &error);
  TheWFPStore->RestoreCurrentSources(&error);
  // Errors from either call are logged without undoing the load; the step is still accepted below.
  if (!error.IsEmpty()) ErrorLog::Message(TheErrorLog, error);
  RefreshProjectDialog(dlg);
  RestoreSceneViewState(SceneOf(dlg), 0);
  TheWFPStore->Accept("Set project");
}

void Save(HWND dlg) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* uc = TheWFPStore->GetCurrent(WFSRC_USER);
  WFPreset* sc = TheWFPStore->GetCurrent(WFSRC_SCENE);
  if (!uc || !sc) return TheWFPStore->Cancel();
  // Done before the path is read, so a project that was moved is found by its uid and Save writes
  // to its present place.
  UpdateProjectSourceInfo(sc);
  Str path;
  sc->GetStr("Project Path", &path);
  WFPreset* j = FindProject(path);
  if (!j) {
    TheWFPStore->Cancel();
    // Posted rather than called, so this handler, its transaction already cancelled, returns
    // before Save As begins one of its own.
    PostMessage(dlg, WM_COMMAND, kProjSaveAs, 0);
    return;
  }
  Str question;
  question.Printf(
      "About to update the original preset (%s) from the current Scene settings. Update "
      "the User/Current area also?",
      j->name.Text());
  const int answer = Ask(question, 0x2023);
  if (answer == IDCANCEL) return TheWFPStore->Cancel();
  CopyProjectInto(sc, j);
  Str shortName;
  SceneShortName(sc, j, sc, &shortName);
  // Written after the copy, so the project ends with the name just settled on.
  j->PutStr("Short Project Name", shortName, nullptr);
  FinishSave(dlg, answer == IDYES, j, shortName, "Update project");
}

void SaveAs(HWND dlg) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* uc = TheWFPStore->GetCurrent(WFSRC_USER);
  WFPreset* sc = TheWFPStore->GetCurrent(WFSRC_SCENE);
  Str name;
  if (sc) sc->GetStr("Project Name", &name);
  // `name` goes in as the scene's project name, a suggestion, and is used afterwards to look up
  // the saved preset under `h`.
  WFPreset* h = RunSavePresetDialog(TheWFPStore, dlg, "", kComplete, sc, nullptr, &name);
  if (!h || !sc || !uc) return TheWFPStore->Cancel();
  WFPreset* p = TheWFPStore->FindChild(h, name, kComplete);
  if (!p) {
    PresetAlert();
    return TheWFPStore->Cancel();
  }
  if (p == uc) {
    Ask("To create a saved project, please save it to a new preset location, rather than trying to "
        "overwrite the user-level Current settings.",
        0x2040);
    return TheWFPStore->Cancel();
  }
  const int answer =
      Ask("Update the current User/Current settings to correspond this new project? (yes)", 0x2023);
  if (answer == IDCANCEL) return TheWFPStore->Cancel();
  CopyProjectInto(sc, p);
  Str shortName;
  SceneShortName(sc, p, p, &shortName);
  // Points the scene at the new project, so the next Save goes there.
  SetProjectInfo(sc, p, shortName);
  FinishSave(dlg, answer == IDYES, p, shortName, "Save as project");
}

// Changes only the Current; a project receives the scene's short name at the next Save. If the
// scene's field is emptied, that Save falls back to the project's name.
void ShortNameEdited(HWND dlg, int id) {
  if (id != kProjSceneShort && id != kProjUserShort) return;
  const bool scene = id == kProjSceneShort;
  if (WFPreset* c = CurrentOf(scene ? WFSRC_SCENE : WFSRC_USER, 1)) {
    Str text;
    GetDlgItemStr(dlg, id, &text);
    const char* label = scene ? "Typing Scene short name" : "Typing User short name";
    TheWFPStore->Continue(label);
    c->PutStr("Short Project Name", text, nullptr);
    TheWFPStore->Accept(label);
  }
  UpdateAllViews(SceneOf(dlg), 0);
}
}  // namespace

INT_PTR ProjectDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR answer = 0;
  if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_INITDIALOG:
      // The dialog must be opened with a QilI pointer as its parameter. It is kept here for
      // SceneOf and cleared again in WM_DESTROY.
      SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
      AdjustDialogOnOpen(dlg, kProjectDialog);
      RefreshProjectDialog(dlg);
      gProjectTips = CreateDialogToolTips(reinterpret_cast<QilI*>(lParam), kProjectTips, dlg, 1);
      UIEventNotes::Post(kProjectDialog, dlg, 4);
      return 1;
    case WM_DESTROY:
      UIEventNotes::Post(kProjectDialog, dlg, 5);
      if (gProjectTips) DestroyWindow(gProjectTips);
      gProjectTips = nullptr;
      SetWindowLongPtr(dlg, GWLP_USERDATA, 0);
      return 0;
    case WM_CLOSE:
      EndDialog(dlg, 0);
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Notes 1 and 2 bracket the handling of every command, including ids that none of the tests
      // below match.
      UIEventNotes::Post(id, dlg, 1);
      if (id == kProjLoad) Load(dlg);
      if (id == kProjSave) Save(dlg);
      if (id == kProjSaveAs) SaveAs(dlg);
      if (id == kProjTagManager) RequestToolByName(SceneOf(dlg), "Project Tag Manager");
      UIEventNotes::Post(id, dlg, 2);
      return 0;
    }
    case kREditChanged:
      // For this message wParam carries the id of the edited control; ShortNameEdited ignores ids
      // other than the two short-name fields.
      ShortNameEdited(dlg, static_cast<int>(wParam));
      return 0;
  }
  return 0;
}
