// Stand-ins for the neural-network host until it is built: each is the least the start-up needs.
#pragma once

#include "platform/win32.h"

class QilI;

void BuildNNBlipTables();
struct NNModelConfig {};
extern NNModelConfig TheNNModelConfig;
void LoadNNModelConfig(NNModelConfig* config);
