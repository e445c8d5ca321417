// Small helpers of the back end's Core ML code.
#pragma once

#include <string>

#include "ml/nerova_engine/foundation.h"

namespace CoreML {

// The text's UTF-8 bytes up to its first zero byte; empty for none.
std::string NSStringToStd(const NSString* text);

// The logistic function 1 / (e^-x + 1), with e^-x as one float power of the
// float nearest to e, so that every caller rounds alike.
float sigmoidf(float x);

}  // namespace CoreML
