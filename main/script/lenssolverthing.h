// The script face of the lens solver base (QmLensSolver): its attributes
// and methods by name, for the handles of the solvers built on it (the grid
// solver's among them), which answer their own names first and hand the
// rest on here.
#pragma once

#include "core/base/tab.h"

class QmLensSolver;
class TmsRef;

// A new value for the attribute, or null when the name is unknown (or the
// attribute has no value, "mesh" before the first grid mesh). `caller`
// supplies the interpreter.
TmsRef* LensSolverGetAttribute(QmLensSolver& s, TmsRef* caller, const char* name, int line);
// 1 when stored; 0 for an unknown or read-only name or a value of the wrong
// kind (numbers take numbers, points points).
int LensSolverSetAttribute(QmLensSolver& s, const char* name, TmsRef* value);
// Runs the method whose name and argument count match; otherwise reports
// "Call, but not a function, or no member functions". The result (or
// null) is a new value.
TmsRef* LensSolverCallMethod(QmLensSolver& s, TmsRef* caller, const char* name, Tab<TmsRef*>& args, int line);

// The attribute reads and writes of a solver handle after its own names: the
// base's, else "No such attribute". The grid mesh is known without a value
// until one is made; a value of the wrong kind for a known name is not
// stored, without an error.
TmsRef* LensSolverAttrOrError(QmLensSolver& s, TmsRef* caller, const char* name, int line);
int LensSolverSetAttrOrError(QmLensSolver& s, TmsRef* caller, const char* name, TmsRef* value);
