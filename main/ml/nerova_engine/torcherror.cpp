#include "ml/nerova_engine/torcherror.h"

#include <c10/util/Exception.h>

#include "ml/nerova/mlparallel.h"

namespace ML::Engine {

std::string currentErrorText() {
  try {
    throw;
  } catch (const c10::Error& e) {
    const std::string text = e.what_without_backtrace();
    return text.substr(0, text.find('\n'));
  } catch (...) {
    return Util::getCurrentErrorMessage();
  }
}

}  // namespace ML::Engine
