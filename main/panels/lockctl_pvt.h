// What the lock-controls window's two files share: the control tables, the
// seed-path axis display and the scene reads both sides make.
#pragma once

#include "core/base/win32.h"
#include "scene/types/datatypes.h"
#include "scene/objaxs.h"

class QilI;

// A lock button (or the zero-weighted-frame box): the bits of the soft-lock
// word it switches, on the root camera for the field-of-view lock.
struct LockBitRow {
  int id;
  int mask;
  bool onCamera;
  const char* label;
};
extern const LockBitRow kLockBits[];
extern const int kLockBitCount;

// A weight spinner over one or several soft-weight channels (bit i for
// channel i; channel 6 lives on the root camera).
struct LockWeightRow {
  int id;
  int channels;
  const char* label;
  const char* deleted;
};
extern const LockWeightRow kLockWeights[];
extern const int kLockWeightCount;

constexpr int kFovWeightChannel = 6;

// The soft-lock word of the object at a frame; 0 past its list.
int LockWord(QilI* s, ObjRef o, int frame);
// The scene's axis mode; modes the window does not know show Z up.
int LockAxisMode(QilI* s);
// The seed-path entry at a frame (the last one past the list).
HexKey SeedEntry(QilI* s, ObjRef o, int frame);
// The internal Z-up position as the X, Y, Z spinners show it, and back.
void PositionToShown(int axisMode, const HexKey& k, double shown[3]);
void ShownToPosition(int axisMode, const double shown[3], HexKey* k);
// The not-keyed flag of a seed value spinner's channel (0 for any other id).
int SeedNotKeyedBit(int id, int axisMode);
// 0.5 * back-plate width / tan(fov / 2) and its inverse.
double FocalFromFov(double backPlateWidth, double fovRad);
double FovFromFocal(double backPlateWidth, double focal);
double LockBackPlateWidth(QilI* s, ObjRef camera);

void LockCommand(QilI* s, HWND hwnd, int id, int code);
void LockSpinnerEdit(QilI* s, HWND hwnd, WPARAM wParam);
