/*
 * Maps the class names found in model files to factories. A factory builds its layer from JSON
 * parameters and answers either a finished layer or null with the error reported through its
 * second argument.
 */
#include "ml/nerova_engine/layerclasses.h"

namespace CoreML {

namespace {

// initWithParameterDictionary: the parameters read, the kernels' cache
// slots filled.
template <class Layer>
CustomLayerFactory factoryOf(const std::string& className) {
  // The name is captured by value, since the factory outlives this call.
  return [className](const nlohmann::json& parameters,
                     std::string* error) -> std::unique_ptr<MLCustomLayer> {
    // The constructor does the reading, so ok() can judge the parameters only afterwards; on
    // failure the finished layer is destroyed again.
    LayerParameters reader(parameters, className);
    auto layer = std::make_unique<Layer>(reader);
    if (!reader.ok(error)) return nullptr;
    return layer;
  };
}

}  // namespace

std::vector<std::pair<std::string, CustomLayerFactory>> builtInLayerClasses() {
  return {
      {"op_vrl_grid_sample", factoryOf<op_vrl_grid_sample>("op_vrl_grid_sample")},
      {"deform_conv2d_im2cols", factoryOf<deform_conv2d_im2cols>("deform_conv2d_im2cols")},
      {"op_vrl_warp_flow", factoryOf<op_vrl_warp_flow>("op_vrl_warp_flow")},
      {"op_vrl_second_order_deform_alignment_make_offset_and_mask",
       factoryOf<op_vrl_second_order_deform_alignment_make_offset_and_mask>(
           "op_vrl_second_order_deform_alignment_make_offset_and_mask")},
      {"op_vrl_upsample_for_upres",
       factoryOf<op_vrl_upsample_for_upres>("op_vrl_upsample_for_upres")},
      {"op_vrl_pow", factoryOf<op_vrl_pow>("op_vrl_pow")},
  };
}

}  // namespace CoreML
