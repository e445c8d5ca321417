// Metal as r3dhost's Metal way uses it: a small layer of our own with the
// calls the helper makes on a device, its command queue and buffers. This
// platform has no Metal, so the system's default device is none unless a
// device source has been installed (tests install a fake one); the helper
// then decodes without it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mtl {

// Objects are reference counted as Metal's are: each made or new one is
// held once by its maker, who releases it.
class Object {
 public:
  virtual void Release() = 0;

 protected:
  virtual ~Object() = default;
};

class Buffer : public Object {
 public:
  virtual void* Contents() = 0;
  virtual size_t Length() const = 0;
};

class BlitEncoder : public Object {
 public:
  virtual void SynchronizeResource(Buffer* buffer) = 0;
  virtual void EndEncoding() = 0;
};

class Commands : public Object {
 public:
  virtual BlitEncoder* BlitCommandEncoder() = 0;  // held by the command buffer
  virtual void Commit() = 0;
  virtual void WaitUntilCompleted() = 0;
};

class CommandQueue : public Object {
 public:
  virtual Commands* CommandBuffer() = 0;  // never null; the caller releases it
};

// Storage modes of new buffers.
constexpr uint32_t kStorageShared = 0;
constexpr uint32_t kStorageManaged = 16;
// The feature set the SDK's Metal processor needs.
constexpr int32_t kRequiredFeatureSet = 10000;

class Device : public Object {
 public:
  virtual bool SupportsFeatureSet(int32_t set) const = 0;
  virtual CommandQueue* NewCommandQueue() = 0;
  virtual Buffer* NewBufferWithBytes(const void* bytes, size_t length, uint32_t options) = 0;
  virtual Buffer* NewBufferWithLength(size_t length, uint32_t options) = 0;
};

// The system's default device, or none.
Device* CreateSystemDefaultDevice();

// Where CreateSystemDefaultDevice gets its device; null (the default)
// gives none.
typedef Device* (*DeviceSource)();
void SetDeviceSource(DeviceSource source);

// The scope of Metal work whose temporary objects go at its end; here
// nothing is deferred, so it only marks the scope.
class AutoreleasePool {
 public:
  AutoreleasePool() {}
  ~AutoreleasePool() {}
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;
};

}  // namespace mtl
