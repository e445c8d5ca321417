// The custom layers' Metal kernels: their source texts (exported by the
// back end's library), compilation into compute pipelines, and the
// process-wide cache of one pipeline per kernel function. A slot is filled
// by the first layer object of its kind whose compilation succeeds and is
// kept until the process ends; an empty one is tried again by the next
// layer object. Slots fill under their own lock, since two models may load
// at once. Here no device exists, so every slot stays empty.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "ml/nerova_engine/metal.h"

extern "C" {
extern const char grid_sample_metal_src[];
extern const char deform_conv2d_metal_src[];
extern const char warp_flow_metal_src[];
extern const char second_order_deform_alignment_make_offset_and_mask_metal_src[];
extern const char upsample_for_upres_metal_src[];
extern const char pow_metal_src[];
}

namespace CoreML {

// Compiles the source text and answers the pipeline of the named function
// for the system's default device; none when there is no device, or (logged
// at error level) when the text does not compile or has no such function.
std::shared_ptr<MTLComputePipelineState> load_metal_shader(const std::string& source,
                                                           const std::string& function);

struct PipelineSlot {
  const char* function;
  const char* source;
  std::mutex lock;
  std::shared_ptr<MTLComputePipelineState> pipeline;
};

extern PipelineSlot pipeline_op_vrl_grid_sample;
extern PipelineSlot pipeline_deform_conv2d_im2cols;
extern PipelineSlot pipeline_op_vrl_warp_flow;
extern PipelineSlot pipeline_op_vrl_make_offset;
extern PipelineSlot pipeline_op_vrl_make_mask;
extern PipelineSlot pipeline_op_vrl_upsample_for_upres;
extern PipelineSlot pipeline_op_vrl_pow;

// Compiles the slot's kernel when the slot is empty.
void fillPipeline(PipelineSlot& slot);
std::shared_ptr<MTLComputePipelineState> pipelineOf(PipelineSlot& slot);

// Tests only: empties every slot.
void resetPipelineCacheForTests();

}  // namespace CoreML
