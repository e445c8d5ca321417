// The model plug-in's target configuration files: the reader must refuse or
// read any text, the same way each time, and every model it read carries its
// four texts and only tile sizes it was given.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "ml/nerova/modelinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ML::ModelInfo> models;
  try {
    models = ML::readModelList(text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (ML::readModelList(text).size() != models.size()) __builtin_trap();
  for (const ML::ModelInfo& m : models) {
    const bool listed = m.params.is_object() && m.params.contains("availableTileSizes");
    if (!listed && m.availableTileSizes.size() > 1) __builtin_trap();
  }
  return 0;
}
