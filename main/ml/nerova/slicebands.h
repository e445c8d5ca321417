// A slice copy with its rows split into bands over a team's threads.
#pragma once

#include <functional>

#include "ml/mlplugin.h"
#include "ml/nerova/bandteam.h"

namespace ML::Util {

// copyImageSlice, with the rows split into one band per thread of the team
// when the slice is large enough to gain from it. Refuses as copyImageSlice
// does, before anything is copied.
void copyImageSliceInBands(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice,
                           const Image::Rect& outSlice, BandTeam& team);
// The same while `alongside` runs once on the caller's thread beside the
// copy; what it throws comes before a failure of the copy.
void copyImageSliceInBands(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice,
                           const Image::Rect& outSlice, BandTeam& team, const std::function<void()>& alongside);

}  // namespace ML::Util
