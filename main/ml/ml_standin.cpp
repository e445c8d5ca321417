// Stand-ins for the neural-network host: see the header.
#include "ml/ml_standin.h"

#include "ui/ui_standin.h"

NNModelConfig TheNNModelConfig;
void BuildNNBlipTables() {}
void LoadNNModelConfig(NNModelConfig*) {}
