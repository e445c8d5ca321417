#include "image/imagelib.h"

#include <OpenEXR/ImfHeader.h>

bool ImageLibraryInitialised = false;

// Registers the EXR attribute types once; the readers test the flag.
void InitImageLibrary() {
  Imf::staticInitialize();
  ImageLibraryInitialised = true;
}
bool ProVideoDecodersRegistered = false;

void RegisterProVideoDecoders() { ProVideoDecodersRegistered = true; }
