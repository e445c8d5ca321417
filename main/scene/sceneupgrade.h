// Upgrading an opened scene file to the current table layout: the root
// tables, scene settings and shot rows; the objects, trackers, meshes and
// the other tables; the image-preprocessor data of shots and prep sets; and
// the image-coordinate rescale of files written before 2023.01.
//
// Every step is chosen by what the file holds (the field count of a table or
// row, the type in a slot); the file's version only decides value
// conversions. A row already in the current form is left alone. The caller
// (the open sequence) raises the record suppression around all of this, so
// nothing here is recorded for undo; no hold is needed.
//
// Each entry point returns the number of steps that changed something (the
// upgrade count the open sequence sums); steps the layout calls "not
// counted" change data without adding to it.
#pragma once

class QilI;

// The version of the program that wrote the file, read before any step ran:
// table 0 field 13, or 2004 when table 0 has fewer than 14 fields.
struct SceneFileVersion {
  double version = 2025.02;
  int intVersion = 2502;  // round((version - 2000) x 100)
};
constexpr double kCurrentSceneVersion = 2025.02;
constexpr int kCurrentSceneIntVersion = 2502;

// The steps that belong to subsystems above the scene objects. Start-up
// installs them; without one, its step is left out and counts nothing.
struct SceneUpgradeHook {
  // The rooms of a file that kept none (fields 69, 70): reload the rooms of
  // the user source and return the room index to keep (-1 for none).
  int (*roomSetUp)(QilI* scene) = nullptr;
  // Files before 2015.08: the rooms replaced by the factory set.
  void (*roomsReset)(QilI* scene) = nullptr;
  // A phase row's stored parameters brought up to date; non-zero when that
  // changed something.
  int (*phaseUpgradeParams)(QilI* scene, int phase) = nullptr;
  // The GeoH vertex weights of a mesh recomputed.
  void (*geoHMeshWeights)(QilI* scene, int mesh) = nullptr;
  // A mesh's texture settings (fields 27-43) reset.
  void (*resetMeshTexture)(QilI* scene, int mesh) = nullptr;
  // The image size of a shot from its image source, when its image file can
  // be opened; false otherwise (the image-coordinate rescale then uses the
  // size last seen, shot fields 139 and 140).
  bool (*shotImageSize)(QilI* scene, int shot, int* width, int* height) = nullptr;
};
void InstallSceneUpgrade(const SceneUpgradeHook& hook);

// Reads the version of the scene as it stands (call before upgrading).
SceneFileVersion ReadSceneFileVersion(QilI* scene);

// --- root tables, scene settings and shot rows ---
// In this order: texts to UTF-8 (never counted), root tables, table 0, shot
// rows. `path` is the file being opened (table 0 field 106 of very old
// files). A secondary scene object (File Merge) never touches the rooms or
// the shared presets.
int UpgradeSceneTexts(QilI* scene, const SceneFileVersion& v);
int UpgradeRootTables(QilI* scene, const SceneFileVersion& v);
int UpgradeSceneSettings(QilI* scene, const SceneFileVersion& v, const char* path);
int UpgradeShotRows(QilI* scene, const SceneFileVersion& v);

// --- objects, trackers, meshes and the other tables ---
// The order of the calls is the order below (UpgradeOtherTables runs them).
int UpgradeObjectRows(QilI* scene, const SceneFileVersion& v);
int UpgradeGeoHParents(QilI* scene, const SceneFileVersion& v);
int UpgradeTrackerRows(QilI* scene, const SceneFileVersion& v);
int UpgradeMeshRows(QilI* scene, const SceneFileVersion& v);
int UpgradeGeoHLinks(QilI* scene, const SceneFileVersion& v);
int UpgradeLightRows(QilI* scene, const SceneFileVersion& v);
int UpgradeHelperRows(QilI* scene, const SceneFileVersion& v);
int UpgradeSplineRows(QilI* scene, const SceneFileVersion& v);
int UpgradePrepSetRows(QilI* scene, const SceneFileVersion& v);
int UpgradeFlexRows(QilI* scene, const SceneFileVersion& v);
int UpgradeCurveRows(QilI* scene, const SceneFileVersion& v);
int UpgradePhaseRows(QilI* scene, const SceneFileVersion& v);
int UpgradeNoteRows(QilI* scene, const SceneFileVersion& v);

// Both groups above, in order; the sum of their counts.
int UpgradeSceneSettingsAndShots(QilI* scene, const SceneFileVersion& v, const char* path);
int UpgradeOtherTables(QilI* scene, const SceneFileVersion& v);
int UpgradeSceneContent(QilI* scene, const SceneFileVersion& v, const char* path);

// --- image coordinates of files before 2023.01 ---
// Rescales stored 2-D positions, sizes, lens terms and fields of view per
// shot by (w - 1) / w and (h - 1) / h. Does nothing for newer files. May ask
// the user (message boxes). Adds nothing to the upgrade count: returns 0.
int UpgradeImageCoordinates(QilI* scene, const SceneFileVersion& v);

// --- image-preprocessor data (shot rows and prep sets) ---
// Old record and number forms of fields 19-24 and 72 of one row of table 1
// or table 10 become channels; 0 to 4 conversions.
int ConvertPrepKeys(QilI* scene, int table, int row);
// One prep-set row (table 10) brought to the current form; `intVersion` is
// the writer's integer version (1903 for 2019.03).
int UpgradePrepSet(QilI* scene, int row, int intVersion);
// A single-number field of a prep-set row becomes an animated channel.
// Returns 0, or -1 (nothing changed) when the field holds a type no version
// ever wrote there.
int PrepValueToChannel(QilI* scene, int row, int field);
