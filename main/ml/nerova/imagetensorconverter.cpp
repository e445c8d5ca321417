/*
 * Moves pixels between host images and back-end tensors, changing format and size on the back end
 * where the two sides differ. HostToTensor uploads the host pixels and then converts; TensorToHost
 * converts first and then downloads. Both share the host-side state in HostSide and hand the
 * conversion to a TensorToTensor, which runs a format model, a resize or both. Set-up records
 * which steps are needed, and convert follows those flags, so it must come after setUp. Host
 * images with other than packed rows detour through a staging buffer that is reused between calls.
 */
#include "ml/nerova/imagetensorconverter.h"

#include <stdexcept>
#include <string>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/mlslices.h"
#include "ml/nerova/modelcontext.h"

namespace ML::ImageTensorConverter {

namespace {

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + why);
}

std::vector<int64_t> shapeOf(const Ptr<Image>& image, int batch) {
  const auto shape = getTensorShapeFromImage(image, batch);
  return {shape.begin(), shape.end()};
}

}  // namespace

TensorToTensor::TensorToTensor(std::shared_ptr<ModelContext> context)
    : modelContext(context), resizer(std::move(context)) {}

void TensorToTensor::setUp(const Ptr<Image>& source, const Ptr<Image>& destination, int batchSize) {
  if (imageFormatsMatch(source, destination))
    fail(__LINE__,
         "Error in Image Converter setUp: Image formats match perfectly! This will just introduce "
         "a useless copy "
         "operation");
  const std::string from = imgFormatString(source), to = imgFormatString(destination);
  const bool format = from != to;
  std::shared_ptr<BackendModel> model;
  // Loaded into a local first: if loading throws, the members still describe the previous set-up.
  if (format) model = modelContext->loadModel("imgcvt/" + from + "_TO_" + to, "");
  const bool resize = !imageSizesMatch(source, destination);
  if (resize) resizer.setUp(destination, batchSize, -1);
  std::vector<int64_t> shape;
  const auto type = static_cast<DataType>(destination->getDataType());
  // With both steps the format model runs first, so the tensor between them has the source's size
  // but the destination's channels, layout and type. Going from 1920x1080 to 960x540, it is still
  // 1920x1080.
  if (format && resize) {
    const auto s = getTensorShapeFromImageProperties(
        Util::getImageWidth(source), Util::getImageHeight(source), destination->getChannelFormat(),
        destination->getMemoryLayout(), batchSize);
    shape.assign(s.begin(), s.end());
  }
  // The shape stays empty when only one step is needed, so this also releases an intermediate
  // tensor left from an earlier two-step set-up.
  if (shape != intermediateShape || type != intermediateDataType) intermediateTensor.reset();
  intermediateShape = std::move(shape);
  intermediateDataType = type;
  formatModel = std::move(model);
  needsFormatConversion = format;
  needsResize = resize;
  batch = batchSize;
  isSetUp = true;
}

void TensorToTensor::convert(const std::shared_ptr<BackendTensor>& in,
                             const std::shared_ptr<BackendTensor>& out) {
  if (!isSetUp) fail(__LINE__, "ImageConverter: Must call setUp before calling convert");
  if (needsFormatConversion && needsResize) {
    // Made on the first two-step conversion and kept for later ones; setUp drops it when its shape
    // or type changes.
    if (!intermediateTensor)
      intermediateTensor = modelContext->createTensor(intermediateShape, intermediateDataType);
    formatModel->run({in}, {intermediateTensor}, -1);
    resizer.resize(intermediateTensor, out);
  } else if (needsFormatConversion) {
    formatModel->run({in}, {out}, -1);
  } else if (needsResize) {
    resizer.resize(in, out);
  } else {
    fail(__LINE__, "ImageConverter: should not call convert when no conversion required");
  }
}

HostSide::HostSide(std::shared_ptr<ModelContext> context)
    : modelContext(context), converter(std::move(context)) {}

void HostSide::setUpHost(const Ptr<Image>& host, bool conversion, int batchSize) {
  std::vector<int64_t> shape = shapeOf(host, batchSize);
  const auto type = static_cast<DataType>(host->getDataType());
  // A tensor or staging buffer of the old size would be overrun or short.
  if (shape != hostShape || type != hostDataType) {
    hostTensor.reset();
    staging.clear();
  }
  hostShape = std::move(shape);
  hostDataType = type;
  // Describes the host's rectangle and format for the staging copy. It is rebuilt on every set-up
  // and gets its pixel pointer only in attachStaging.
  hostImage =
      make<ImageImp>(host->getRect(), static_cast<Image::ChannelFormat>(host->getChannelFormat()),
                     static_cast<Image::MemoryLayout>(host->getMemoryLayout()), type);
  needsConversion = conversion;
  batch = batchSize;
  isSetUp = true;
}

bool HostSide::packedTopDown(const Ptr<Image>& host) const {
  // The comparison is signed: if packed rows take 400 bytes, both 416 (padded) and -400
  // (bottom-up) fail it.
  return host->getRowBytes() == Util::getPackedRowBytes(host);
}

void HostSide::requireSetUp(int line) const {
  if (!isSetUp)
    throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) +
                             "HostToTensor: must call setUp() before calling convert()");
}

void HostSide::attachStaging() {
  if (batch >= 2)
    fail(__LINE__,
         "TODO: implement support for sequence of non-packed images in image converters. need "
         "something like "
         "'frameBytes' added to image type");
  if (staging.empty()) {
    // Interleaved pixels form one plane, other layouts one plane per channel. For 64x32 with three
    // F32 channels, HWC needs 768 * 32 * 1 bytes and a planar layout 256 * 32 * 3, both 24576.
    const int64_t planes = hostImage->getMemoryLayout() == Image::HWC
                               ? 1
                               : Util::getNumChannels(hostImage->getChannelFormat());
    staging.assign(static_cast<size_t>(Util::getPackedRowBytes(hostImage) *
                                       Util::getImageHeight(hostImage) * planes * batch),
                   0);
  }
  // Done on every call, not just after allocation, because setUpHost may have replaced hostImage
  // while keeping the staging buffer.
  hostImage->setData(staging.data());
}

std::shared_ptr<BackendTensor>& HostSide::hostTensorMade() {
  if (!hostTensor) hostTensor = modelContext->createTensor(hostShape, hostDataType);
  return hostTensor;
}

void HostToTensor::setUp(const Ptr<Image>& host, const Ptr<Image>& tensorFormat, int batchSize) {
  // The same test makes TensorToTensor::setUp throw, so the converter is set up only for pairs
  // that differ.
  const bool conversion = !imageFormatsMatch(host, tensorFormat);
  if (conversion) converter.setUp(host, tensorFormat, batchSize);
  setUpHost(host, conversion, batchSize);
}

void HostToTensor::convert(const Ptr<Image>& host,
                           const std::shared_ptr<BackendTensor>& destination) {
  requireSetUp(__LINE__);
  const void* pixels = host->getData();
  // Packing is checked for each image, not at set-up, so one converter can take packed and padded
  // images in turn. The image should have the size given to setUp, since the tensor and staging
  // shapes come from there; its rectangle may start elsewhere, as the copy maps one rectangle onto
  // the other.
  if (!packedTopDown(host)) {
    attachStaging();
    Util::copyImageSlice(host, Ptr<Image>(hostImage), host->getRect(), hostImage->getRect());
    pixels = staging.data();
  }
  if (!needsConversion) {
    // With matching formats the pixels go straight into the destination and no host tensor is
    // made.
    destination->set(pixels);
    return;
  }
  // Creates the hostTensor member if needed, which the next line then reads directly.
  hostTensorMade()->set(pixels);
  converter.convert(hostTensor, destination);
}

void TensorToHost::setUp(const Ptr<Image>& tensorFormat, const Ptr<Image>& host, int batchSize) {
  const bool conversion = !imageFormatsMatch(tensorFormat, host);
  if (conversion) converter.setUp(tensorFormat, host, batchSize);
  setUpHost(host, conversion, batchSize);
}

void TensorToHost::convert(const std::shared_ptr<BackendTensor>& source, const Ptr<Image>& host) {
  requireSetUp(__LINE__);
  const bool packed = packedTopDown(host);
  // Must precede the download below, which writes into the staging memory.
  if (!packed) attachStaging();
  std::shared_ptr<BackendTensor> from = source;
  if (needsConversion) {
    // The converter writes into this tensor, so it has to exist before the call.
    hostTensorMade();
    converter.convert(source, hostTensor);
    from = hostTensor;
  }
  if (packed) {
    from->get(host->getData());
    return;
  }
  // The download fills packed rows; the slice copy then spreads them over the host's own row
  // spacing or direction.
  from->get(staging.data());
  Util::copyImageSlice(Ptr<Image>(hostImage), host, hostImage->getRect(), host->getRect());
}

}  // namespace ML::ImageTensorConverter
