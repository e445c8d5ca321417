// The one-time set-up of the image and movie libraries at start-up.
#pragma once

#include "core/base/win32.h"

class QilI;

extern bool ImageLibraryInitialised;
void InitImageLibrary();  // the image-file library's one-time set-up
// Once per process, before any movie opens: FFmpeg registers its decoders
// and demuxers itself, so only the process-wide flag is left to set.
void RegisterProVideoDecoders();
extern bool ProVideoDecodersRegistered;
