/*
 * Fills the Shot menu's callback set for use without the real windows and writers. Recording
 * callbacks append their own name to one list shared by the whole process, which ShotServiceCalls
 * hands out, while running a tool and saving a sequence go to working code and add no entry.
 */
#include "app/shotservices_standin.h"

#include "panels/saveseqdlg.h"
#include "scene/qili.h"
#include "script/tmsdrive.h"

namespace {
void Record(const char* what) { ShotServiceCalls().push_back(what); }
}  // namespace

std::vector<std::string>& ShotServiceCalls() {
  // Returned by reference, so a caller can clear it; otherwise entries pile up across scenes.
  static std::vector<std::string> calls;
  return calls;
}

ShotMenuServices StandInShotMenuServices() {
  ShotMenuServices s;
  s.addAlphaSequence = [](QilI*, int) { Record("addAlphaSequence"); };
  s.runTool = [](QilI* scene, const char* name) { RunToolByName(scene, name); };
  // The scene is dereferenced here and must not be null, whereas the recorders ignore theirs.
  s.saveSequence = [](QilI* scene, int shot) { RunSaveSequence(scene, shot, scene->mainWindow, 0, 0); };
  s.openDuzeRuzur = [](QilI*) { Record("openDuzeRuzur"); };
  s.openPrepSetManager = [](QilI*) { Record("openPrepSetManager"); };
  s.toggleStereoGeometry = [](QilI*) { Record("toggleStereoGeometry"); };
  s.createLensGridTrackers = [](QilI*, int, int, int) { Record("createLensGridTrackers"); };
  s.analyzeLensGrid = [](QilI*, int, int, int, int, const char*) {
    Record("analyzeLensGrid");
    return LensGridResult{true, 0.0, 0.0, 0.0, 1920, 1080};
  };
  s.writeDistortionMaps = [](QilI*) { Record("writeDistortionMaps"); };
  s.writeDistortionSequence = [](QilI*, int) { Record("writeDistortionSequence"); };
  s.showPanelRoom = [](QilI*, int) { Record("showPanelRoom"); };
  return s;
}
