// The model plug-in's two entries and the six query functions it hands the
// host in call mode 2. The host calls mlMain once per request:
//   mode 1 initialise, 2 register the query functions, 3 render with the
//   flag set (prepare), 4 render with the flag clear;
// the answer is 0 done, 1 cancelled, 2 failed (the reason is logged).
// Whatever the mode, the first call makes the plug-in context (back ends
// probed beside this library, target configurations read from the host's
// models folder); after mlShutdown the next call makes it anew.
#pragma once

#include <cstdint>

#include "ml/mlplugin.h"

extern "C" {
// Never throws.
int32_t mlMain(ML::Plugin::Host* host, MLCallContext* callContext);
// Destroys the plug-in context (back-end libraries included) when there is
// one. The host calls it only while no other call into the plug-in runs.
void mlShutdown();
}

namespace ML::Plugin {

// The query functions: without a context (before the first call, after
// mlShutdown) they answer 0 or an empty text.
int32_t getNumBackends();
StringPtr getBackendName(int32_t backend);
int32_t getNumDevices(int32_t backend);
StringPtr getDeviceName(int32_t backend, int32_t device);
int32_t getPluginParamInt(Target target, int32_t id, int32_t index);
StringPtr getPluginParamString(Target target, int32_t id, int32_t index);

}  // namespace ML::Plugin
