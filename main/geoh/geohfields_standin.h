// Stand-in for the geometric-hierarchy fields of object rows until GeoH
// tracking is built: ObjectAccess::InitObjGeoHFields writes every group's
// fields with their documented defaults (the object's GeoH set-up that
// follows group 1 is not done), and ConvertGeoHTracks rewrites the two
// on/off tracks of a row for a new direction; SetGeoHParent keeps the
// parent link and the child lists. Declared in scene/objaxs.h.
#pragma once
