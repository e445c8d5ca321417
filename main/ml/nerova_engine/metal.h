// The part of Metal the custom layers use to build their compute pipelines:
// a device that compiles source text into a library, the library's
// functions, and pipeline states. This platform has no Metal device: the
// system's default device is none unless a test installs one, so no
// pipeline is ever built and no kernel ever runs here.
#pragma once

#include <memory>
#include <string>

#include "ml/nerova_engine/foundation.h"

namespace CoreML {

class MTLFunction {
 public:
  virtual ~MTLFunction() = default;
};

class MTLComputePipelineState {
 public:
  virtual ~MTLComputePipelineState() = default;
  virtual int maxTotalThreadsPerThreadgroup() const = 0;
  virtual int threadExecutionWidth() const = 0;
};

class MTLLibrary {
 public:
  virtual ~MTLLibrary() = default;
  // None when the library has no function of that name.
  virtual std::shared_ptr<MTLFunction> newFunctionWithName(const std::string& name) = 0;
};

// The options of a compilation; the layers set none.
struct MTLCompileOptions {};

class MTLDevice {
 public:
  virtual ~MTLDevice() = default;
  // A compiler may answer a library and an error (warnings) at once; either
  // may be none.
  virtual std::shared_ptr<MTLLibrary> newLibraryWithSource(const std::string& source,
                                                           const MTLCompileOptions& options,
                                                           std::shared_ptr<NSError>* error) = 0;
  // A null function gives an error.
  virtual std::shared_ptr<MTLComputePipelineState> newComputePipelineStateWithFunction(
      const std::shared_ptr<MTLFunction>& function, std::shared_ptr<NSError>* error) = 0;
};

// A new reference to the system's default device, or none.
std::shared_ptr<MTLDevice> MTLCreateSystemDefaultDevice();

// Tests only: the device the call above answers from now on (a fake
// compiler); null restores this platform's answer, no device.
using DeviceProvider = std::shared_ptr<MTLDevice> (*)();
void setSystemDefaultDeviceForTests(DeviceProvider provider);

}  // namespace CoreML
