// The back end's settings file, nerova_engine.json beside the library:
//   "model_key_hex"    the key of the enciphered model files, 32 hex digits
//                      (the encipher tool reads the same file)
//   "os_version_text"  what the system reports as its version text,
//                      "Version 12.0 (Linux)" on this platform
//   "torchvision_library"  absolute path of the operator library that models
//                      using its operators (deform_conv2d) need
//   "torch_optimize_for_inference"  true: TorchScript models are optimized
//                      for inference after freezing (measured slower here)
// All are optional; a missing file is an empty one.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ML::Engine {

struct EngineConfig {
  std::optional<std::array<uint8_t, 16>> modelKey;
  std::optional<std::string> osVersionText;
  std::optional<std::string> torchvisionLibrary;
  bool torchOptimizeForInference = false;
};

// Reads a settings file. Bad JSON, a value of the wrong kind or a key that is
// not 32 hex digits throws a message naming the file (never the key).
EngineConfig readEngineConfig(const std::filesystem::path& file);

// The settings file of this library: nerova_engine.json in the folder the
// library was loaded from.
std::filesystem::path engineConfigFile();
// Another settings file, for the encipher tool and tests (empty restores the
// library's own).
void setEngineConfigFile(const std::filesystem::path& file);

}  // namespace ML::Engine
