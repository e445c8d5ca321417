// The presets kept in a scene: the scene source's preset text lives in field
// 110 of the scene-settings table. The preset store reaches them through the
// hooks that InstallSceneSource sets (the store is built below the scene
// database).
#pragma once

#include "core/base/str.h"

class Scene;
class WFPStore;
class WFPreset;

// 1 when the scene can hold presets: its root has tables and table 0 has a
// field 110. A null scene holds none.
int SceneHoldsPresets(Scene* scene);

// Reads the text at (0, 110) into `target` through
// WFPStore::LoadPresetsFromText and returns its result (0 with `error` set
// when the text is not preset text; the target is then unchanged). The scene
// must hold presets; runs inside a store transaction or in no-undo mode.
int LoadSceneSource(Scene* scene, WFPStore* store, WFPreset* target, double* version, Str* error);

// Stores the whole source `src` (WFPStore::SourceToJSON, with times) as the
// text at (0, 110). Inside an open scene hold the change joins it; otherwise
// it is its own step "Save presets in scene". Returns the result of
// SourceToJSON; nothing is stored when that fails. The scene must hold
// presets.
int SaveSceneSource(Scene* scene, WFPStore* store, int src, Str* error);

// The store's scene hooks: the same on the scene the installed function
// answers; each answers 1 and reads or writes nothing when there is no
// scene or it holds no presets.
int LoadPresetsFromScene(WFPStore* store, WFPreset* target, double* version, Str* error);
int SavePresetsInScene(WFPStore* store, int src, Str* error);

// Installs the store's scene hooks: `currentScene` answers the open scene,
// or null while there is none. Called once by start-up, before any scene
// exists; tests install their own scene.
void InstallSceneSource(Scene* (*currentScene)());
