// Export All over the scene's export stages.
#include "script/multiexport.h"

#include <cstring>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/exportoverrides.h"
#include "script/filetags.h"
#include "script/tmscatalog.h"
#include "script/tmsdrive.h"
#include "ui/viewrefresh.h"

namespace {

// Used only when neither folder preference supplies a template.
constexpr char kDefaultSpec[] = "<EXPORTS>/<SHOTNAME>";

bool InBatch(QilI* scene) { return scene->batchJob.load() != 0; }

// Batch runs collect problems in the caller's text; others show them.
void Report(QilI* scene, const char* text, Str* errors) {
  // In batch mode a problem is dropped without a box when the caller gave no text to collect it
  // in.
  if (InBatch(scene)) {
    if (errors) errors->Append(text);
    return;
  }
  MessageBox(scene->mainWindow, text, "Quillmere", MB_OK | MB_ICONEXCLAMATION);
}

// A missing value, one that isn't a number and a plain 0 all count as switched off.
bool IsEnabled(const WFPreset* stage) {
  const WFValue* v = stage->FindValuePtr("Multi-export enabled");
  return v && v->valuetype == WFVT_dbl && v->dval != 0;
}

// The non-empty text of a str value, or null.
const char* NonEmptyText(const WFPreset* stage, const char* name) {
  // Accepts a null stage, which is how a stage-less call falls through to the exporter's default
  // template.
  const WFValue* v = stage ? stage->FindValuePtr(name) : nullptr;
  const char* text = v && v->valuetype == WFVT_str ? v->Text() : nullptr;
  return text && *text ? text : nullptr;
}

// The output path of a stage: its template expanded for the active shot,
// with the exporter's own extension in place of the template's.
void StageOutputPath(QilI* scene, const WFPreset* stage, const char* exporter, const ScriptEntry& e,
                     Str* path) {
  // The tagged template wins over the plain name, and the plain name is taken literally, with no
  // tags expanded. An empty string in either value counts as absent and falls to the next choice.
  Str expanded;
  if (const char* tagged = NonEmptyText(stage, "Tagged Export File")) {
    ExpandFileNameTags(scene, Str(tagged), &expanded, -1, 0);
  } else if (const char* literal = NonEmptyText(stage, "Export File Name")) {
    expanded = literal;
  } else {
    Str spec;
    GetDefaultExportSpec(exporter, &spec);
    ExpandFileNameTags(scene, spec, &expanded, -1, 0);
  }
  Str folder, name;
  // The template's own extension is dropped here and the exporter's goes on below, so one template
  // serves exporters of different file types.
  expanded.SplitPath(nullptr, &folder, &name, nullptr);
  if (!folder.IsEmpty()) MakeDirs(folder);
  path->MakePath(nullptr, folder, name, e.extension);
}

// Opens and accepts a transaction of its own, so it can't be folded into one that is already open
// around the exporter script.
void SetExportFields(QilI* scene, const char* type, const char* file, const char* label) {
  scene->Begin("Begin() at multiexport::type");
  scene->SetString(type, A_SCENE, ScnF::ExportType);
  scene->SetString(file, A_SCENE, ScnF::ExportFile);
  scene->Accept(label);
}

void ApplyStageOverrides(QilI* scene, WFPreset* stage, Str* errors) {
  WFPreset* overrides = stage->FindChildByType("ExportableSettings");
  // A stage with no overrides leaves before Begin, so it adds no empty transaction.
  if (!overrides || overrides->ValueCount() == 0) return;
  Str messages;
  scene->Begin("Begin() at multiexport::overrides");
  ApplyExportableOverrides(scene, overrides, &messages);
  scene->Accept("Update exportable flags");
  // Reported after Accept, so that outside batch mode the message box doesn't come up in the
  // middle of the transaction.
  if (!messages.IsEmpty()) Report(scene, messages, errors);
}

}  // namespace

void StageOutputPath(QilI* scene, const WFPreset* stage, int index, Str* path) {
  // An index out of range leaves the path as the caller passed it.
  if (index < 0 || index >= ExporterList.Count()) return;
  StageOutputPath(scene, stage, ExporterList[index]->title, *ExporterList[index], path);
}

WFPreset* GetMultiExportStages() {
  WFPStore* store = TheWFPStore;
  // The store must hold more sources than the scene's index before Source may be asked for it.
  if (!store || store->NSource() <= WFSRC_SCENE) return nullptr;
  WFPreset* current = store->FindChild(store->Source(WFSRC_SCENE), "Current", "CompletePreset");
  return current ? store->FindChildOfType(current, "Exporters", "Exporters") : nullptr;
}

int FindExporterIndex(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < ExporterList.Count(); ++i)
    if (ExporterList[i]->title == name) return i;
  return -1;
}

// The built-in template goes in first, so a missing store or folder preference still leaves a
// usable one while the answer is 0. For an exporter titled "Foo" the key tried first is "Exporter:
// Foo"; a null name goes straight to the shared preference.
int GetDefaultExportSpec(const char* name, Str* out) {
  *out = kDefaultSpec;
  WFPreset* prefs = TheWFPStore ? TheWFPStore->GetFolderPrefs(WFSRC_USER) : nullptr;
  if (!prefs) return 0;
  if (name) {
    Str key;
    key.Printf("Exporter: %s", name);
    if (prefs->GetStr(key, out)) return 1;
  }
  return prefs->GetStr("Multi-Export Files", out) ? 1 : 0;
}

int RunExportStage(QilI* scene, WFPreset** stage, int mode, Str* errors) {
  if (!scene || !stage || !*stage) return 0;
  Str exporter;
  // A stage that doesn't name its exporter is taken to be named after it.
  if (!(*stage)->GetStr("Exporter name", &exporter)) exporter = (*stage)->name;
  const int index = FindExporterIndex(exporter);
  if (index < 0) {
    Str text;
    text.Printf("Couldn't locate exporter %s, ignored. ", exporter.Text());
    Report(scene, text, errors);
    return 0;
  }
  // Both callbacks read the stage through the caller's pointer and run before the exporter script,
  // which may leave another preset in that pointer.
  return RunExporterWithExportFields(
      scene, index, [&](Str* path) { StageOutputPath(scene, *stage, exporter, *ExporterList[index], path); }, mode,
      stage, [&] { ApplyStageOverrides(scene, *stage, errors); });
}

int RunExporterWithExportFields(QilI* scene, int index, const std::function<void(Str* path)>& makePath, int mode,
                                WFPreset** preset, const std::function<void()>& beforeRun) {
  if (index < 0 || index >= ExporterList.Count()) return 0;
  Str oldType, oldFile, path;
  // Read before the transaction below overwrites them; these two copies are all the restore at the
  // end has to go on.
  scene->GetString(&oldType, A_SCENE, ScnF::ExportType);
  scene->GetString(&oldFile, A_SCENE, ScnF::ExportFile);
  // "<EXPORTER>" sees the new exporter while "<EXPORTDIR>" and
  // "<EXPORTNAME>" still see the previous export's file.
  scene->Begin("Begin() at multiexport::name");
  scene->SetString(ExporterList[index]->title, A_SCENE, ScnF::ExportType);
  makePath(&path);
  scene->SetString(path, A_SCENE, ScnF::ExportFile);
  scene->Accept("Set Export File Name");

  // Runs after the file name is accepted, because the callback may open a transaction of its own,
  // as the stage overrides do.
  if (beforeRun) beforeRun();
  const int done = RunExporterScript(scene, path, index, mode, preset);
  // Put back whether or not the export completed, so the next exporter's tags and the user's scene
  // see the earlier values.
  SetExportFields(scene, oldType, oldFile, "Restore Export File Name");
  return done;
}

int RunAsMultiExport(QilI* scene, const std::function<int(Str* names)>& runAll) {
  const uint64_t start = MonotonicTicks();
  const bool batch = InBatch(scene);
  // The dialog bracket must be closed by DlgAccept below, so runAll has to return normally; an
  // early exit between the two would leave it open. Batch runs skip the bracket, the view update
  // and the log line alike.
  if (!batch) scene->DlgStart("DlgStart() at multiexport::run");
  Str names;
  const int count = runAll(&names);
  if (batch) return count;
  scene->DlgAccept("Multi-export", "DlgAccept() at multiexport::run");
  UpdateAllViews(scene, 0);
  Str line;
  line.Printf("Ran %d exporters (%.1lf sec): %s", count,
              static_cast<double>(MonotonicTicks() - start) * SecondsPerTick(), names.Text());
  if (TheErrorLog) ErrorLog::Message(TheErrorLog, line);
  return count;
}

int RunMultiExport(QilI* scene, Str* errors) {
  WFPreset* stages = scene ? GetMultiExportStages() : nullptr;
  if (!stages) return 0;
  return RunAsMultiExport(scene, [&](Str* names) {
    // Uids are kept instead of pointers, since a pointer may not outlive the first script. With
    // stages A on, B off and C on, the list holds A and C.
    std::vector<int64_t> uids;
    for (int i = 0; i < stages->ChildCount(); ++i)
      if (IsEnabled(stages->Child(i))) uids.push_back(stages->Child(i)->uid);
    int count = 0;
    for (const int64_t uid : uids) {
      // An earlier stage's script may have replaced presets.
      WFPreset* stage = TheWFPStore ? TheWFPStore->FindByUid(uid) : nullptr;
      // Checked again because an earlier script may have removed the stage or switched it off. A
      // stage added or switched on after the list was taken waits for the next run.
      if (!stage || !IsEnabled(stage)) continue;
      // Copied before the run, which may replace the preset that the name belongs to.
      const Str name(stage->name);
      if (RunExportStage(scene, &stage, 1, errors)) {
        ++count;
        names->AppendPrintf("%s; ", name.Text());
      }
    }
    return count;
  });
}
