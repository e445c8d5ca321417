// Shared by the upgrade steps: channel makers and the hook.
#pragma once

#include "scene/sceneupgrade.h"
#include "scene/sceneops_pvt.h"

class QilI;
class Scene;

namespace upgrade {

const SceneUpgradeHook& Hook();

// A channel (GenKey list) with default (x, y, z; frame -1; keyType); with
// `keyAt0` one element equal to the default at frame 0.
void MakeChannel(Scene* s, int table, int row, int field, double x, double y, double z, int keyType,
                 bool keyAt0);
void MakeChannel5(Scene* s, int t, int r, int f, int e, double x, double y, double z, int keyType, bool keyAt0);
// A new empty list of `type` elements with the given default.
void MakeList(Scene* s, int type, const void* def, int len, int table, int row, int field);
// A DT_LONG holding a new time stamp.
void NewStamp(Scene* s, int table, int row, int field);
// Fields of a row (table 0 when row is -1).
int FieldCount(Scene* s, int table, int row);
// The colour-curve fields (141-155) of a shot or prep-set row of an older
// file: created and reset to the identity when the row has none, the
// saturation curve added when it has only four, the corner flags made for
// rows from before them. A prep set may hold an empty slot where it left a
// group out (`emptySlotIsMissing`); a shot row's tests are on its field
// count only. Returns the number of changes.
int UpgradeColourCurves(QilI* s, int table, int row, bool emptySlotIsMissing);

}  // namespace upgrade

namespace upgrade {
// Writes of a row field that replace whatever the slot holds (a file may
// hold a list or a table where a value belongs; Set would assert on it).
void PutInt(Scene* s, int v, int a0, int a1 = -1, int a2 = -1);
void PutDouble(Scene* s, double v, int a0, int a1 = -1, int a2 = -1);
void PutString(Scene* s, const char* v, int a0, int a1 = -1, int a2 = -1);
void PutLong(Scene* s, int64_t v, int a0, int a1 = -1, int a2 = -1);
}  // namespace upgrade
