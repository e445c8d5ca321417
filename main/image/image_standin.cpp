// Stand-ins for image input and output: see the header.
#include "image/image_standin.h"

#include <OpenEXR/ImfHeader.h>

bool ImageLibraryInitialised = false;

// Registers the EXR attribute types once; the readers test the flag.
void InitImageLibrary() {
  Imf::staticInitialize();
  ImageLibraryInitialised = true;
}
// The movie decoders register themselves when the movie readers exist.
void RegisterProVideoDecoders() {}
