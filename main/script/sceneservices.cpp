#include "script/sceneservices.h"

namespace {
SceneScriptServices gServices;
}  // namespace

void InstallSceneScriptServices(const SceneScriptServices& services) { gServices = services; }
const SceneScriptServices& TheSceneScriptServices() { return gServices; }
