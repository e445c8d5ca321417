// Host images to back-end tensors and back, in any layout, pixel type and
// size. The pixels never pass through the plug-in except for the staging
// copy of host images whose rows are not packed top-down: format and size
// changes run as conversion models on the back end. A converter is set up
// for one pair of formats and then converts many tiles; it makes its
// tensors on first use. One thread uses a converter at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ml/mlplugin.h"
#include "ml/nerova/imagetensorresizer.h"

namespace ML {
class ModelContext;
class BackendModel;
class BackendTensor;
}  // namespace ML

namespace ML::ImageTensorConverter {

// Tensor of one image format to tensor of another format and/or size.
class TensorToTensor {
public:
  explicit TensorToTensor(std::shared_ptr<ModelContext> modelContext);
  // The images are templates (rectangle, channel format, layout, type).
  // Identical formats and sizes throw ("... Image formats match
  // perfectly! ..."); a size change alone sets up only the resize.
  void setUp(const Ptr<Image>& source, const Ptr<Image>& destination, int batch);
  void convert(const std::shared_ptr<BackendTensor>& in, const std::shared_ptr<BackendTensor>& out);

private:
  std::shared_ptr<ModelContext> modelContext;
  int32_t batch = 1;
  std::shared_ptr<BackendModel> formatModel;
  ImageTensorResizer resizer;
  std::vector<int64_t> intermediateShape;
  DataType intermediateDataType = DataType::F32;
  std::shared_ptr<BackendTensor> intermediateTensor;
  bool isSetUp = false, needsFormatConversion = false, needsResize = false;
};

// What the two host converters share: the host's side of the conversion.
class HostSide {
protected:
  explicit HostSide(std::shared_ptr<ModelContext> modelContext);
  // Sets up the host's shape and image and drops the tensor and staging
  // buffer when their size changed.
  void setUpHost(const Ptr<Image>& host, bool conversion, int batch);
  // Rows back to back from the top: the image's pixels are one block a
  // tensor can take. Anything else (padded or bottom-up rows) goes through
  // the staging buffer.
  bool packedTopDown(const Ptr<Image>& host) const;
  // Makes the staging buffer on first need and attaches it to hostImage;
  // refused for batches of two or more.
  void attachStaging();
  void requireSetUp(int line) const;
  std::shared_ptr<BackendTensor>& hostTensorMade();

  bool isSetUp = false, needsConversion = false;
  int32_t batch = 1;
  std::shared_ptr<ModelContext> modelContext;
  TensorToTensor converter;
  std::vector<int64_t> hostShape;
  DataType hostDataType = DataType::U8;
  Ptr<ImageImp> hostImage;
  std::shared_ptr<BackendTensor> hostTensor;
  std::vector<uint8_t> staging;
};

class HostToTensor : public HostSide {
public:
  explicit HostToTensor(std::shared_ptr<ModelContext> modelContext)
      : HostSide(std::move(modelContext)) {}
  void setUp(const Ptr<Image>& host, const Ptr<Image>& tensorFormat, int batch);
  void convert(const Ptr<Image>& host, const std::shared_ptr<BackendTensor>& destination);
};

class TensorToHost : public HostSide {
public:
  explicit TensorToHost(std::shared_ptr<ModelContext> modelContext)
      : HostSide(std::move(modelContext)) {}
  void setUp(const Ptr<Image>& tensorFormat, const Ptr<Image>& host, int batch);
  void convert(const std::shared_ptr<BackendTensor>& source, const Ptr<Image>& host);
};

}  // namespace ML::ImageTensorConverter
