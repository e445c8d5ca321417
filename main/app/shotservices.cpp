#include "app/shotservices.h"

#include <cstring>
#include <string>

#include "lens/lensgridrun.h"
#include "lens/lensgridtrk.h"

#include "panels/saveseqdlg.h"
#include "scene/qili.h"
#include "ui/alphaattach.h"
#include "script/tmsdrive.h"

namespace {

// The preset's title: its file name without folder and extension.
std::string PresetTitle(const char* path) {
  const char* slash = std::strrchr(path, '/');
  std::string base = slash ? slash + 1 : path;
  const size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

LensGridResult AnalyzeLensGrid(QilI* scene, int camera, int workflow, int higherOrder, int fixedCenter,
                               const char* presetPath) {
  LensGridOptions o;
  o.object = camera;
  o.workflow = workflow;
  o.higherOrder = o.writePreset = higherOrder;
  o.noCentre = fixedCenter;
  o.referenceFrame = scene->currentFrame;
  o.presetPath = presetPath ? presetPath : "";
  o.presetName = PresetTitle(o.presetPath.c_str());
  LensGridResult r;
  RunLensGridAnalysis(scene, scene->mainWindow, o, &r);
  return r;
}
}  // namespace

ShotMenuServices ProgramShotMenuServices() {
  ShotMenuServices s;
  s.addAlphaSequence = [](QilI* scene, int shot) { SetAlphaSequence(scene, scene->mainWindow, shot); };
  s.runTool = [](QilI* scene, const char* name) { RunNamedTool(scene, name); };
  s.saveSequence = [](QilI* scene, int shot) { RunSaveSequence(scene, shot, scene->mainWindow, 0, 0); };
  s.createLensGridTrackers = [](QilI* scene, int object, int frame, int checkerboard) {
    CreateLensGridTrackers(scene, object, frame, checkerboard);
  };
  s.analyzeLensGrid = AnalyzeLensGrid;
  return s;
}
