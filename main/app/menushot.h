// The Shot menu: shots and their images, moving objects, stereo pairs, the
// lens-grid workflow, the image-writing tools and how shot images are read
// and cached. Its handlers run inside OnMenuCommand.
#pragma once

#include <string>
#include <vector>

#include "core/base/str.h"
#include "lens/lensgrid.h"
#include "prefs/prefids.h"

class QilI;

enum ShotMenuCommandId : int {
  IDM_FILE_ADDSURVEY = 40499,
  IDM_SHOT_ADDSHOT = 40010,
  IDM_SHOT_EDIT = 40034,
  IDM_SHOT_ADDOBJ = 40042,
  IDM_SHOT_REMOBJ = 40069,
  IDM_SHOT_CHGIMG = 40078,
  IDM_SHOT_IMGPREP = 40147,
  IDM_SHOT_ENAPREFETCH = 40218,
  IDM_STEREO_OTHEREYE = 40334,
  IDM_STEREO_SETTINGS = 40335,
  IDM_SHOT_READ1F = 40338,
  IDM_SHOT_LENSGRID = 40451,
  IDM_SHOT_GRIDTRACK = 40452,
  IDM_SHOT_EDITSURVEY = 40498,
  IDM_SHOT_WRDISUVMAP = 40546,
  IDM_SHOT_SAVESEQ = 40602,
  IDM_SHOT_LENSMASTER = 40607,
  IDM_SHOT_RAWCACHE = 40648,
  IDM_SHOT_ADDSEPALPHA = 40659,
  IDM_SHOT_DUZERUZUR = 40661,
  IDM_SHOT_WRUNDISEQ = 40662,
  IDM_SHOT_WRREDISEQ = 40663,
  IDM_SHOT_FLUSH = 40706,
  IDM_SHOT_RECTIFYGRID = 40709,
  IDM_SHOT_PREPSETMGR = 40722,
  IDM_SHOT_ADDRENDER = 40723,
};

constexpr unsigned kViewPrefetch = 0x8000;  // view_flags bit 15
constexpr unsigned kViewTrackers = 0x20;    // view_flags bit 5
constexpr int kStereoObjectKind = 8;        // objects field 15 of a stereo moving pair

// The number a new stereo moving pair takes: one more than the highest n of
// every object named "LObject<n>" or "RObject<n>", printed with two digits.
void NextStereoObjectNumber(QilI* scene, Str* out);


// What the Shot menu asks of the subsystems that open windows of their own,
// run scripts or write images; start-up installs them, tests replace them.
// An entry left null does nothing.
struct ShotMenuServices {
  void (*addAlphaSequence)(QilI* scene, int shot) = nullptr;
  void (*runTool)(QilI* scene, const char* name) = nullptr;
  void (*saveSequence)(QilI* scene, int shot) = nullptr;
  void (*openDuzeRuzur)(QilI* scene) = nullptr;
  void (*openImagePreprocessor)(QilI* scene, int shot) = nullptr;
  void (*openPrepSetManager)(QilI* scene) = nullptr;
  void (*toggleStereoGeometry)(QilI* scene) = nullptr;
  void (*createLensGridTrackers)(QilI* scene, int object, int frame, int checkerboard) = nullptr;
  LensGridResult (*analyzeLensGrid)(QilI* scene, int camera, int workflow, int higherOrder, int fixedCenter,
                                    const char* presetPath) = nullptr;
  void (*writeDistortionMaps)(QilI* scene) = nullptr;
  void (*writeDistortionSequence)(QilI* scene, int redistort) = nullptr;
  // The lens preset file of the higher-order fit (name edit and save
  // dialog); false when cancelled.
  bool (*chooseLensPreset)(QilI* scene, const char* defaultName, Str* path) = nullptr;
  void (*showPanelRoom)(QilI* scene, int panel) = nullptr;
  // The new survey list's file ("IFL File name for survey shot"); false
  // when cancelled. Null: the save dialog.
  bool (*chooseSurveyList)(QilI* scene, Str* path) = nullptr;
};
void InstallShotMenuServices(const ShotMenuServices& services);
const ShotMenuServices& TheShotMenuServices();
