/*
 * Finds or builds the converter or resizer for a call, then runs it at once on the caller's image
 * and tensors. The three operations share cachedOrBuilt and differ in their cache, their key and
 * their set-up. A key must therefore name everything the set-up depends on, or a call would be
 * handed an object prepared for something else.
 */
#include "ml/nerova/modelcommon.h"

#include <stdexcept>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/modelcontext.h"

namespace ML {
namespace {

// The cached object of the key, built and set up on first use. One whose
// setUp fails is dropped again, so the next call with its key builds it
// anew instead of finding an object that was never set up.
template <class T, class SetUp>
std::shared_ptr<T> cachedOrBuilt(Util::LRU_Cache<std::string, std::shared_ptr<T>>& cache,
                                 const std::string& key,
                                 const std::shared_ptr<ModelContext>& context, SetUp setUp) {
  if (!cache.contains(key)) {
    // Inserted before it is set up, so a full cache can lose its least recently used entry even if
    // setUp then fails.
    cache.put(key, std::make_shared<T>(context));
    try {
      setUp(*cache.get(key));
    } catch (...) {
      cache.erase(key);
      throw;
    }
  }
  // The caller gets shared ownership, so the object outlasts a later eviction while in use.
  return cache.get(key);
}

}  // namespace

// The caches read cacheCapacity, which works because it is declared, and so initialised, before
// them.
ModelCommon::ModelCommon(std::shared_ptr<ModelContext> context)
    : modelContext(std::move(context)),
      hostToTensorCache(cacheCapacity),
      tensorToHostCache(cacheCapacity),
      resizerCache(cacheCapacity) {}

std::string ModelCommon::getImageFormatId(const Ptr<Image>& image) {
  return Util::getImageFormatString(image);
}

// Direction counts: A to B and B to A have different ids.
std::string ModelCommon::getImageConverterId(const Ptr<Image>& from, const Ptr<Image>& to) {
  return getImageFormatId(from) + "->" + getImageFormatId(to);
}

// Unlike the format ids, this key includes the rect's position, so equal sizes at different places
// get separate resizers. The source is not part of it.
std::string ModelCommon::getResizerKey(const Ptr<Image>& destination, int channels) {
  return ImageTensorConverter::imgFormatString(destination) +
         Util::getRectString(destination->getRect()) + "c" + std::to_string(channels);
}

void ModelCommon::imageToTensor(Ptr<Image> source, Ptr<Image> tensorImage,
                                std::shared_ptr<BackendTensor> tensor) {
  // The converter may have been set up with another image of the same format and size, so convert
  // is given the current source again.
  cachedOrBuilt(hostToTensorCache, getImageConverterId(source, tensorImage), modelContext,
                [&](ImageTensorConverter::HostToTensor& c) { c.setUp(source, tensorImage, 1); })
      ->convert(source, tensor);
}

void ModelCommon::tensorToImage(Ptr<Image> tensorImage, std::shared_ptr<BackendTensor> tensor,
                                Ptr<Image> destination) {
  cachedOrBuilt(
      tensorToHostCache, getImageConverterId(tensorImage, destination), modelContext,
      [&](ImageTensorConverter::TensorToHost& c) { c.setUp(tensorImage, destination, 1); })
      ->convert(tensor, destination);
}

void ModelCommon::resizeImageTensor(Ptr<Image> sourceImage, std::shared_ptr<BackendTensor> source,
                                    Ptr<Image> destinationImage,
                                    std::shared_ptr<BackendTensor> destination, int channels) {
  // Refused before the cache is touched, so a wrong layout leaves no entry behind.
  if (sourceImage->getMemoryLayout() != Image::CHW ||
      destinationImage->getMemoryLayout() != Image::CHW)
    throw std::runtime_error(Util::getFileLinePrefix("src/Plugin/ModelCommon", 38) +
                             "resizeImageTensor function only implemented for CHW images!");
  // channels enters the key as passed: for a three-channel destination, -1 and 3 end in "c-1" and
  // "c3" and make two entries.
  cachedOrBuilt(resizerCache, getResizerKey(destinationImage, channels), modelContext,
                [&](ImageTensorResizer& r) { r.setUp(destinationImage, 1, channels); })
      ->resize(source, destination);
}

}  // namespace ML
