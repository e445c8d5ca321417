#include "script/scenesource.h"

#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/scene.h"

namespace {

Scene* (*gCurrentScene)() = nullptr;

Scene* Current() { return gCurrentScene ? gCurrentScene() : nullptr; }

}  // namespace

int LoadPresetsFromScene(WFPStore* store, WFPreset* target, double* version, Str* error) {
  Scene* scene = Current();
  if (!SceneHoldsPresets(scene)) return 1;
  return LoadSceneSource(scene, store, target, version, error);
}

int SavePresetsInScene(WFPStore* store, int src, Str* error) {
  Scene* scene = Current();
  if (!SceneHoldsPresets(scene)) return 1;
  return SaveSceneSource(scene, store, src, error);
}

int SceneHoldsPresets(Scene* scene) {
  if (!scene) return 0;
  if (scene->GetCount(-1, -1, -1, -1) <= 0) return 0;
  if (scene->GetSafeType(A_SCENE) != DT_NOD) return 0;  // a damaged scene file
  return scene->GetCount(A_SCENE, -1, -1, -1) > ScnF::JsonPresets ? 1 : 0;
}

int LoadSceneSource(Scene* scene, WFPStore* store, WFPreset* target, double* version, Str* error) {
  Str text;
  // A hand-made or damaged scene may keep something else in the field; that
  // is no preset text, never a reason to stop.
  if (scene->GetSafeType(A_SCENE, ScnF::JsonPresets) == DT_STR)
    scene->GetString(&text, A_SCENE, ScnF::JsonPresets);
  return store->LoadPresetsFromText(text, target, version, error);
}

int SaveSceneSource(Scene* scene, WFPStore* store, int src, Str* error) {
  Str text;
  int ok = store->SourceToJSON(0, src, &text, nullptr, error, 0);
  if (!ok) return 0;
  const bool opened = !scene->holding;
  if (opened) scene->Begin(QM_BEGIN_TAG);
  scene->SetString(text, A_SCENE, ScnF::JsonPresets);
  if (opened) scene->Accept("Save presets in scene");
  return ok;
}

void InstallSceneSource(Scene* (*currentScene)()) {
  gCurrentScene = currentScene;
  TheWFPSceneHooks.load = LoadPresetsFromScene;
  TheWFPSceneHooks.save = SavePresetsInScene;
}
