// The built-in resize model: no file, a TorchScript function made from the
// load request's options {"out_h", "out_w", "pixelType", "memoryLayout"}.
// It takes one 4-D tensor in that layout (0 HWC, 1 CHW), resizes height and
// width bilinearly (corners not aligned) in 32-bit floats and returns the
// input's element type and layout.
#pragma once

#include <memory>
#include <string>

namespace torch::jit {
struct CompilationUnit;
}  // namespace torch::jit

namespace ML::Engine {

// The TorchScript text of the options; an empty text stands for {}. A
// missing member or a value of another kind throws, naming the member.
std::string makeResizeModelSource(const std::string& optionsJson);
// That text compiled; its function "forward" is the model.
std::shared_ptr<torch::jit::CompilationUnit> makeResizeModel(const std::string& optionsJson);

}  // namespace ML::Engine
