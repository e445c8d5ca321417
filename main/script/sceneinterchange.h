// The scene object's members that hand the scene to the FBX and Alembic
// exchange: "ExportFBX", "ExportABC" and "ImportFBX". The exchange sits
// above the interpreter, so start-up installs its entries; a member whose
// entry is missing answers 0, as a failed run does.
#pragma once

#include "core/base/tab.h"

class QilI;
class Tamsel;
class TmsRef;

struct SceneInterchange {
  // Each takes the scene, the file name and the options text (null when the
  // script gave none) and gives 1 when the run completed, 0 when it failed.
  double (*exportFbx)(QilI* scene, const char* fileName, const char* options) = nullptr;
  double (*exportAbc)(QilI* scene, const char* fileName, const char* options) = nullptr;
  double (*importFbx)(QilI* scene, const char* fileName, const char* options) = nullptr;
};

void InstallSceneInterchange(const SceneInterchange& entries);

// 1 when `name` is one of the three members, which take any arguments; the
// number it gives in *result. With no argument, or a first or second one
// that gives no text, the answer is 0 and nothing runs; arguments after the
// second are not looked at.
//
// When the file is the one a running exporter writes (its output stream's
// path), the run goes into that stream's pending file, which the exporter
// run puts in place only once it completes: the export replaces the
// script's text output, an aborted run keeps the earlier file, and a failed
// export drops the pending file so the earlier file stays.
int SceneInterchangeCall(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int line, TmsRef** result);
