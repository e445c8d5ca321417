// Stand-ins for the image preprocessor and colour: see the header.
#include "prep/prep_standin.h"

void LoadColorMapConfig() {}
