/*
 * Scans the text in a single pass and afterwards clamps only the worker count.
 */
#include "rawhost/red/redconfig.h"

#include <cstdio>

void ScanRedConfig(const char* text, RedConfig* c) {
  char folder[1021] = "";
  // The width of 1020 leaves room for the terminating null; a null text is scanned as an empty
  // one.
  std::sscanf(text ? text : "", "%d,%d,%d,%d,%d,%d,%d,%d,%d,\"%1020[^\"]", &c->workers,
              &c->gpuTypes, &c->device, &c->imageCount, &c->threadCount, &c->concurrentFrames,
              &c->hostPoolMB, &c->gpuPoolMB, &c->timecodeSelect, folder);
  c->cacheFolder = folder;
  if (c->workers < 1) c->workers = 1;
  if (c->workers > RedConfig::kMaxWorkers) c->workers = RedConfig::kMaxWorkers;
}
