/*
 * Compiles kernel texts into pipelines and caches them in global slots. A layer's constructor
 * calls fillPipeline, which goes through load_metal_shader only while the slot is empty;
 * pipelineOf reads the result. Each access to a slot's pipeline takes that slot's lock.
 */
#include "ml/nerova_engine/metalkernels.h"

#include "ml/nerova/mllog.h"
#include "ml/nerova_engine/coremlutil.h"

namespace CoreML {

namespace {

// A step can fail without giving an error object; the message then ends after its prefix.
std::string describe(const std::shared_ptr<NSError>& error) {
  return error ? NSStringToStd(error->localizedDescription.get()) : std::string();
}

}  // namespace

std::shared_ptr<MTLComputePipelineState> load_metal_shader(const std::string& source,
                                                           const std::string& function) {
  const std::shared_ptr<MTLDevice> device = MTLCreateSystemDefaultDevice();
  // Having no device is a normal state and is not logged.
  if (!device) return nullptr;
  std::shared_ptr<NSError> error;
  const std::shared_ptr<MTLLibrary> library =
      device->newLibraryWithSource(source, MTLCompileOptions(), &error);
  // A library that comes with an error (warnings) is refused as well.
  if (error || !library) {
    g_logException("error loading metal source: " + describe(error));
    return nullptr;
  }
  // A missing function arrives here as null and comes back as an error. The error variable is
  // reused, which works because the return above leaves it null.
  auto pipeline =
      device->newComputePipelineStateWithFunction(library->newFunctionWithName(function), &error);
  if (error || !pipeline) {
    g_logException("error loading metal functin: " + describe(error));
    return nullptr;
  }
  return pipeline;
}

// The first text must equal the kernel's name inside the source, as the function is looked up by
// it.
PipelineSlot pipeline_op_vrl_grid_sample{"grid_sample", grid_sample_metal_src, {}, {}};
PipelineSlot pipeline_deform_conv2d_im2cols{
    "deform_conv2d_im2cols", deform_conv2d_metal_src, {}, {}};
PipelineSlot pipeline_op_vrl_warp_flow{"warp_flow", warp_flow_metal_src, {}, {}};
PipelineSlot pipeline_op_vrl_make_offset{
    "make_offset", second_order_deform_alignment_make_offset_and_mask_metal_src, {}, {}};
PipelineSlot pipeline_op_vrl_make_mask{
    "make_mask", second_order_deform_alignment_make_offset_and_mask_metal_src, {}, {}};
PipelineSlot pipeline_op_vrl_upsample_for_upres{
    "upsample_for_upres", upsample_for_upres_metal_src, {}, {}};
PipelineSlot pipeline_op_vrl_pow{"pow", pow_metal_src, {}, {}};

void fillPipeline(PipelineSlot& slot) {
  // Held during compilation too, so a second thread waits and then finds the slot filled. A
  // failure leaves it empty for another try.
  std::lock_guard<std::mutex> hold(slot.lock);
  if (!slot.pipeline) slot.pipeline = load_metal_shader(slot.source, slot.function);
}

std::shared_ptr<MTLComputePipelineState> pipelineOf(PipelineSlot& slot) {
  std::lock_guard<std::mutex> hold(slot.lock);
  return slot.pipeline;
}

void resetPipelineCacheForTests() {
  // A new slot must be added to this list, or its pipeline survives the reset.
  for (PipelineSlot* slot :
       {&pipeline_op_vrl_grid_sample, &pipeline_deform_conv2d_im2cols, &pipeline_op_vrl_warp_flow,
        &pipeline_op_vrl_make_offset, &pipeline_op_vrl_make_mask,
        &pipeline_op_vrl_upsample_for_upres, &pipeline_op_vrl_pow}) {
    std::lock_guard<std::mutex> hold(slot->lock);
    slot->pipeline.reset();
  }
}

}  // namespace CoreML
