// The tensor library's element type of each data type a back-end tensor can
// have for TorchScript; the other data types have no entry.
#pragma once

#include <c10/core/ScalarType.h>

#include <map>

#include "ml/mlbase.h"

namespace ML::Engine {

extern const std::map<DataType, c10::ScalarType> dataTypeMap;

}  // namespace ML::Engine
