/*
 * Scores each window offset by comparing its upper rows with their point mirrors, then leaves the
 * choice to PickBestCandidate.
 */
#include "tracker/symsearch.h"

#include <vector>

SADMatch ComputeSADTable(const ImageRegion16& search, int pw, int ph) {
  const int cw = search.width - pw, ch = search.height - ph;
  if (pw < 0 || ph < 0 || cw <= 0 || ch <= 0) return {};
  std::vector<double> scores(static_cast<size_t>(cw) * ch);
  // For ph = 5 this is 3: rows 0, 1, 2 meet rows 4, 3, 2, so an odd height's middle row meets
  // itself.
  const int rows = (ph + 1) >> 1;
  const patsearch_pvt::MirrorSAD16Fn mirror = patsearch_pvt::MirrorSAD16();
  for (int dy = 0; dy < ch; ++dy)
    for (int dx = 0; dx < cw; ++dx) {
      const uint16_t* a = search.At(search.x0 + dx, search.y0 + dy);
      // Starts at the window's last pixel; the negated stride then steps upwards.
      const uint16_t* b = search.At(search.x0 + dx + pw - 1, search.y0 + dy + ph - 1);
      scores[static_cast<size_t>(dy) * cw + dx] =
          static_cast<double>(mirror(a, search.stride, b, -search.stride, pw, rows));
    }
  double divisor = static_cast<double>(ph) * pw * 196605.0;
  SADMatch m = PickBestCandidate(scores.data(), cw, ch, divisor > 0 ? divisor : 1.0);
  if (divisor <= 0) m.merit = 0;
  return m;
}
