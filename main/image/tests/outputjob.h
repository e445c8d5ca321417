// The output job of the writer tests: colour on, the given size and
// settings, everything else as in a fresh job.
#pragma once

#include <string>

#include "image/saveseqjob.h"

inline SaveSeqJob OutputJob(const std::string& path, int w, int h, const char* settings) {
  SaveSeqJob job;
  job.outputPath = path.c_str();
  job.rgb = 1;
  job.width = w;
  job.height = h;
  job.compression = settings;
  return job;
}
