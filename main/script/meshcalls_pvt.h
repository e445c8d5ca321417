// What the groups of the mesh's member dispatcher share: the call, the
// mesh, the frame read when the call started, and the answers.
#pragma once

#include "script/objcalls_pvt.h"

class QilI;
class Tamsel;
class TmsRef;

struct MeshCall {
  Tamsel* interp;
  QilI* s;
  int mesh;
  int frame;     // the script's frame when the call started
  int at;        // the call's line
  int ownLine;   // the mesh object's line
  const CallArgs& c;

  int Vertices() const;
  int Faces() const;
  TmsRef* Num(double v) const;
  // Reported at the call's line.
  void Error(const char* message) const;
};

// Each group: true when it took the call (*out the result, null for none).
bool MeshRayCalls(MeshCall& m, TmsRef** out);   // rays and tracker links
bool MeshMapCalls(MeshCall& m, TmsRef** out);   // numbering maps and edges
bool MeshFileCalls(MeshCall& m, TmsRef** out);  // files, textures, illumination
