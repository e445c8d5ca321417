// The configuration text of r3dhost as the program builds it from its
// preferences: nine decimal numbers, each followed by a comma, then the
// scratch folder between double quotes.
#pragma once

#include <cstdint>
#include <string>

// Bits of gpuTypes.
constexpr int32_t kRedGpuCpu = 1, kRedGpuOpenCl = 2, kRedGpuMetal = 8, kRedGpuRocket = 16;

struct RedConfig {
  int32_t workers = 8;
  int32_t gpuTypes = -1;
  int32_t device = 0;       // OpenCL device: 0 all, n the n-th listed
  int32_t imageCount = 0;   // 0 lets the SDK choose
  int32_t threadCount = 0;  // 0 lets the SDK choose
  int32_t concurrentFrames = 3;
  int32_t hostPoolMB = 4096;
  int32_t gpuPoolMB = 4096;
  int32_t timecodeSelect = 0;  // 0 default, 1 absolute, 2 edge
  std::string cacheFolder;

  // Workers the queue is given: at least one, or no frame would ever be
  // answered, and a bounded number of threads whatever the text says.
  static constexpr int32_t kMaxWorkers = 256;
};

// Reads `text` in one scan into `config`: the numbers in order, then the
// folder (at most 1020 characters up to the next double quote). A number
// that does not parse keeps its value, and so do those after it; a missing
// folder is empty. Workers are brought into 1 .. kMaxWorkers.
void ScanRedConfig(const char* text, RedConfig* config);
