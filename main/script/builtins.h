// The built-in functions every full interpreter starts with: the registry,
// the text functions with the formatter of "printf", and the file functions
// with the "Output" object and the scanners of "scanf" and "sscanf".
#pragma once

#include <cstdio>

#include "core/base/str.h"
#include "core/base/tab.h"

class Tamsel;
class TmsRef;

// Defines every built-in function (and "Pi", "true", "false") in the
// interpreter; called once by the constructor of a full interpreter.
void RegisterBuiltinFunctions(Tamsel* interp);
// The math, date, message, shell and exit functions, and those that build
// geometry values, renumber file names and make integer lists; both called
// by RegisterBuiltinFunctions.
void RegisterMathFunctions(Tamsel* interp);
void RegisterGeometryFunctions(Tamsel* interp);
// Starts the scripts' random sequence again as at program start (tests).
void RestartScriptRandom();

// The formatter of "printf" and "sprintf": the values are those after the
// format (each may be null). Every conversion is rebuilt from its flags,
// width and precision alone, so no length modifier, "*" or "n" reaches the
// C formatter; a "%" cut off by the format's end gives nothing.
void TmsFormat(const char* format, TmsRef* const* values, int count, Str& out);

// One scanned value of "sscanf" or "scanf": a string or a number.
struct TmsScanned {
  bool isText = false;
  bool unknown = false;  // an unknown conversion letter: an error once stored
  Str text;
  double number = 0;
};
// Scans `text` by the format, as "sscanf" does, handing each value to
// `store` (which returns false to end the scan). Returns the values stored.
int TmsScanText(const char* text, const char* format, int targets,
                bool (*store)(void* context, const TmsScanned& value), void* context);
// The same reading from a file through the C library, as "scanf" does; each
// directive is rebuilt before it reaches fscanf, a string directive reads at
// most 4095 bytes and a directive longer than 30 bytes ends the scan.
int TmsScanFile(FILE* file, const char* format, int targets,
                bool (*store)(void* context, const TmsScanned& value), void* context);

// The "Output" object's byte forms of a value, in file order for the byte
// order asked for; `value` is the method's argument.
int TmsOutputBytes(const char* method, double value, int bigEndian, unsigned char bytes[8]);
