// Stand-ins for the model types whose classes are not built yet: each
// factory makes an object whose render fails "model type not built yet: "
// + the type name.
#pragma once

#include <string>

#include "ml/nerova/plugincontext.h"

namespace ML {

// The names: "bvsrpp", "fdvd_aligned", in the registry's
// order.
extern const char* const kUnbuiltModelTypes[2];

// The factory of one such type.
PluginContext::Factory unbuiltModelFactory(const std::string& typeName);

}  // namespace ML
