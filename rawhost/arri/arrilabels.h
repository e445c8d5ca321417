// The tables that turn the MXF descriptors' 16-byte universal labels into
// the Image SDK's names. Each is made on first use and kept.
#pragma once

#include <cstdint>

namespace arri {

enum class ArriLabelTable {
  PictureEssenceCoding,
  ColorimetricDataSet,
  ColorFilterArrayLayout,
  ImageProcessingModel,
  ColorPrimaries,
  WhitePoint,  // from the colour primaries label
  TransferCurve,
};

// The SDK's name for `label` in `table`; null for a label not in it.
const char* ArriLabelName(ArriLabelTable table, const uint8_t* label);

}  // namespace arri
