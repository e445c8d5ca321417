/*
 * Allocates what a window's computation reuses from tile to tile: per worker the staging images,
 * converters, sampler and tensors, and one normalizer shared by the workers. All of it is sized
 * for one tile size, frame count and input format, so a change in any of these needs another
 * TempState.
 */
#include "ml/nerova/models/basicvsrpptempstate.h"

#include <string>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/mllog.h"
#include "ml/nerova/modelcontext.h"

namespace ML::BasicVSRPP {

TempStateWorker::TempStateWorker(std::shared_ptr<ModelContext> context, const Ptr<Image>& first,
                                 Image::Rect tile, int frameCount, DataType type)
    : dataType(type),
      hostToTensor(context),
      tensorToHost(context),
      sampler(context),
      input(first, Util::getRectWidth(tile), Util::getRectHeight(tile), frameCount),
      tensors(context),
      output(first, Util::getRectWidth(tile), Util::getRectHeight(tile), frameCount) {
  input.view->setData(input.slot(0));
  const Ptr<Image> hostFormat(input.view);
  const Ptr<Image> tensorFormat(make<ImageImp>(tile, Image::RGB, Image::CHW, type));
  // The two converters mirror each other, so the network's output returns to the host in the
  // format the input came in.
  hostToTensor.setUp(hostFormat, tensorFormat, frameCount);
  tensorToHost.setUp(tensorFormat, hostFormat, frameCount);
  const int width = Util::getRectWidth(tile), height = Util::getRectHeight(tile);
  sampler.setUp(frameCount, height, width, type);
  const auto shape =
      getTensorShapeFromImageProperties(width, height, Image::RGB, Image::CHW, frameCount);
  tensors.setUp({shape.begin(), shape.end()}, type);
  // One element in the network's type; networkPass writes a float or half bits to match.
  scalarTensor = context->createTensor({1}, type);
}

TempStateWorker::~TempStateWorker() = default;

TempState::TempState(DataType type, int frameCount, int tileWidth, int tileHeight,
                     std::shared_ptr<ModelContext> context, const Ptr<Image>& firstInput)
    : modelContext(std::move(context)) {
  // This count also decides how many threads computeSlice runs and into how many lists it splits
  // the tiles.
  const int n = modelContext->backendName == "coreml" ? 1 : 2;
  g_log("BVSRPP TempState initializing. num workers: " + std::to_string(n), Logger::Info);
  const Image::Rect tile{0, 0, tileWidth, tileHeight};
  normalizer = std::make_unique<ImageTensorHDRNormalizer>(modelContext, n);
  normalizer->setUp(Ptr<Image>(make<ImageImp>(tile, Image::RGB, Image::CHW, type)));
  for (int i = 0; i < n; ++i)
    workers.push_back(
        std::make_shared<TempStateWorker>(modelContext, firstInput, tile, frameCount, type));
}

}  // namespace ML::BasicVSRPP
