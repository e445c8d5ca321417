// The ARRI helper's readers of outside bytes: a still's 4096-byte header,
// the MXF library's per-frame record, the timecode descriptor and the
// identification timestamp, a descriptive JSON document (its errors are
// the frame's failure, so they are caught). Short inputs are zero-padded to
// each record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "image/imgmeta.h"
#include "rawhost/arri/arridescriptive.h"
#include "rawhost/arri/arrimeta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> header(arri::kArriHeaderBytes, 0), record(arri::kArriDynamicRecordBytes, 0);
  std::memcpy(header.data(), data, size < header.size() ? size : header.size());
  std::memcpy(record.data(), data, size < record.size() ? size : record.size());
  ImgMetadata pairs;
  arri::AddHeaderPairs(header.data(), &pairs);
  arri::AddFrameMetadataPairs(record.data(), &pairs);
  arrimxf_timecode_descriptor tc{};
  uint64_t start = 0;
  uint32_t frame = 0;
  std::memcpy(&tc, data, size < sizeof tc ? size : sizeof tc);
  if (size > sizeof tc + 12) {
    std::memcpy(&start, data + sizeof tc, 8);
    std::memcpy(&frame, data + sizeof tc + 8, 4);
  }
  arri::AddTimecodePairs(start, &tc, frame, &pairs);
  arrimxf_identification id{};
  std::memcpy(id.bytes, data, size < sizeof id.bytes ? size : sizeof id.bytes);
  arri::AddShootDatePairs(&id, &pairs);
  try {
    arri::AddDescriptivePairs(reinterpret_cast<const char*>(data), size, &pairs);
  } catch (const std::exception&) {
  }
  return 0;
}
