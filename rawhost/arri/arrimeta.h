// The camera and lens metadata of ARRI frames as text pairs: from the
// 4096-byte header of an ".ari" still, and for MXF frames from the MXF
// library's per-frame record, the clip's timecode and its identification
// records. Adding a key that is there replaces its value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rawhost/arri/sdk/arrimxf.h"

class ImgMetadata;

namespace arri {

constexpr size_t kArriHeaderBytes = 4096;
// The header's sensor frame rate in thousandths.
constexpr size_t kArriSensorFpsOffset = 416;
// Bytes of the per-frame dynamic metadata record that are read.
constexpr size_t kArriDynamicRecordBytes = 452;

// The pairs of a still's header (kArriHeaderBytes), in the header's order.
void AddHeaderPairs(const uint8_t* header, ImgMetadata* pairs);

// The pairs of one per-frame record (kArriDynamicRecordBytes or more).
void AddFrameMetadataPairs(const uint8_t* record, ImgMetadata* pairs);

// The label of frame `frameIndex` of a clip whose timecode starts at the
// count `start`: "HH:MM:SS:FF", with ";" before the frames in drop-frame
// mode. Timecodes count at the rounded base (the sample rate when there is
// none); below 0.05 frames per second there is no drop frame. Empty when
// there is no rate at all, or the label would lie beyond any recording.
std::string TimecodeLabel(uint64_t start, const arrimxf_timecode_descriptor& tc,
                          uint32_t frameIndex);
// `timeCode` and `dropframe`; nothing without a descriptor.
void AddTimecodePairs(uint64_t start, const arrimxf_timecode_descriptor* tc, uint32_t frameIndex,
                      ImgMetadata* pairs);
// `shootDate` and `shootTime` of the first identification record, if any.
void AddShootDatePairs(const arrimxf_identification* first, ImgMetadata* pairs);

}  // namespace arri
