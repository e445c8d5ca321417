// The processor's features, detected once at global setup. Only
// CPU_FEATURE_SSE41 selects code paths (the block library's rounding and
// integer multiplies); the rest are recorded for completeness.
#pragma once

#include <cstdint>

enum : uint32_t {
  CPU_FEATURE_SSE41 = 0x1,
  CPU_FEATURE_SSE42 = 0x2,
  CPU_FEATURE_SSE3 = 0x4,
  CPU_FEATURE_SSSE3 = 0x8,
  CPU_FEATURE_F16C = 0x10,
  CPU_FEATURE_AVX = 0x20,
  CPU_FEATURE_AVX2 = 0x40,
  CPU_FEATURE_FMA = 0x80,
  CPU_FEATURE_AVX512F = 0x100,
  CPU_FEATURE_AVX512DQ = 0x200,
  CPU_FEATURE_AVX512BW = 0x400,
  CPU_FEATURE_AVX512VL = 0x800,
};

// Written by DetectCpuFeatures before any render, read by every block
// operation afterwards. Tests clear CPU_FEATURE_SSE41 here to run the SSE2
// forms.
extern uint32_t CpuFeatures;

// Whether CpuFeatures has CPU_FEATURE_SSE41: the forms compiled for it may run.
bool HasSse41();

// Fills CpuFeatures from CPUID leaves 1 and 7; runs at most once a process.
void DetectCpuFeatures();
