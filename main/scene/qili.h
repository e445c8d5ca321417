// QilI: the one scene object of the process (TheSceneInterface): the scene
// database with its undo state, shots, the active object and the run-time
// view state.
#pragma once

#include "core/str.h"
#include "core/tab.h"
#include "platform/win32.h"
#include "scene/scene.h"

struct ObjRef {
  int row = -1;  // row in the objects table, -1 for none
};

class QilI {
public:
  explicit QilI(int flag);
  ~QilI();

  Scene db;
  Str fileName;  // empty for a new scene
  HWND mainWindow = nullptr;
  HWND statusWindow = nullptr;
  int playStart = 0, playStop = 0;
  int currentFrame = 0;
  unsigned viewFlags = 0;
  unsigned taffyFlags = 0;
  int floatPanel = 0;
  Str activeObjectName;
  Str activeShotName;
  int activeShotVrMode = 0;
  int activeShotStart = 0, activeShotStop = 0;
  // Per history-menu item, the steps from the current state through it
  // (filled when the undo and redo menus are built).
  Tab<int> undoMenuSteps;
};

void NewScene(ObjRef* out, QilI* scene);
void SetActiveObject(QilI* scene, ObjRef* object, int flag);
void SyncActiveObject(QilI* scene);
int OpenSceneFile(QilI* scene, const char* path, int flag);
void LoadViewState(QilI* scene, int store);
void SelectSplashLayout(QilI* scene);
// Writes an anonymised copy (names replaced, file paths removed). 1 on success.
int WriteRedactedScene(QilI* scene, const char* path);
// Closes every shot image set of the scene and empties the list.
void CloseShotImages(QilI* scene);
