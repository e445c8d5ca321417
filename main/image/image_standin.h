// Stand-ins for image input and output until it is built: each is the least the start-up needs.
#pragma once

#include "core/base/win32.h"

class QilI;

extern bool ImageLibraryInitialised;
void InitImageLibrary();  // the image-file library's one-time set-up
void RegisterProVideoDecoders();
