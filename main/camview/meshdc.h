// Device-context drawing shared by the camera view's mesh forms: lines and
// dots kept well inside Cairo's 24.8 fixed point, and the dot settings.
#pragma once

#include <cstdint>
#include <functional>

#include "core/base/win32.h"

class QilI;
struct SolidMeshSource;

// Half-side of the square the device-context forms clip to.
constexpr double kCamDCLimit = 1 << 22;

// perspSmallVertexSize as an integer, 1 for 0.
int CamSmallDotSize(QilI* scene);
// Per-vertex colours: only for a mesh that is not selected; else null.
const uint32_t* CamVertexColours(const SolidMeshSource& mesh);
// A segment clipped to the square first; nothing when it lies outside.
void CamDCLine(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// A zero-length stroke at the pixel, in the selected pen; none past the square.
void CamDCDot(HDC dc, int32_t x, int32_t y);
// Dots of `width` at the visible ones of `count` pixels (x, y pairs): each
// in its own colour when `colours` is given, else all in `colour`.
void CamDCVertexDots(HDC dc, const int32_t* screen, int count, const std::function<bool(int)>& visible,
                     const uint32_t* colours, COLORREF colour, int width);
