// Transforms of the rule language: a rotation (rows 0 to 2, the images of
// the x, y and z axes) and a position, twelve numbers t0 .. t11; points are
// row vectors, mapped to x·row0 + y·row1 + z·row2 + position. A transform
// atom is named by its bracketed "%22.16le" rows, so equal transforms are
// one atom. Angles are degrees.
#pragma once

#include "assistant/procs/atom.h"
#include "scene/types/datatypes.h"

// First a, then b: row i of the rotation is row i of a times b's rotation;
// the position is a's position times b's rotation plus b's.
Transform Compose(const Transform& a, const Transform& b);

// Read from an atom's name, blanks allowed after the row commas; what
// cannot be read stays 0 (null reads as zeros).
Transform AtomTransform(const RCLAtom* atom);

#define QM_XFORM_PROC(name) \
  RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_XFORM_PROC(XFidentity);
QM_XFORM_PROC(XFbuild);
QM_XFORM_PROC(XFsay);
QM_XFORM_PROC(XFoffset);
QM_XFORM_PROC(XFsuboffset);
QM_XFORM_PROC(XFsettrans);
QM_XFORM_PROC(XFmult);
QM_XFORM_PROC(XFmultvec);
QM_XFORM_PROC(XFinverse);
QM_XFORM_PROC(XFrotation);
QM_XFORM_PROC(XFrotated);
QM_XFORM_PROC(XFposvec);
QM_XFORM_PROC(XFcoord);
QM_XFORM_PROC(XFrotvec);
QM_XFORM_PROC(XFrotang);
#undef QM_XFORM_PROC
