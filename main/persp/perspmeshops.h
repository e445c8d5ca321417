// The mesh operations the perspective view's modes and menu commands reach:
// they live on a floor above the view, so start-up installs them here. An
// operation not installed does nothing (and a link count of 0).
#pragma once

#include "platform/win32.h"
#include "scene/objaxs.h"

class OCreator;
class QilI;

struct PerspMeshOps {
  // The creation tool's gesture (mesh/creation.h).
  void (*creationButtonDown)(QilI* scene, OCreator* creator, int x, int y) = nullptr;
  void (*creationDrag)(QilI* scene, OCreator* creator, WPARAM keyFlags, int x, int y) = nullptr;
  int (*creationButtonUp)(QilI* scene, OCreator* creator, WPARAM keyFlags, int x, int y) = nullptr;
  void (*creationCancel)(QilI* scene) = nullptr;
  // Tracker links (mesh/meshlinks.h, mesh/meshautolink.h).
  void (*linkVertexToTracker)(QilI* scene, int mesh, int vertex, int tracker) = nullptr;
  int (*linkSelectedVertices)(QilI* scene, int mesh, ObjRef object, int frame) = nullptr;
  int (*linkSelectedTrackers)(QilI* scene, int mesh, ObjRef object, int frame) = nullptr;
};

const PerspMeshOps& ThePerspMeshOps();
void InstallPerspMeshOps(const PerspMeshOps& ops);
