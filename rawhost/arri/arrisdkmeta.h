// The Image SDK's metadata of an MXF clip: the picture-track descriptor
// made once per clip from the picture essence descriptor, the frame capture
// set made per frame from its dynamic metadata record. An empty result is a
// failed conversion (a label not in its table, a property the SDK's schema
// refuses, a sub-descriptor missing), for the caller to report.
#pragma once

#include "rawhost/arri/sdk/arriimagesdk.h"
#include "rawhost/arri/sdk/arrimxf.h"

namespace arri {

using ArriElement = ArriImageSdk::SharedPtr<ArriImageSdk::Metadata::IMetaElement>;

// The version the SDK is told when the clip names none.
constexpr const char* kDefaultProcessingVersion = "2.10.0";

ArriElement MakePictureTrackDescriptor(const arrimxf_picture_descriptor& descriptor,
                                       arrimxf_metadata_convert_utf16_to_cstr_fn toText);

// The element and the frame's duration in seconds.
ArriElement MakeFrameCaptureSet(const arrimxf_dynamic_metadata& record,
                                ArriImageSdk::Types::Rational* frameDuration);

}  // namespace arri
