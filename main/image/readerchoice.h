// The choice of the reader class for a path, and the makers of the reader
// kinds that live behind it. Makers answer null when they cannot make a
// reader; the choice then goes on as when the made reader fails to open.
#pragma once

#include "image/reader.h"

struct ReaderMakers {
  Reader* (*newDNGReader)();
  Reader* (*newBAFFReader)();
  Reader* (*newMovieReader)();
  // The camera-raw helper's reader of kind 'A', 'B' or 'R', already open on
  // the path, or null.
  Reader* (*newCameraRawReader)(char kind, const char* path);
};
// Filled with the program's makers; tests may replace them.
extern ReaderMakers TheReaderMakers;

// Creates and opens the reader for a path; never null (a NullReader when
// nothing opens it). Does not set the path or the client data; the path
// may come back changed by Reader::Open (an image list written for a
// numbered sequence).
Reader* OpenReaderForFile(Str* path);

// 1 when the extension (with its dot) is in the movie list.
int IsMovieExtension(const char* ext);
