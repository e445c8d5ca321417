// Stand-ins for the image preprocessor and colour: see the header.
#include "prep/prep_standin.h"

#include "ui/ui_standin.h"

void RegisterZazide() { RegisterStandInClass("Zazide"); }
void LoadColorMapConfig() {}
