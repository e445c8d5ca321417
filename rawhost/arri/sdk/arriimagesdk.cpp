/*
 * Gives the rest of the helper plain functions in the SDK's style and passes each call to the one
 * library object held here. Bind must store that object first. Starting and stopping check for it,
 * while the other functions use it directly.
 */
#include "rawhost/arri/sdk/arriimagesdk.h"

#include <atomic>

namespace ArriImageSdk {

namespace {

// Held without taking ownership; being atomic, it can be set in one thread and read in another.
std::atomic<ILibrary*> Bound{nullptr};

ILibrary* Lib() { return Bound.load(); }

const char* kUnbound = "ARRI Image SDK is not loaded";

// The platform ids, fetched once per process.
const Types::UUID& PlatformOf(ILibrary::PlatformKind kind) {
  // Filled on the first call for any platform, so a library must be bound by then, and a later
  // Bind does not refresh the ids. Their order follows the values of PlatformKind, which index the
  // array.
  static const Types::UUID ids[3] = {Lib()->platformId(ILibrary::kMetal),
                                     Lib()->platformId(ILibrary::kCuda),
                                     Lib()->platformId(ILibrary::kCpu)};
  return ids[kind];
}

}  // namespace

void Bind(ILibrary* library) { Bound.store(library); }

Result initialize(const Types::UUID* uuids, int32_t count, const SharedPtr<IObject>& logListener,
                  const std::string& text) {
  // An unbound library gives an ordinary failed Result, so the caller can report it like any other
  // error.
  if (!Lib()) return Result(kUnbound, "NotInitialized");
  return Lib()->initialize(uuids, count, logListener, text);
}

void uninitialize() {
  // Does nothing when no library was bound, so clean-up code may call it regardless.
  if (Lib()) Lib()->uninitialize();
}

// From here on a bound library is a precondition.
Platform::IDeviceManager* deviceManager() { return Lib()->deviceManager(); }

const Types::UUID& Platform::Metal::platformId() { return PlatformOf(ILibrary::kMetal); }
const Types::UUID& Platform::Cuda::platformId() { return PlatformOf(ILibrary::kCuda); }
const Types::UUID& Platform::Cpu::platformId() { return PlatformOf(ILibrary::kCpu); }

Result Transform::ArriRawDecoder::makeFactory(SharedPtr<IDecoderFactory>* out) {
  return Lib()->makeDecoderFactory(out);
}

Result Transform::makeAsyncSample(int32_t flags, const Types::Rational& duration,
                                  Metadata::IMetaElement* frameCaptureSet,
                                  Platform::IMemoryBlock* block, Platform::ITaskFuture* ready,
                                  SharedPtr<IAsyncSample>* out) {
  return Lib()->makeAsyncSample(flags, duration, frameCaptureSet, block, ready, out);
}

// The result may be empty, for a kind the library does not know, and callers have to test it.
SharedPtr<Metadata::IMetaElement> Metadata::makeMetaElement(const char* kind) {
  return Lib()->makeMetaElement(kind);
}

Result Metadata::Structural::translateArriRawPictureTrack(const uint8_t* header,
                                                          SharedPtr<IMetaElement>* out) {
  return Lib()->translateArriRawPictureTrack(header, out);
}

Result Metadata::Structural::translateArriRawFrameCaptureSet(const uint8_t* header,
                                                             SharedPtr<IMetaElement>* out) {
  return Lib()->translateArriRawFrameCaptureSet(header, out);
}

}  // namespace ArriImageSdk
