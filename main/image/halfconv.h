// Conversions between IEEE 754 binary16 halves and the other sample types.
// Halves travel as their 16-bit patterns in machine byte order.
//
// Every routine exists in two forms with identical results: one on the
// processor's F16C instructions, one on the 65,536-entry half-to-float table
// and a software float-to-half. The F16C bit of ProcessorFeatures() (set once
// at start-up, before any buffer exists) chooses the form on every call.
//
// toHalf rounds to nearest, ties to even; 65520 and above give infinity,
// 2^-25 and below give zero; a not-a-number stays a not-a-number. Counts of
// 0 or less write nothing. Sources and destinations must not overlap.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

// The exact float of each half pattern, as float bits. A not-a-number keeps
// its fraction bits at the top of the float's fraction and comes out quiet,
// as the processor's conversion gives it, so both forms agree on all 65,536
// patterns.
extern const std::array<uint32_t, 65536> HalfToFloatBits;

// The portable forms of the two sample conversions.
inline float HalfToFloat(uint16_t h) { return std::bit_cast<float>(HalfToFloatBits[h]); }
uint16_t FloatToHalf(float v);

// True when the F16C forms are in use.
bool HalfUsesF16C();

void HalfToFloatRow(const uint16_t* src, float* dst, int n);
void FloatToHalfRow(const float* src, uint16_t* dst, int n);
// The i-th byte at i * step bytes from src; each times the float nearest
// to 1/255.
void BytesToHalfRow(const uint8_t* src, int step, uint16_t* dst, int n);
// Pixels of 4 bytes, R, G, B, ignored; 3n halves R, G, B.
void Rgba8ToHalfRow(const uint8_t* src, uint16_t* dst, int n, float scale);
// Pixels of 3 bytes B, G, R; 3n halves R, G, B.
void Bgr8ToHalfRow(const uint8_t* src, uint16_t* dst, int n, float scale);
// Pixels of four uint16 R, G, B, ignored; 3n halves R, G, B.
void Rgb16ToHalfRow(const uint16_t* src, uint16_t* dst, int n, float scale);

// The row task of the planar sampler: one row of float output per call,
// from a half region. Colour pixel i is halves 3i (R), 3i+1 (G), 3i+2 (B).
struct ZSampleTask {
  const uint16_t* src;  // row 0, first column
  int32_t srcStride;    // halves from one source row to the next
  float* dst;           // first float of the output
  int32_t count;        // pixels per row
  int32_t planeStride;  // floats from one output plane to the next
  int32_t dstStride;    // floats from one output row to the next
};

void HalfRgbToPlanesRow(const ZSampleTask* task, int r);
void HalfRedRow(const ZSampleTask* task, int r);
void HalfGreenRow(const ZSampleTask* task, int r);
void HalfBlueRow(const ZSampleTask* task, int r);
// (0.2126 R + 0.7152 G) + 0.0722 B in single precision.
void HalfLumaRow(const ZSampleTask* task, int r);
void HalfMonoRow(const ZSampleTask* task, int r);

// Both forms, callable directly so tests can hold them against each other.
// The F16C ones may only run where HalfUsesF16C() is true.
namespace halfconv {
void FloatToHalfRowTable(const float* src, uint16_t* dst, int n);
void HalfToFloatRowTable(const uint16_t* src, float* dst, int n);
void HalfToFloatRowF16C(const uint16_t* src, float* dst, int n);
void FloatToHalfRowF16C(const float* src, uint16_t* dst, int n);
uint16_t FloatToHalfF16C(float v);
float HalfToFloatF16C(uint16_t h);
}  // namespace halfconv
