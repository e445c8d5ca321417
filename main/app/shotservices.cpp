/*
 * Gathers the callbacks through which the Shot menu reaches the alpha, tool script, save and
 * lens-grid code. They keep no state of their own: each works on the scene it is handed, and most
 * pass on that scene's main window. Choosing a preset only yields a path and analysis only takes
 * one in, so carrying it from one to the other is left to the caller.
 */
#include "app/shotservices.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "core/base/folders.h"
#include "core/base/userfolderenv.h"

#include "lens/lensgridrun.h"
#include "lens/lensgridtrk.h"

#include "panels/saveseqdlg.h"
#include "scene/dialogs/namedlg.h"
#include "scene/qili.h"
#include "ui/filedlg.h"
#include "ui/alphaattach.h"
#include "script/tmsdrive.h"

namespace {

// The preset's title: its file name without folder and extension.
std::string PresetTitle(const char* path) {
  const char* slash = std::strrchr(path, '/');
  std::string base = slash ? slash + 1 : path;
  // Only the last dot cuts: "/a/lens.v2.lni" gives "lens.v2". An empty path gives an empty title.
  const size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

LensGridResult AnalyzeLensGrid(QilI* scene, int camera, int workflow, int higherOrder, int fixedCenter,
                               const char* presetPath) {
  LensGridOptions o;
  o.object = camera;
  o.workflow = workflow;
  // One flag sets both, so a preset is asked for exactly when the higher-order fit is.
  o.higherOrder = o.writePreset = higherOrder;
  o.noCentre = fixedCenter;
  o.referenceFrame = scene->currentFrame;
  // A std::string cannot be made from a null pointer, so null becomes empty before the title is
  // taken from it.
  o.presetPath = presetPath ? presetPath : "";
  o.presetName = PresetTitle(o.presetPath.c_str());
  LensGridResult r;
  RunLensGridAnalysis(scene, scene->mainWindow, o, &r);
  return r;
}
// The higher-order fit's preset file: the name edited in the name dialog,
// in scripts/LensGrid of the user folder (made when missing), confirmed by
// the save dialog. False when either is cancelled.
bool ChooseLensPreset(QilI* scene, const char* defaultName, Str* path) {
  Str name(defaultName);
  if (!RunNameDialog(scene->mainWindow, "Set Name", &name)) return false;
  std::string folder = UserFolder ? UserFolder : "";
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  // Parent first: LensGrid lies inside scripts.
  for (const char* sub : {"scripts", "LensGrid"}) {
    folder += std::string("/") + sub;
    MakeFolder(folder.c_str());  // an existing folder is kept
  }
  Str proposed((folder + "/" + name.Text() + ".lni").c_str());
  // The filter is a label and a pattern, each ended by a NUL. The caller's path is assigned only
  // after both dialogs are accepted, so cancelling leaves it as it was.
  if (!RunFileDialogStr(1, &proposed, 260, "Lens Preset\0*.lni\0", "Save Lens Preset File", scene->mainWindow, -1))
    return false;
  *path = proposed;
  return true;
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
  s.chooseLensPreset = ChooseLensPreset;
  return s;
}
