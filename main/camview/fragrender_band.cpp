// The plain band loop: one pixel at a time, the reference the SSE loop
// matches bit for bit.
#include "camview/fragrender.h"
#include "camview/fragrender_pvt.h"

void FragApplySpanPlain(const FragSpan& s, uint32_t* colourRow, float* depthRow) {
  const FragRule rule = FragRuleOf(s.mode);
  for (int i = 0; i < s.length; ++i) FragApplyPixel(rule, s, i, colourRow, depthRow);
}
