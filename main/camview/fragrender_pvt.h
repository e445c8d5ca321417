// The per-pixel rule of a span mode, shared by the plain and SSE band loops.
#pragma once

#include <cstdint>

#include "camview/fragrender.h"

enum class FragRule { kNone, kNormal, kOverlay, kNoDepth, kDepthOnly };

// Modes are examined as NORMAL, OVERLAY, NO_DEPTH, DEPTH_ONLY; the first
// that matches applies.
inline FragRule FragRuleOf(int mode) {
  if (mode == FRAG_NORMAL) return FragRule::kNormal;
  if (mode & FRAG_OVERLAY) return FragRule::kOverlay;
  if (mode & FRAG_NO_DEPTH) return FragRule::kNoDepth;
  if (mode & FRAG_DEPTH_ONLY) return FragRule::kDepthOnly;
  return FragRule::kNone;
}

// Pixel i of a span (colourRow may be null for a depth-only target).
inline void FragApplyPixel(FragRule rule, const FragSpan& s, int i, uint32_t* colourRow,
                           float* depthRow) {
  const float d = s.depth + static_cast<float>(i) * s.step;
  switch (rule) {
    case FragRule::kNormal:
      if (d < depthRow[i]) {
        depthRow[i] = d;
        if (colourRow) colourRow[i] = s.colour;
      }
      break;
    case FragRule::kOverlay:
      if (colourRow && d <= depthRow[i]) colourRow[i] = s.colour;
      break;
    case FragRule::kNoDepth:
      if (colourRow) colourRow[i] = s.colour;
      break;
    case FragRule::kDepthOnly:
      if (d < depthRow[i]) depthRow[i] = d;
      break;
    case FragRule::kNone:
      break;
  }
}
