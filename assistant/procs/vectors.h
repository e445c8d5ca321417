// Vectors and points of the rule language: atoms named by the bracketed
// "%22.16le" texts of their coordinates (so equal coordinates are one
// atom), read back with sscanf; and the procedures that make, show,
// compare, take apart and compute with them. Arguments that are not
// vectors or points read as zeros.
#pragma once

#include "assistant/procs/atom.h"
#include "scene/types/datatypes.h"

// Coordinates read from an atom's name; what cannot be read stays 0. Null
// reads as zeros.
Vector AtomVector(const RCLAtom* atom);
Point AtomPoint(const RCLAtom* atom);
// The same from an argument (a missing one or one without an atom: zeros).
Vector ArgVector(const RCLXTree* arg);
// A value node of a new vector atom, or of a new point atom.
RCLXTree* VectorValue(RCLWorld* world, const Vector& v);
RCLXTree* PointValue(RCLWorld* world, const Point& p);

#define QM_VECTOR_PROC(name) \
  RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_VECTOR_PROC(VECnew);
QM_VECTOR_PROC(VECsay);
QM_VECTOR_PROC(VECcomp);
QM_VECTOR_PROC(VECcmp);
QM_VECTOR_PROC(VECmul);
QM_VECTOR_PROC(VECdiv);
QM_VECTOR_PROC(VECadd);
QM_VECTOR_PROC(VECsub);
QM_VECTOR_PROC(VECneg);
QM_VECTOR_PROC(VECrepl);
QM_VECTOR_PROC(VECdot);
QM_VECTOR_PROC(VECcross);
QM_VECTOR_PROC(VECnorm);
QM_VECTOR_PROC(PNTnew);
QM_VECTOR_PROC(PNTsay);
QM_VECTOR_PROC(PNTcomp);
QM_VECTOR_PROC(PNTcmp);
QM_VECTOR_PROC(PNTmul);
QM_VECTOR_PROC(PNTdiv);
QM_VECTOR_PROC(PNTadd);
QM_VECTOR_PROC(PNTsub);
QM_VECTOR_PROC(PNTneg);
QM_VECTOR_PROC(PNTrepl);
#undef QM_VECTOR_PROC
