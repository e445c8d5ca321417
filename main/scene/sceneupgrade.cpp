#include "scene/sceneupgrade.h"

#include <cmath>

#include "scene/fields.h"
#include "scene/qili.h"

SceneFileVersion ReadSceneFileVersion(QilI* scene) {
  SceneFileVersion v;
  v.version = 2004.0;
  if (scene->GetSafeCount(A_SCENE) > ScnF::WriterVersion &&
      scene->GetSafeType(A_SCENE, ScnF::WriterVersion) == DT_DBL)
    v.version = scene->GetDouble(A_SCENE, ScnF::WriterVersion);
  v.intVersion = static_cast<int>(std::lround((v.version - 2000.0) * 100.0));
  return v;
}

int UpgradeSceneTexts(QilI*, const SceneFileVersion&) { return 0; }
int UpgradeRootTables(QilI*, const SceneFileVersion&) { return 0; }
int UpgradeSceneSettings(QilI*, const SceneFileVersion&, const char*) { return 0; }
int UpgradeShotRows(QilI*, const SceneFileVersion&) { return 0; }
int UpgradeObjectRows(QilI*, const SceneFileVersion&) { return 0; }
int UpgradeGeoHParents(QilI*, const SceneFileVersion&) { return 0; }
int UpgradeTrackerRows(QilI*, const SceneFileVersion&) { return 0; }
int UpgradeMeshRows(QilI*, const SceneFileVersion&) { return 0; }
int UpgradeGeoHLinks(QilI*, const SceneFileVersion&) { return 0; }
int UpgradeLightRows(QilI*, const SceneFileVersion&) { return 0; }
int UpgradeHelperRows(QilI*, const SceneFileVersion&) { return 0; }
int UpgradeSplineRows(QilI*, const SceneFileVersion&) { return 0; }
int UpgradePrepSetRows(QilI*, const SceneFileVersion&) { return 0; }
int UpgradeFlexRows(QilI*, const SceneFileVersion&) { return 0; }
int UpgradeCurveRows(QilI*, const SceneFileVersion&) { return 0; }
int UpgradePhaseRows(QilI*, const SceneFileVersion&) { return 0; }
int UpgradeNoteRows(QilI*, const SceneFileVersion&) { return 0; }

int UpgradeSceneSettingsAndShots(QilI* scene, const SceneFileVersion& v, const char* path) {
  int n = UpgradeSceneTexts(scene, v);
  n += UpgradeRootTables(scene, v);
  n += UpgradeSceneSettings(scene, v, path);
  n += UpgradeShotRows(scene, v);
  return n;
}

int UpgradeOtherTables(QilI* scene, const SceneFileVersion& v) {
  int n = UpgradeObjectRows(scene, v);
  n += UpgradeGeoHParents(scene, v);
  n += UpgradeTrackerRows(scene, v);
  n += UpgradeMeshRows(scene, v);
  n += UpgradeGeoHLinks(scene, v);
  n += UpgradeLightRows(scene, v);
  n += UpgradeHelperRows(scene, v);
  n += UpgradeSplineRows(scene, v);
  n += UpgradePrepSetRows(scene, v);
  n += UpgradeFlexRows(scene, v);
  n += UpgradeCurveRows(scene, v);
  n += UpgradePhaseRows(scene, v);
  n += UpgradeNoteRows(scene, v);
  return n;
}

int UpgradeSceneContent(QilI* scene, const SceneFileVersion& v, const char* path) {
  int n = UpgradeSceneSettingsAndShots(scene, v, path);
  return n + UpgradeOtherTables(scene, v);
}

int UpgradeImageCoordinates(QilI*, const SceneFileVersion&) { return 0; }
int ConvertPrepKeys(QilI*, int, int) { return 0; }
int UpgradePrepSet(QilI*, int, int) { return 0; }
int PrepValueToChannel(QilI*, int, int) { return 0; }
