// What every file of the detection model shares: the source names that
// begin its error texts (the shipped names, so a log reads the same on every
// build) and the one way it raises them.
#pragma once

#include <stdexcept>
#include <string>

#include "ml/mlbase.h"

namespace YOLO7 {

inline constexpr const char* kContextSource = "Plugin/Models/YOLO7/Context";
inline constexpr const char* kRenderStateSource = "Plugin/Models/YOLO7/RenderState";
inline constexpr const char* kTempStateSource = "Plugin/Models/YOLO7/TempState";
inline constexpr const char* kTrackerSource = "Plugin/Models/YOLO7/Tracker";
inline constexpr const char* kUtilSource = "Plugin/Models/YOLO7/Util_";

// A runtime error whose text begins "source:line: ".
[[noreturn]] inline void fail(const char* source, int line, const std::string& why) {
  throw std::runtime_error(ML::Util::getFileLinePrefix(source, line) + why);
}

}  // namespace YOLO7
