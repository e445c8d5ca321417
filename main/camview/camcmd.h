// The commands a camera view handles itself (its right-click menu, its
// toolbar buttons and keyboard actions arrive as WM_COMMAND), and the
// selection query that the commands and the menu state share.
#pragma once

class QilI;
class CamView;

// Command ids of the view.
enum : int {
  IDM_CAM_PANLEFT = 30016,
  IDM_CAM_PANRIGHT = 30017,
  IDM_CAM_PANUP = 30018,
  IDM_CAM_PANDOWN = 30019,
  IDM_CAM_RESETZOOMKEY = 30020,
  IDM_CAM_ZOOMIN = 30021,
  IDM_CAM_ZOOMOUT = 30022,
  IDM_CAM_RESETZOOM = 40515,
  IDM_TRK_SEED = 40199,
  IDM_TRK_PEGGED = 40200,
  IDM_TRK_ISFAR = 40201,
  IDM_TRK_EXPORTABLE = 40202,
  IDM_S3D_PT_UNCONSTRAINED = 40204,
  IDM_S3D_PT_VERTAXIS = 40209,
  IDM_S3D_PT_XLOCKED = 40210,
  IDM_S3D_PT_ZLOCKED = 40212,
  IDM_S3D_PT_ALLLOCKED = 40213,
  IDM_CKL_PLAIN = 40221,
  IDM_CKL_ONZSCL = 40230,
  IDM_CAM_FILL50 = 40649,
  IDM_CAM_FILL100 = 40650,
  IDM_CAM_FILL200 = 40651,
  IDM_CAM_VIEWRGB = 40653,
  IDM_CAM_VIEWR = 40654,
  IDM_CAM_VIEWA = 40657,
  IDM_TRK_T_NEURAL = 40503,
  kObjectMenuFirst = 50000,
  kObjectMenuLast = 50999,
};

// The "Tracker Settings" items, by tracker type 0 to 5 (Pattern Match, Black
// spot, White spot, Symmetric spot, Planar, Neural Net).
constexpr int kTrackerTypeItems[] = {40194, 40196, 40195, 40197, 40519, IDM_TRK_T_NEURAL};
constexpr int kTrackerTypeCount = sizeof kTrackerTypeItems / sizeof kTrackerTypeItems[0];

// Tracker-panel control ids that name the attributes of the query.
enum : int {
  kAttrEnabled = 1049,
  kAttrBackwards = 1050,
  kAttrLocked = 1054,
  kAttrKey = 1070,
  kAttrSeed = 1173,
  kAttrCoordLocks = 1176,
  kAttrFar = 1177,
  kAttrType = 1221,
  kAttrExportable = 1350,
  kAttrZeroWeighted = 1418,
  kAttrPegged = 1422,
  kAttrCliffhanger = 2192,
  kAttrHandAnimated = 2264,
};

// -2 when obj is not the active object or nothing is selected; else the
// value every selected tracker shares, -1 when they differ. Locked trackers
// are left out of the tracking attributes but counted for the others.
int SelectedTrackersAttribute(QilI* scene, int obj, int attribute, int frame);

// Sets the type word of the selected checkline (nothing unless one is
// selected). In a scene whose axis mode is not 0 the Y and Z axis codes
// trade places. A type with a distance (bit 9) asks what to do with another
// line that already carries one.
void SetDistanceLineFromSelection(QilI* scene, int type);
