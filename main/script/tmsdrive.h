// The script runners: exporters chosen from File > Export or Export Again,
// importers, tools from the Script menu, script files by path, scripts
// named in preferences and the recent-script items. Each run is one
// undoable unit of the scene and one change of the preset store.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;
class Tamsel;
class WFPreset;

// What the runners ask of the file dialogs, the main window and the
// program above; tests replace them. Each may be null (then: cancelled,
// nothing sent, nothing refreshed).
struct ScriptRunServices {
  // The save dialog for an export ("Export File Name") and the open dialog
  // for an importer's input; false when cancelled.
  bool (*chooseExportFile)(QilI* scene, const char* filter, Str* path) = nullptr;
  bool (*chooseImportFile)(QilI* scene, const char* filter, const char* title, Str* path) = nullptr;
  LRESULT (*sendToMain)(QilI* scene, UINT msg, WPARAM wParam, LPARAM lParam) = nullptr;
  BOOL (*postToMain)(QilI* scene, UINT msg, WPARAM wParam, LPARAM lParam) = nullptr;
  // The main window's title after a run.
  void (*updateTitle)(QilI* scene) = nullptr;
  // Starts the assistant and a Python tool.
  void (*launchParlune)(QilI* scene, int minimised) = nullptr;
  void (*launchPythonTool)(QilI* scene, const char* path) = nullptr;
};
void InstallScriptRunServices(const ScriptRunServices& services);
const ScriptRunServices& TheScriptRunServices();
// The file dialogs and the main window's messages.
ScriptRunServices StandardScriptRunServices();

// Exports with the exporter of that title; with none (or an empty one)
// repeats the scene's last export.
void RunExporter(QilI* scene, const char* title);
// Runs exporter `index` of ExporterList into `outputPath` (mode 0 plain, 1
// export again, 2 settings only, which writes "script_output.txt" in the
// user folder). The file is written beside its place and replaces the
// previous one only when the run completes. 1 when the script ran to its
// end; `preset` (may be null) in: the preset the script reads, out: the
// one it holds afterwards.
int RunExporterScript(QilI* scene, const char* outputPath, int index, int mode, WFPreset** preset);
// Stores "Exporter name", "Export File Name" (when `exportFile` is given)
// and "Multi-export enabled" in the script's preset: which 3 the scene's,
// 2 the user's most-recently-used one.
void RecordExporterPreset(Tamsel* interp, int which, const char* title, const char* exportFile);

// 52000 + i exporter i, 53000 + i importer i, 54000 + i tool i.
void RunScriptMenuCommand(QilI* scene, int id);
// Runs one Tamsel tool script as one undoable unit.
void RunToolScript(QilI* scene, const char* path, const char* title, const char* menuPath);
// By extension: ".plu" to the assistant, ".py" as a Python tool, else a
// tool script titled by its base name.
void RunScriptFile(QilI* scene, const char* path);
// The script a text preference names: a file ending ".py", ".tms" or
// ".plu" (case matters), else a tool title whose command is posted.
void RunPreferenceScript(QilI* scene, int prefId);
// Posts the command of the tool of exactly that title; 1 when found.
int RunToolByName(QilI* scene, const char* title);
// The same for a menu command that names its tool: without one of that
// title the error log and status line say the tool is not installed.
int RunNamedTool(QilI* scene, const char* title);

// The command listener's side of ".plu" rules, installed by the listener:
// the count of verified snooping clients, and the note that hands a rules
// file's path to each of them. Null: none, nothing queued.
extern int (*CountActiveListenerClientsHook)();
extern void (*QueueParluneRulesHook)(const char* path);
