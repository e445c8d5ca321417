/*
 * Links detections of neighbouring frames into chains and provides the Gaussian averaging to
 * smooth values along them. get_chains_to_show drives the first part: build_chains extends chains
 * frame by frame through match_detections, chains that do not reach the middle frame or span it
 * are dropped, and gaps in the rest are filled. Each chain shown then has one detection per frame,
 * which lets its values pair up with kernel weights made for the same window length.
 */
#include "ml/nerova/models/YOLO7/smoothing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ml/nerova/models/YOLO7/util.h"

namespace YOLO7::Smoothing {

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
}

// The size is odd, so that one weight falls on the middle frame, and at least 3. Sigma 1 gives
// ceil(3.5) = 4, raised to 5; sigma 2.5 gives 9; sigma 0.25 gives 1, raised to 3.
int get_gaussian_1d_kernel_size(float sigma) {
  int c = static_cast<int>(std::ceil(3.5f * sigma));
  if (c % 2 == 0) c += 1;
  return c < 4 ? 3 : c;
}

std::vector<float> get_gaussian_1d_kernel(float sigma) {
  const int n = get_gaussian_1d_kernel_size(sigma), half = n / 2;
  std::vector<float> w;
  float sum = 0;
  for (int i = -half; i <= half; ++i) {
    w.push_back(std::exp(static_cast<float>(-(i * i)) / (sigma * sigma + sigma * sigma)));
    sum += w.back();
  }
  // Dividing by the sum makes the weights add up to 1, so a value that is constant over the window
  // is left unchanged apart from rounding.
  for (float& v : w) v /= sum;
  return w;
}

float get_smoothed_value(const std::vector<float>& values, const std::vector<float>& weights) {
  if (values.size() != weights.size()) fail(kTrackerSource, 250, "!!");
  float sum = 0;
  for (size_t i = 0; i < values.size(); ++i) sum += values[i] * weights[i];
  return sum;
}

// Averages directions instead of numbers, because angles wrap round. For 3.1 and -3.1 with equal
// weights a plain mean would be 0, the opposite direction, while this gives about pi.
float get_smoothed_angle_value(const std::vector<float>& angles,
                               const std::vector<float>& weights) {
  std::vector<float> cosines, sines;
  for (float a : angles) {
    cosines.push_back(std::cos(a));
    sines.push_back(std::sin(a));
  }
  const float c = get_smoothed_value(cosines, weights);
  const float s = get_smoothed_value(sines, weights);
  return std::atan2(s, c);
}

std::vector<float> get_position_and_scale(const Detection& d) {
  const float w = d.x1 - d.x0, h = d.y1 - d.y0;
  // The third value is the longer side, used as the object's size when matching.
  return {d.x0 + w * 0.5f, d.y0 + h * 0.5f, std::max(w, h)};
}

std::vector<std::vector<float>> get_positions_and_scales(const std::vector<Detection>& detections) {
  std::vector<std::vector<float>> out;
  for (const Detection& d : detections) out.push_back(get_position_and_scale(d));
  return out;
}

float get_dist(const std::vector<float>& a, const std::vector<float>& b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  return std::sqrt(dx * dx + dy * dy);
}

// The strict comparison gives ties to the lowest row, then the lowest column, and never picks an
// infinite entry. An empty or fully struck matrix returns infinity, which ends the loop in
// match_detections.
std::tuple<int, int, float> distance_matrix_min(const DistanceMatrix& m) {
  std::tuple<int, int, float> best{-1, -1, kInf};
  for (size_t r = 0; r < m.size(); ++r)
    for (size_t c = 0; c < m[r].size(); ++c)
      if (m[r][c] < std::get<2>(best)) best = {static_cast<int>(r), static_cast<int>(c), m[r][c]};
  return best;
}

std::unordered_map<int, int> match_detections(const std::vector<Detection>& first,
                                              const std::vector<Detection>& second) {
  const auto p = get_positions_and_scales(first), q = get_positions_and_scales(second);
  DistanceMatrix m(p.size(), std::vector<float>(q.size()));
  for (size_t r = 0; r < p.size(); ++r)
    for (size_t c = 0; c < q.size(); ++c) {
      const float d = get_dist(p[r], q[c]), sr = p[r][2], sc = q[c][2];
      // A pair is ruled out only when it is more than 100 apart and also more than 1.5 times
      // either size. At distance 120, sizes 100 and 100 may match, but 100 and 60 may not, as 120
      // / 60 = 2. The size ratio raises the cost: distance 20 between sizes 50 and 100 costs 40.
      m[r][c] =
          d > 100.0f && (d / sr > 1.5f || d / sc > 1.5f) ? kInf : d * std::max(sc / sr, sr / sc);
    }
  std::unordered_map<int, int> matches;
  // Greedy matching: the cheapest pair is taken first, then its row and column are struck out, so
  // no detection is used twice. A pair fixed early is not reconsidered, even if another choice
  // would lower the total cost.
  for (auto [row, col, value] = distance_matrix_min(m); value < kInf;
       std::tie(row, col, value) = distance_matrix_min(m)) {
    matches[row] = col;
    for (float& v : m[row]) v = kInf;
    for (auto& r : m) r[col] = kInf;
  }
  return matches;
}

// The chain must have a detection in the middle frame or on both sides of it. With n = 5 the
// middle is 2, so frames {1, 4} are shown and {3, 4} are not.
bool should_render_matched_chain(int n, const ChainMap& map) {
  const int mid = n / 2;
  if (map.count(mid)) return true;
  bool below = false, above = false;
  for (const auto& [k, d] : map) {
    below |= k < mid;
    above |= k > mid && k < n;
  }
  return below && above;
}

int get_detection_idx_before(int, const ChainMap& map, int k) {
  for (int i = k - 1; i >= 0; --i)
    if (map.count(i)) return i;
  return -1;
}

int get_detection_idx_after(int n, const ChainMap& map, int k) {
  for (int i = k + 1; i < n; ++i)
    if (map.count(i)) return i;
  return -1;
}

Detection get_missing_detection(int n, const ChainMap& map, int k) {
  const int b = get_detection_idx_before(n, map, k), a = get_detection_idx_after(n, map, k);
  // Between two known frames the position in the gap sets the blend: k = 2 between 1 and 4 gives
  // 1/3. With a neighbour on one side only, that detection is repeated unchanged, not
  // extrapolated.
  if (b >= 0 && a >= 0)
    return Detection::lerp(
        map.at(b), map.at(a),
        (static_cast<float>(k) - static_cast<float>(b)) / static_cast<float>(a - b));
  if (b >= 0) return map.at(b);
  if (a >= 0) return map.at(a);
  fail(kTrackerSource, 298, "internal error! Tracked object has no detections??");
}

std::vector<Detection> fill_in_missing_detections(int n, const ChainMap& map) {
  std::vector<Detection> out;
  for (int k = 0; k < n; ++k) {
    const auto it = map.find(k);
    out.push_back(it != map.end() ? it->second : get_missing_detection(n, map, k));
  }
  return out;
}

std::vector<std::vector<std::pair<int, Detection>>> build_chains(
    const std::vector<std::vector<Detection>>& frames) {
  std::vector<std::vector<std::pair<int, Detection>>> chains;
  for (size_t k = 0; k < frames.size(); ++k) {
    // An index into tails is also the index of its chain. The tails are collected before this
    // frame adds anything, so two detections of one frame cannot join the same chain. A chain that
    // missed some frames still offers its last detection, so gaps do not end it.
    std::vector<Detection> tails;
    for (const auto& chain : chains) tails.push_back(chain.back().second);
    const auto matches = match_detections(frames[k], tails);
    for (size_t j = 0; j < frames[k].size(); ++j) {
      const auto m = matches.find(static_cast<int>(j));
      if (m != matches.end())
        chains[m->second].emplace_back(static_cast<int>(k), frames[k][j]);
      else
        chains.push_back({{static_cast<int>(k), frames[k][j]}});
    }
  }
  return chains;
}

std::vector<std::vector<Detection>> get_chains_to_show(
    const std::vector<std::vector<Detection>>& frames) {
  const int n = static_cast<int>(frames.size());
  std::vector<std::vector<Detection>> shown;
  for (const auto& chain : build_chains(frames)) {
    ChainMap map;
    // A chain holds at most one detection per frame, so emplace drops none.
    for (const auto& [k, d] : chain) map.emplace(k, d);
    if (should_render_matched_chain(n, map)) shown.push_back(fill_in_missing_detections(n, map));
  }
  return shown;
}

}  // namespace YOLO7::Smoothing
