// The choice of the writer class by extension, and the one-call write of a
// single buffer to a file.
#pragma once

#include "image/movieout.h"

// A new writer (the caller deletes it) for "bmp", "sgi", "tga", "jpg",
// "png", "tif", "mov", "mp4", "exr", "cin" or "dpx" (one leading dot
// skipped, letter case ignored); null for anything else ("jpeg", "tiff",
// "rgb" included).
BaseMovieOutput* CreateMovieOutput(const char* extension);

// Writes one buffer to one file with the writer of the path's extension:
// RGB on, alpha = the buffer's alpha format, the buffer's size. Settings
// null or empty select the writer's remembered default. 1 only when
// Configure, WriteStill and Finish all succeed.
int WriteImageFile(const char* path, ImgBuffer* buffer, const char* settings, double pixelAspect);
