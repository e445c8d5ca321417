// Lookup tables built once at start-up; per-pixel code only indexes them.
#pragma once

#include <cstdint>

// 64 x 64 entries of four weights (1-fy)(1-fx), (1-fy)fx, fy(1-fx), fy*fx
// with fy = row / 64 and fx = column / 64, 64-byte aligned; null until built.
extern float* BilinearWeights;
void BuildBilinearWeights();

// Half-float code -> byte: value * 255, clamped, rounded to nearest even;
// NaN gives 0. Null until built.
extern uint8_t* HalfToByte;
void BuildHalfToByte();
