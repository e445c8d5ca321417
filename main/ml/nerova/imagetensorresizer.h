// Resizing an image tensor to one target size on the back end, by the
// resize model that the back end builds from the target's options.
#pragma once

#include <memory>
#include <string>

#include "ml/mlplugin.h"

namespace ML {

class ModelContext;
class BackendModel;
class BackendTensor;

class ImageTensorResizer {
public:
  explicit ImageTensorResizer(std::shared_ptr<ModelContext> modelContext)
      : modelContext(std::move(modelContext)) {}

  // target: the size, layout and pixel type of the output (a template
  // without pixels). channels -1 takes them from the target's format. Loads
  // the model; a model of two inputs gets the size tensor (batch, channels,
  // height, width).
  void setUp(const Ptr<Image>& target, int batch, int channels);
  // Throws before setUp.
  void resize(const std::shared_ptr<BackendTensor>& in, const std::shared_ptr<BackendTensor>& out);

  // {"memoryLayout":L,"out_h":H,"out_w":W,"pixelType":T} of the target.
  static std::string resizeOptions(const Ptr<Image>& target);

private:
  std::shared_ptr<ModelContext> modelContext;
  std::shared_ptr<BackendModel> model;
  std::shared_ptr<BackendTensor> sizeTensor;  // only for two-input models
  bool isSetUp = false;
};

}  // namespace ML
