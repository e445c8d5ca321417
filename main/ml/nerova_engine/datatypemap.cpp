/*
 * Pairs six back-end element types with libtorch's in a map filled during static initialization,
 * before ordinary code reads it.
 */
#include "ml/nerova_engine/datatypemap.h"

namespace ML::Engine {

const std::map<DataType, c10::ScalarType> dataTypeMap = {
    {DataType::U8, c10::ScalarType::Byte}, {DataType::I8, c10::ScalarType::Char},
    {DataType::I32, c10::ScalarType::Int}, {DataType::I64, c10::ScalarType::Long},
    {DataType::F16, c10::ScalarType::Half}, {DataType::F32, c10::ScalarType::Float}};

}  // namespace ML::Engine
