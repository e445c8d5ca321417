// Model graphs from outside (the back end's ".mlmodel" files): the reader
// must refuse or read any text, and what it read must read again, written
// out, as the same graph.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "ml/nerova_engine/mlgraph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CoreML::ModelGraph graph;
  try {
    graph = CoreML::readModelGraph(text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  const std::string written = CoreML::writeModelGraph(graph);
  if (CoreML::writeModelGraph(CoreML::readModelGraph(written)) != written) __builtin_trap();
  return 0;
}
