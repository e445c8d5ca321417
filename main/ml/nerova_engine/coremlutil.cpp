#include "ml/nerova_engine/coremlutil.h"

#include <cmath>

namespace CoreML {

std::shared_ptr<NSString> NSString::stringWithUTF8String(const char* text) {
  if (!text) return nullptr;
  return std::make_shared<NSString>(text);
}

std::string NSStringToStd(const NSString* text) {
  if (!text) return std::string();
  return std::string(text->UTF8String());
}

float sigmoidf(float x) { return 1.0f / (std::pow(2.7182817f, -x) + 1.0f); }

}  // namespace CoreML
