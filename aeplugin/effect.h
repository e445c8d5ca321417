// The plug-in's one export, called by the host for every command.
#pragma once

#include "aeplugin/sdk/aeapi.h"

#if defined(_WIN32)
#define AEMAPPER_EXPORT __declspec(dllexport)
#else
#define AEMAPPER_EXPORT __attribute__((visibility("default")))
#endif

// Dispatches cmd to its handler and returns the handler's result; commands it
// does not handle return 0. An error code thrown below (a missing lazily
// loaded suite) is returned as the result.
extern "C" AEMAPPER_EXPORT PF_Err PF_CALL EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                         PF_OutData* out_data,
                                                         PF_ParamDef* params[], PF_LayerDef* output,
                                                         void* extra);
