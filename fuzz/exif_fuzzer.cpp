// EXIF segments from outside (the APP1 payload of a JPEG file): the parser
// must stop at every bad offset and count without reading past the segment,
// and the metadata made from what it filled must be sound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "image/exif.h"
#include "image/factory.h"
#include "image/imgbuffer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so a read one past the end is caught.
  std::vector<uint8_t> segment(data, data + size);
  ExifRecord record;
  ParseExifSegment(&record, segment.data(), segment.size());
  std::unique_ptr<ImgBuffer> b(NewImgBuffer(4, 2, kDepth8, kDepth8));
  AttachExifMetadata(b.get(), record);
  return 0;
}
