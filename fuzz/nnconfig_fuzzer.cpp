// A neural net's nnconfig.txt from a model folder: any bytes must read into
// settings without a fault, and settings the model check passes must tile a
// frame without overflow.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "ml/nnblips.h"
#include "ml/nnmodels.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NNModelInfo info;
  NNUnknownLines unknown;
  if (!ReadNNModelConfig(fuzzinput::AsFile(data, size, ".txt"), &info, &unknown)) return 0;
  if (unknown.count < 0 || (unknown.count > 0 && unknown.firstLine < 1)) __builtin_trap();
  (void)NNUnknownLinesText("nnconfig.txt", unknown);
  if (!NNModelProblem(info).empty()) return 0;
  int tw = 0, th = 0;
  NNInputTileSize(info, &tw, &th);
  if (tw < info.tileWidth || th < info.tileHeight || tw > 4096 || th > 4096) __builtin_trap();
  return 0;
}
