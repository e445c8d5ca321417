/*
 * Allocates the staging frames, converters and tensors for one tile size, sample type and image
 * format, and loads a tile's window into the network's input. Each pipeline builds its workers up
 * front, so running a tile reuses their memory. A worker holds the state of one tile at a time and
 * has no lock of its own; callers must hold a slot of the pipeline's queue while using it.
 */
#include "ml/nerova/models/fdvdalignedpipelines.h"

#include <Imath/half.h>

#include <cstring>
#include <stdexcept>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/mlslices.h"
#include "ml/nerova/modelcontext.h"

namespace ML {

namespace {

size_t sizeOf(DataType type) { return Util::dataTypeSizeMap.at(type); }

// Describes a planar RGB tensor to the converters and the normaliser; it carries a format, not
// pixels.
Ptr<Image> tensorFormat(DataType type, int width, int height) {
  return Ptr<Image>(make<ImageImp>(Image::Rect{0, 0, width, height}, Image::RGB, Image::CHW, type));
}

}  // namespace

// The sides are divided separately and rounded down, as in the output tensor's shape. For 256x128
// in F16 this gives 64 x 32 x 4 x 2 = 16384 bytes.
int64_t tileFlowBytesOf(DataType type, int width, int height) {
  return int64_t(width / 4) * (height / 4) * 4 * int64_t(sizeOf(type));
}

ComputeFlowWorker::ComputeFlowWorker(DataType type, int width, int height,
                                     const std::shared_ptr<ModelContext>& context,
                                     const Ptr<Image>& format)
    : frames(format, width, height, 2), hostToTensor(context) {
  frames.view->setData(frames.slot(0));
  hostToTensor.setUp(Ptr<Image>(frames.view), tensorFormat(type, width, height), 2);
  input = context->createTensor({2, 3, height, width}, type);
  output = context->createTensor({2, 2, height / 4, width / 4}, type);
}

ComputeFlowPipeline::ComputeFlowPipeline(DataType type, int width, int height,
                                         std::shared_ptr<ModelContext> context,
                                         const Ptr<Image>& format)
    : tileFlowBytes(tileFlowBytesOf(type, width, height)) {
  // The count must equal the queue's size of 2, because slot numbers index this vector directly.
  for (int i = 0; i < 2; ++i)
    workers.push_back(std::make_unique<ComputeFlowWorker>(type, width, height, context, format));
}

ComputeMainWorker::ComputeMainWorker(DataType type, int n, int width, int height,
                                     const std::shared_ptr<ModelContext>& context,
                                     const Ptr<Image>& format)
    : frames(format, width, height, n),
      numFrames(n),
      hostToTensor(context),
      tensorToHost(context),
      normalizer(context, 1),
      inputs(context),
      outputs(context) {
  const Ptr<Image> tensorImage = tensorFormat(type, width, height);
  normalizer.setUp(tensorImage);
  frames.view->setData(frames.slot(0));
  hostToTensor.setUp(Ptr<Image>(frames.view), tensorImage, n);
  tensorToHost.setUp(tensorImage, Ptr<Image>(frames.view), 1);
  inputs.setUp({n, 3, height, width}, type);
  outputs.setUp({1, 3, height, width}, type);
  scalarInput = context->createTensor({1}, type);
  // Five frames of 256x128 in F16 give 4 x 16384 = 65536 bytes, exactly what flowTensor below
  // holds. One frame leaves this empty, a case runMainPass handles when uploading.
  flowHost.assign(size_t(n - 1) * size_t(tileFlowBytesOf(type, width, height)), 0);
  flowTensor = context->createTensor({2 * (n - 1), 2, height / 4, width / 4}, type);
  if (type == DataType::F16) {
    // The tensor takes raw bytes in its own type, so F16 needs the half-precision bit pattern of
    // 1.0, not a float.
    const uint16_t one = 0x3C00;
    scalarInput->set(&one);
  } else if (type == DataType::F32) {
    const float one = 1.0f;
    scalarInput->set(&one);
  }
}

void ComputeMainWorker::loadTileImagesToTensor(const std::vector<Ptr<Image>>& images,
                                               const TiledExecution::RuntimeExecutionPlan& tile) {
  // Checked before any copy, since the loop below indexes the list by numFrames and the tensor
  // expects exactly that many frames.
  if (images.size() != size_t(numFrames))
    throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) +
                             "host images list not expected size");
  for (int k = 0; k < numFrames; ++k)
    frames.load(k, images[size_t(k)], tile.inputWindow, tile.tileWindow);
  // The view is also used for the result in slot 0, so it is pointed at the first frame again
  // before each conversion.
  frames.view->setData(frames.slot(0));
  hostToTensor.convert(Ptr<Image>(frames.view), inputs.getCurrent());
}

ComputeMainPipeline::ComputeMainPipeline(DataType type, int n, int width, int height,
                                         std::shared_ptr<ModelContext> context,
                                         const Ptr<Image>& format) {
  for (int i = 0; i < 2; ++i)
    workers.push_back(std::make_unique<ComputeMainWorker>(type, n, width, height, context, format));
}

}  // namespace ML
