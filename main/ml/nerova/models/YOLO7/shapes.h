// What the face and licence-plate object types share in writing their
// results: the JSON text into the host's buffer and mask runs into the
// host's mask view.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "ml/mlplugin.h"
#include "ml/nerova/ovalraster.h"
#include "ml/nerova/polygonraster.h"
#include "ml/nerova/rasterruns.h"

namespace YOLO7 {

// The plug-in's shape records and runs, under the names of this model.
using ::ovalRecord;
using ::pixelRun;
using ::pixelRun2;

// The compact dump of doc followed by one NUL; the buffer is sized to it.
void writeJsonToBuffer(const ML::Ptr<ML::Buffer>& buffer, const nlohmann::json& doc);
// Each run's pixels of the single-channel view (run coordinates relative to
// its top-left pixel) get the run's coverage: U8 as coverage x 255
// truncated, F16 and F32 as the value; other pixel types are left as they
// are.
void fillRuns(const ML::Ptr<ML::Image>& view, const std::vector<pixelRun>& runs);

}  // namespace YOLO7
