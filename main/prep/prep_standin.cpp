// Stand-ins for the image preprocessor and colour: see the header.
#include "prep/prep_standin.h"

#include "ui/ui_standin.h"

// The resampling tables are built by the image samplers that use them.
void BuildLanczos2Tables() {}
void BuildLanczos3Tables() {}
void BuildMitchellTables() {}
void RegisterPrepView() { RegisterStandInClass("PrepView"); }
void RegisterZazide() { RegisterStandInClass("Zazide"); }
void LoadColorMapConfig() {}
ColorLutManager::ColorLutManager() {}
void ColorLutManager::Scan() {}
ColorLutManager* TheColorLutManager = nullptr;
