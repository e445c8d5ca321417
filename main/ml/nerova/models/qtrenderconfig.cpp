/*
 * Turns the names of tensor dimensions into sizes and tells which inputs each size depends on.
 * Both answers come from one table, searched by name, so a dimension's size and its dependences
 * are kept side by side. The two lookups treat an unknown name differently: the dependence query
 * returns no dependence, while the size query throws.
 */
#include "ml/nerova/models/qtrenderconfig.h"

#include <cstdint>
#include <limits>

#include "ml/nerova/models/qt_pvt.h"

namespace ML {

namespace {

// The named dimensions in the order they are matched: what each depends
// on and its size. Products in 64 bits: an output of 1920 x 1080 x many
// objects must fail, never wrap into a small tensor.
struct Dimension {
  const char* name;
  QT_DimDependence dependence;
  // Plain function pointers, so the lambdas in the table cannot capture; all they use comes in as
  // arguments.
  int64_t (*size)(const QT_RenderConfig& c, int outH, int outW);
};

constexpr QT_DimDependence kH{true, false, false, false, false},
    kW{false, true, false, false, false};
constexpr Dimension kDimensions[] = {
    {"h_out",
     {false, false, true, false, false},
     [](const QT_RenderConfig&, int h, int) -> int64_t { return h; }},
    {"w_out",
     {false, false, false, true, false},
     [](const QT_RenderConfig&, int, int w) -> int64_t { return w; }},
    {"h", kH, [](const QT_RenderConfig& c, int, int) -> int64_t { return c.execH; }},
    {"h4", kH, [](const QT_RenderConfig& c, int, int) -> int64_t { return c.execH / 4; }},
    {"h8", kH, [](const QT_RenderConfig& c, int, int) -> int64_t { return c.execH / 8; }},
    {"h16", kH, [](const QT_RenderConfig& c, int, int) -> int64_t { return c.execH / 16; }},
    {"w", kW, [](const QT_RenderConfig& c, int, int) -> int64_t { return c.execW; }},
    {"w4", kW, [](const QT_RenderConfig& c, int, int) -> int64_t { return c.execW / 4; }},
    {"w8", kW, [](const QT_RenderConfig& c, int, int) -> int64_t { return c.execW / 8; }},
    {"w16", kW, [](const QT_RenderConfig& c, int, int) -> int64_t { return c.execW / 16; }},
    {"o",
     {false, false, false, false, true},
     [](const QT_RenderConfig& c, int, int) -> int64_t { return c.nObjs; }},
    {"t", {}, [](const QT_RenderConfig& c, int, int) -> int64_t { return c.tMax; }},
    {"th16w16",
     {true, true, false, false, false},
     [](const QT_RenderConfig& c, int, int) -> int64_t {
       // The first factor is widened so the whole product is computed in 64 bits. An execution
       // size of 480 x 864 with 6 slots gives 30 * 6 * 54 = 9720.
       return int64_t(c.execH / 16) * c.tMax * (c.execW / 16);
     }},
    {"o_h_out_w_out",
     {false, false, true, true, true},
     [](const QT_RenderConfig& c, int h, int w) -> int64_t { return int64_t(h) * w * c.nObjs; }},
};

// Compares whole names, so "h" never matches "h4" or "h_out". The pointer refers to the static
// table and stays valid.
const Dimension* find(const std::string& dim) {
  for (const Dimension& d : kDimensions)
    if (dim == d.name) return &d;
  return nullptr;
}

}  // namespace

QT_DimDependence qtDimDependence(const std::string& dim) {
  const Dimension* d = find(dim);
  return d ? d->dependence : QT_DimDependence{};
}

int QT_RenderConfig::getDimSize(const std::string& dim, int outH, int outW) const {
  const Dimension* d = find(dim);
  if (!d) QT::fail(52, "internal error ! unrecognized dim name: " + dim);
  const int64_t size = d->size(*this, outH, outW);
  // For "o_h_out_w_out" at 1080 x 1920, 1035 objects give 2146176000, which fits, while 1036 give
  // 2148249600 and fail.
  if (size > std::numeric_limits<int32_t>::max())
    QT::fail(__LINE__, "dimension " + dim + " too large: " + std::to_string(size));
  return static_cast<int>(size);
}

}  // namespace ML
