// What the tracker's script object's readers share: the row's links to its
// object and shot, checked against the tables, and the shot's image size.
#pragma once

#include <cstring>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

class Tamsel;
class TmsRef;

inline int TrkIntOr(Scene* db, int def, int a0, int a1, int a2) {
  return db->GetSafeType(a0, a1, a2) == DT_INT ? db->GetInt(a0, a1, a2) : def;
}

inline bool TrkIs(const char* name, const char* wanted) { return std::strcmp(name, wanted) == 0; }

// The tracker's owner row and its shot, -1 where the links leave the tables.
int TrkOwnerOf(QilI* db, int row);
int TrkShotOf(QilI* db, int row);

// The shot's image size as its row records it, else as its images give it
// (1920 x 1080 without any); the aspect is the row's, 1 when not positive.
struct TrkImage {
  int width = 1920, height = 1080;
  double aspect = 1;
};
TrkImage TrkShotImage(QilI* db, int shot);

// The names computed per frame (trkframe.cpp); null for any other name.
TmsRef* TrkFrameAttr(Tamsel* interp, QilI* db, int row, const char* name, int at);
