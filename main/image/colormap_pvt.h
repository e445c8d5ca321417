// The 16-bit colour-map kernel's AVX2 form, shared by colormap.cpp and the
// one file compiled for the instructions.
#pragma once

#include <cstddef>
#include <cstdint>

// What the 16-bit mapping reads of a map with a table of at least two
// cells along every axis: the shaper tables (null for a channel without a
// curve), the cells, the per-axis limits and the steps between cells.
struct Map16Args {
  const uint16_t* shapers[3];
  const uint16_t* cells;
  uint32_t limits[3];
  size_t dr, dg;  // words from one red / green cell to the next; blue is 4
};

// One axis of the 16.16 fixed-point lookup, for both forms: the base cell
// and its weight. For v = 65535 the base is limit - 1 with weight 65535,
// so base + 1 exists.
inline void Axis16(uint32_t v, uint32_t limit, uint32_t* index, uint32_t* weight) {
  const uint32_t t = v * limit + ((v * limit) >> 16);
  *index = t >> 16;
  *weight = t & 0xFFFF;
}

// ColorMap::Apply16 for such a map, bit for bit; out may be in.
void Apply16Avx2(const Map16Args& map, const uint16_t* in, uint16_t* out, int count);
