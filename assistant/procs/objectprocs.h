// Single cameras and moving objects of the main program: the active one,
// making one active, the objects of a camera, saying any element's name,
// and applying a transform to an object.
#pragma once

#include "assistant/procs/atom.h"

#define QM_OBJECT_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_OBJECT_PROC(OBactv);     // the active camera or object
QM_OBJECT_PROC(OBsetactv);  // argument 2 a camera or object
QM_OBJECT_PROC(OBobjcam);   // argument 3 the camera
QM_OBJECT_PROC(QMsayany);   // argument 1 any element
QM_OBJECT_PROC(OBapplyxf);  // the head's object, transform, number, applymode, "to" and "meshes"
#undef QM_OBJECT_PROC

// The inverse of the transform of twelve values (matrix rows, then the
// position; a point p maps to p·R + t): false when the matrix is singular.
bool InvertTransform(const double m[12], double inverse[12]);
