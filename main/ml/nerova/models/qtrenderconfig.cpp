#include "ml/nerova/models/qtrenderconfig.h"

#include <cstdint>
#include <limits>

#include "ml/nerova/models/qt_pvt.h"

namespace ML {

int QT_RenderConfig::getDimSize(const std::string& dim, int outH, int outW) const {
  // Products in 64 bits: an output of 1920 x 1080 x many objects must fail,
  // never wrap into a small tensor.
  int64_t size = 0;
  if (dim == "h_out")
    size = outH;
  else if (dim == "w_out")
    size = outW;
  else if (dim == "h")
    size = execH;
  else if (dim == "h4")
    size = execH / 4;
  else if (dim == "h8")
    size = execH / 8;
  else if (dim == "h16")
    size = execH / 16;
  else if (dim == "w")
    size = execW;
  else if (dim == "w4")
    size = execW / 4;
  else if (dim == "w8")
    size = execW / 8;
  else if (dim == "w16")
    size = execW / 16;
  else if (dim == "o")
    size = nObjs;
  else if (dim == "t")
    size = tMax;
  else if (dim == "th16w16")
    size = int64_t(execH / 16) * tMax * (execW / 16);
  else if (dim == "o_h_out_w_out")
    size = int64_t(outH) * outW * nObjs;
  else
    QT::fail(52, "internal error ! unrecognized dim name: " + dim);
  if (size > std::numeric_limits<int32_t>::max())
    QT::fail(__LINE__, "dimension " + dim + " too large: " + std::to_string(size));
  return static_cast<int>(size);
}

}  // namespace ML
