// What the camera and object script object's reading and writing files
// share: quiet reads of the row and the links every name starts from.
#pragma once

#include <cstring>

#include "scene/types/datatypes.h"
#include "scene/qili.h"

class Tamsel;
class TmsRef;

namespace objthing {

constexpr double kDegPerRad = 57.29577951308232;
constexpr double kRadPerDeg = 0.017453292519943295;
// What a negative frame, or an object without a camera, reads as.
constexpr double kDefaultFovRad = 0.7853981633974483;

inline int IntOr(Scene* db, int def, int a0, int a1, int a2, int a3 = -1) {
  return db->GetSafeType(a0, a1, a2, a3) == DT_INT ? db->GetInt(a0, a1, a2, a3) : def;
}

inline bool Is(const char* name, const char* wanted) { return std::strcmp(name, wanted) == 0; }
inline bool Starts(const char* name, const char* prefix) {
  return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// The camera the row's host links end at, -1 when they end anywhere else.
int CameraRowOf(QilI* scene, int row);
// The row's shot, -1 when its link names none.
int ShotRowOf(QilI* scene, int row);
inline bool IsCameraRow(QilI* scene, int row) { return IntOr(scene, -1, A_OBJ, row, ObjF::Host) == row; }

// A transform in the script's axes, converted as this row's pose is: on the
// world side only for a camera, on both sides for a moving object.
TmsRef* PoseThing(Tamsel* interp, QilI* scene, int row, const double* m, int at);

// Whether the current selection is this row's camera or object.
bool IsSelected(QilI* scene, int row);
// A name's path prefix: "seed" and "solve" name that path alone, no prefix
// the solved path falling back to the seed (kPath*). Sets rest to what
// follows the prefix.
int PathOfName(const char* name, const char** rest);
// The path entry's channel a name stands for, in the entry's order (0 "X"
// to 5 "roll"), -1 for other names.
int PathChannelOf(const char* name);
// The decimal number between a prefix and a suffix ("lensparam12IsKeyed"),
// -1 when the name is not so made.
int NumberBetween(const char* name, const char* prefix, const char* suffix);
// The GeoH channel view a family name begins with ("geoMin", "geoPivotW"
// ...), -1 for none.
int GeoHChannelView(const char* name);

// The GeoH channel families ("geoLocked3" ...) and the GeoH values of the
// row (objgeohattrs.cpp); null for other names.
TmsRef* GeoHFamily(Tamsel* interp, QilI* scene, int row, const char* name, int at);
TmsRef* GeoHValue(Tamsel* interp, QilI* scene, int row, const char* name, int at);
// The lens and solve-bit names (objlensattrs.cpp); null for other names.
TmsRef* LensValue(Tamsel* interp, QilI* scene, int row, const char* name, int at);
// The bit of calcBits a name stands for, -1 for other names.
int CalcBitOf(const char* name);
// The solver mode a name stands for (case-insensitive), -1 for none; and
// the name of a stored mode, null for a value outside the table.
int SolverModeOf(const char* name);
const char* SolverModeName(int mode);

}  // namespace objthing
