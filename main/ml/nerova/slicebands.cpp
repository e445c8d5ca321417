#include "ml/nerova/slicebands.h"

#include <algorithm>
#include <cstdint>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/mlslices.h"

namespace ML::Util {

namespace {

// Below this many bytes a copy takes less than waking the helpers.
constexpr int64_t kLeastBandedBytes = int64_t(1) << 20;

// The bands of rows a slice is copied in: one below a megabyte.
int copyBands(const Ptr<Image>& in, const Image::Rect& slice, const BandTeam& team) {
  const int64_t rows = getRectHeight(slice);
  const int64_t bytes = int64_t(getRectWidth(slice)) * rows * getNumChannels(in->getChannelFormat()) *
                        static_cast<int64_t>(dataTypeSizeMap.at(static_cast<DataType>(in->getDataType())));
  if (bytes < kLeastBandedBytes) return 1;
  return static_cast<int>(std::min<int64_t>(team.size(), rows));
}

// Band b of `bands` of the slice's rows.
void copyBand(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice, const Image::Rect& outSlice,
              int b, int bands) {
  const int64_t rows = getRectHeight(inSlice);
  const int32_t r0 = static_cast<int32_t>(rows * b / bands), r1 = static_cast<int32_t>(rows * (b + 1) / bands);
  copyImageSlice(in, out, {inSlice.x0, inSlice.y0 + r0, inSlice.x1, inSlice.y0 + r1},
                 {outSlice.x0, outSlice.y0 + r0, outSlice.x1, outSlice.y0 + r1});
}

// The banded copy, with `alongside` (if any) on the caller's thread.
void copyInBands(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice,
                 const Image::Rect& outSlice, BandTeam& team, const std::function<void()>* alongside) {
  checkImageSliceCopy(in, out, inSlice, outSlice);
  const int bands = copyBands(in, inSlice, team);
  if (bands <= 1 && !alongside) {
    copyImageSlice(in, out, inSlice, outSlice);
    return;
  }
  team.run(bands, [&](int b) { copyBand(in, out, inSlice, outSlice, b, bands); }, alongside);
}

}  // namespace

void copyImageSliceInBands(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice,
                           const Image::Rect& outSlice, BandTeam& team) {
  copyInBands(in, out, inSlice, outSlice, team, nullptr);
}

void copyImageSliceInBands(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice,
                           const Image::Rect& outSlice, BandTeam& team, const std::function<void()>& alongside) {
  copyInBands(in, out, inSlice, outSlice, team, &alongside);
}

}  // namespace ML::Util
