// What the scene object's attributes and members ask of the program above
// the interpreter: the main window's play buttons and time bar, the notes
// dialog, the rooms, the name dialog and the script catalogue. Start-up
// installs them; each may be null, and then nothing is refreshed, no note is
// edited, there is no current room, the name dialog counts as cancelled and
// the catalogue members are not there.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/base/win32.h"

class QilI;
class Tamsel;
class TmsRef;

struct SceneScriptServices {
  void (*updatePlayButtons)(QilI* scene) = nullptr;
  // Shows the whole active shot over the time bar's width.
  void (*refitTimeBar)(QilI* scene) = nullptr;
  // The id of the note the notes dialog edits (0 none), and that dialog
  // (null while it is closed).
  int64_t* (*editedNoteId)() = nullptr;
  HWND (*notesDialog)() = nullptr;
  // The name of the current room, empty when there is none.
  void (*currentRoomName)(QilI* scene, Str* out) = nullptr;
  // The modal name dialog over `owner`: true on OK with `text` replaced.
  bool (*askName)(HWND owner, const char* title, Str* text) = nullptr;
  // The catalogue members of the scene object: 1 when `name` with these
  // arguments is one of them, its result (or null) in *result.
  int (*catalogCall)(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int line, TmsRef** result) = nullptr;
  // The model plug-in's members ("MLObjectSegmentation", "MLMaskPropagation"),
  // the same way.
  int (*mlCall)(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int line, TmsRef** result) = nullptr;
  // The low-pass filters of an object's path (which 0 solved, 1 seed) and
  // of its distance from its camera over first..last; without them the
  // filter members change nothing.
  void (*filterObjPath)(QilI* scene, int object, int which, int first, int last) = nullptr;
  void (*filterObjDistance)(QilI* scene, int object, int which, int first, int last) = nullptr;
  // The undo records around a lens-model change that keep the open
  // advanced-lens panel in step (flag 0 before the change, 1 after).
  void (*pushLensTypeUndo)(QilI* scene, int flag) = nullptr;
  // The Save Sequence dialog for the shot, started at once; its result (1
  // written). Without it a shot's "Render" outside a batch run answers 0.
  // The image-preprocessor window's undo records around a change of the
  // shot's pre-lens type (after 0 before it, 1 after), and its lens page
  // rebuilt after it; nothing while the window is closed.
  void (*prepLensTypeChange)(QilI* scene, int after) = nullptr;
  int (*runSaveSequence)(QilI* scene, int shot, HWND parent, int autoStart, int openWhenDone) = nullptr;
  // Writes the English template of the control texts to the file: 1, or 0
  // when it cannot be created. Without it the member writes nothing (0).
  int (*writeTranslationTemplate)(const char* path) = nullptr;
};

void InstallSceneScriptServices(const SceneScriptServices& services);
const SceneScriptServices& TheSceneScriptServices();
