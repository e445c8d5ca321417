// Helpers the FBX export's writers share.
#pragma once

#include <cstdint>

#include "core/transform.h"
#include "scene/datatypes.h"

class QilI;
class FbxAnimCurve;
struct FbxExportContext;

// Fields read without asserting: a missing row or field (or one of another
// type) gives the fallback.
int FbxRowInt(QilI* scene, int table, int row, int field, int fallback);
double FbxRowDouble(QilI* scene, int table, int row, int field, double fallback);
bool FbxRowVector(QilI* scene, int table, int row, int field, Vector* out);

// The number of the shot's first image when the shot is a numbered image
// sequence (its reader's first file number in *firstFile), else -1.
int FbxFirstImageOfShot(QilI* scene, int shot, int* firstFile);

// The exported frame numbering shared by the exporters: mode 1 numbers from
// `base`, mode 2 from the shot's first image file (else `base`), any other
// mode shifts the shot's frames so its start lands on `base`.
int ExportFrameOffset(QilI* scene, int shot, int mode, int base);

// p · toFile × scaling.
void FbxPointToFile(const FbxExportContext* ctx, const double* p, double* out);
