// The metadata pairs of r3dhost's frames: the clip's and the frame's own
// SDK pairs under "red_" keys, the chosen timecode, and the keys the
// program reads derived from them.
#pragma once

#include <cstdint>

#include "rawhost/red/sdk/r3dsdk.h"

class AdvRedClip;
class ImgMetadata;

// The most pairs a frame's own metadata may add.
constexpr uint32_t kRedMaxFrameMeta = 1024;

// Builds the reply's pairs of `frame` into `list`: the clip's, the frame's
// container's (may be null), the timecode, the derived keys. The reason
// when the frame's pairs are unusable (too many or too long), else null.
const char* AdvRedAddFrameMetadata(AdvRedClip* clip, int32_t frame, const r3d::Metadata* frameMeta,
                                   ImgMetadata* list);

// "timecode": the one `select` chooses (0 default, 1 absolute, 2 edge) when
// it is not empty, else the first non-empty of the three; none when all
// are empty. Null texts count as empty.
void AdvRedSetTimecode(ImgMetadata* list, int32_t select, const char* defaultTc,
                       const char* absoluteTc, const char* edgeTc);

// "fnumber", "exposure", "shutter", "focal", "focus", "iso", "pixelAspect",
// "anamorphicSqueeze", "shootDate" and "shootTime" from the "red_" keys in
// `list`, each only when its source is there.
void AdvRedDeriveKeys(ImgMetadata* list);
