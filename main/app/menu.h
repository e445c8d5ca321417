// The main menu's command dispatch: every command picked from the menu bar,
// from a view's right-click menu that hands it on, or from the toolbar's
// object list ends in OnMenuCommand, on the main thread.
#pragma once

#include <string>
#include <vector>

#include "core/analyticsfields.h"
#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;

// Static command ids the callers and the handlers name.
enum MenuCommandId : int {
  IDM_FILE_NEW = 40001,
  IDM_FILE_OPEN = 40002,
  IDM_FILE_SAVE = 40003,
  IDM_FILE_SAVE_AS = 40004,
  IDM_HELP_ABOUT = 40005,
  IDM_EDIT_PREFS = 40006,
  IDM_RESET_PREFS = 40007,
  IDM_FILE_DUMP = 40011,
  IDM_IMPMESH = 40038,
  IDM_EXPORT_AGAIN = 40048,
  IDM_FILE_EXIT = 40063,
  IDM_IMPPNT = 40068,
  IDM_FILE_BATCH = 40071,
  IDM_FILE_SUBMIT = 40072,
  IDM_FILE_BATINP = 40073,
  IDM_FILE_BATOUT = 40074,
  IDM_FILE_EXPOUT = 40084,
  IDM_FILE_MERGE = 40086,
  IDM_IMPTKP = 40089,
  IDM_FILE_LOOKSCRIPT = 40149,
  IDM_FILE_SCNINFO = 40292,
  IDM_FILE_USERAPP = 40320,
  IDM_FILE_SUBREND = 40339,
  IDM_IMP_RELOAD = 40345,
  IDM_EXPORT_MULTIPLE = 40495,
  IDM_EXPORT_MULTICONFIG = 40496,
  IDM_FILE_NEWLANG = 40502,
  IDM_FILE_SAVE_VERSION = 40539,
  IDM_FILE_SAVE_COPY = 40540,
  IDM_IMP_REPLMESH = 40591,
  IDM_FILE_SUBTRK = 40608,
  IDM_FILE_SUBSOLVE = 40609,
  IDM_FILE_CLOSE = 40610,
  IDM_FILE_TIDYSCRIPTS = 40674,
  IDM_EDIT_WFPRESETS = 40753,
  IDM_FILE_PROJECT = 40803,
  IDM_FILE_TAGMGR = 40808,
};

constexpr int kFirstMenuCommand = 40001;
constexpr int kLastMenuCommand = 40808;

// Dynamic ranges: the range base plus the entry's index.
constexpr int kObjectListBase = 50000;      // 50000..50999
constexpr int kRecentSceneBase = 51000;     // 80 entries
constexpr int kRecentExporterBase = 51080;  // 10 entries
constexpr int kRecentScriptBase = 51090;    // 10 entries
constexpr int kSafeAreaBase = 51100;        // 100 entries, bits modulo 64
constexpr int kScriptBarBase = 51200;       // 100 entries
constexpr int kUndoHistoryBase = 51400;     // 51400..51499 undo then redo
constexpr int kExporterBase = 52000;
constexpr int kImporterBase = 53000;
constexpr int kToolBase = 54000;            // ..54999
constexpr int kCreationObjectBase = 56000;  // 100 entries

// 0: a menu pick or a program caller; 1: the toolbar's object list.
enum CommandSource : int { kCommandFromMenu = 0, kCommandFromObjectList = 1 };

// Runs command `id` to its end (modal dialogs and nested commands included).
// Ids without a handler and ids outside every range do nothing.
void OnMenuCommand(QilI* scene, int id, int source);

// The handler of a static command; null where the id does nothing.
using MenuHandler = void (*)(QilI* scene, int source);
MenuHandler FindMenuHandler(int id);
// A variant of the program (the older build) runs its own handler for a
// static command; set before the program starts.
void OverrideMenuHandler(int id, MenuHandler handler);
// How many of the 808 static ids have a handler.
int CountMenuHandlers();

// Shared steps of the handlers.
void StopPlayback(QilI* scene);          // PlayState 1 or 2 becomes 2
void SetSaveClocks(QilI* scene, bool both);  // after saves and scene changes
// "X" as a usage event of type "Menu", field "Operation".
void MenuEvent(const char* operation);
// A usage record "Event" of type "Menu": "Operation" and then `more`.
void MenuRecord(const char* operation, const AnalyticsFields& more);
// A usage event of type "X", without fields or with the one field key = value.
void UsageEvent(const char* type, const char* key = nullptr, const char* value = nullptr);
// The latest 256 that the three recorded, oldest first: the operation,
// followed by " key=value" for each further field.
std::vector<std::string>& MenuEvents();

// The About box's text ("Quillmere Acknowledgements").
void AboutBoxText(Str* out);

// What the commands ask of the scripts, exporters, batch queue and dialogs,
// or of the operating system; tests replace them. Each may be null (does
// nothing).
struct MenuServices {
  // Scripts by menu id (exporter 52000 + i, importer 53000 + i, tool
  // 54000 + i) and script bars by index.
  void (*runScriptMenuCommand)(QilI* scene, int id) = nullptr;
  void (*runScriptBar)(QilI* scene, int index) = nullptr;
  // The installed scripts' menu names by kind (0 exporters, 1 importers,
  // 2 tools); false past the end.
  bool (*scriptName)(int kind, int index, Str* out) = nullptr;
  // Creation object 14 + i of the script-defined objects.
  void (*createObject)(QilI* scene, int object) = nullptr;
  // Starts `path` with `argv` (null-ended, argv[0] excluded) without a
  // shell and without waiting; 0 on success.
  int (*startProcess)(const char* path, const char* const* argv) = nullptr;
  // The main window's send (WM_COMMAND, WM_CLOSE); null sends nothing.
  void (*sendToMain)(QilI* scene, unsigned msg, int id) = nullptr;
  // File choices: false when cancelled.
  bool (*chooseFile)(QilI* scene, const char* title, const char* filter, const char* start, Str* out) = nullptr;
  // The exporters: the one of that menu name (null: the scene's last one),
  // the multi-export configuration, every multi-export exporter.
  void (*runExporter)(QilI* scene, const char* name) = nullptr;
  void (*configureMultiExport)(QilI* scene) = nullptr;
  int (*exportAll)(QilI* scene, Str* message) = nullptr;
  // Folders in the file browser: `which` 2 the user folder (openFolder);
  // 0 the batch input queue, 1 its output queue, 2 the exports
  // (openBatchFolder).
  void (*openFolder)(int which) = nullptr;
  void (*openBatchFolder)(QilI* scene, int which) = nullptr;
  // A copy of the scene into the batch input queue: mode 0 track and solve,
  // 1 render, 2 track, 3 solve.
  void (*batchSubmit)(QilI* scene, int mode) = nullptr;
  // The modal Scene Information dialog; a language template file.
  void (*sceneInfo)(QilI* scene) = nullptr;
  void (*writeLanguageTemplate)(QilI* scene) = nullptr;
};
void InstallMenuServices(const MenuServices& services);
const MenuServices& TheMenuServices();
// The standard services: posix_spawn for processes, SendMessage to the
// main window, the common file dialogs, the exporters, folders, batch queue
// and dialogs of their subsystems.
MenuServices StandardMenuServices();
// The open-file dialog over one named filter of every file (the readers
// judge the file afterwards), starting at `start`; false when cancelled.
bool ChooseOpenFile(HWND owner, const char* title, const char* filter, const char* start, Str* out);
// A shot's images ("Select Image File", "Shot Files"), starting from *path;
// *path is left alone when cancelled. Installed as ChooseShotFileHook.
bool ChooseShotFile(HWND owner, Str* path);
