// Smoothing detections over a window of N frames centred on the current
// one: the detections of the window's frames are linked into chains by
// greedy matching of box centres, chains seen around the middle frame are
// shown with their gaps filled by interpolation, and the object type
// averages each with Gaussian weights.
#pragma once

#include <tuple>
#include <unordered_map>
#include <vector>

#include "ml/nerova/models/YOLO7/detection.h"

namespace YOLO7::Smoothing {

// A chain's detections by frame offset (0 .. N - 1; the middle is N / 2).
using ChainMap = std::unordered_map<int, Detection>;
using DistanceMatrix = std::vector<std::vector<float>>;  // +inf: may not match

// The window of a Gaussian of that sigma (frames): ceil(3.5 sigma), made
// odd, at least 3; over the accepted levels 0.25 to 2.5: 3, 5, 7 or 9.
int get_gaussian_1d_kernel_size(float sigma);
// N weights exp(-i^2 / (2 sigma^2)) for i = -N/2 .. N/2, normalised to sum 1.
std::vector<float> get_gaussian_1d_kernel(float sigma);
// The weighted sum; lists of different lengths throw.
float get_smoothed_value(const std::vector<float>& values, const std::vector<float>& weights);
// The weighted mean on the circle: atan2 of the weighted sines and cosines.
float get_smoothed_angle_value(const std::vector<float>& angles, const std::vector<float>& weights);
// [centre x, centre y, the larger of width and height].
std::vector<float> get_position_and_scale(const Detection& detection);
std::vector<std::vector<float>> get_positions_and_scales(const std::vector<Detection>& detections);
// The distance of the two centres.
float get_dist(const std::vector<float>& a, const std::vector<float>& b);
// The first strictly smallest entry, rows then columns: (row, column,
// value); (-1, -1, +inf) when there is none below +inf.
std::tuple<int, int, float> distance_matrix_min(const DistanceMatrix& matrix);
// Greedy pairs of first (rows) to second (columns): beyond 100 pixels a pair
// matches only within 1.5 times each size; its cost is the distance times
// the ratio of the sizes.
std::unordered_map<int, int> match_detections(const std::vector<Detection>& first,
                                              const std::vector<Detection>& second);
// Shown when present at the middle offset, or on both sides of it.
bool should_render_matched_chain(int n, const ChainMap& map);
int get_detection_idx_before(int n, const ChainMap& map, int k);  // -1: none
int get_detection_idx_after(int n, const ChainMap& map, int k);   // -1: none
// Interpolated between its neighbours, else a copy of the one there is; a
// chain without any entry throws.
Detection get_missing_detection(int n, const ChainMap& map, int k);
std::vector<Detection> fill_in_missing_detections(int n, const ChainMap& map);

// The chains of one window, built from the detections of its N frames in
// offset order, in the order they were started: each chain gains at most
// one detection per frame, matched to its tail as it was before the frame.
std::vector<std::vector<std::pair<int, Detection>>> build_chains(
    const std::vector<std::vector<Detection>>& framesDetections);
// The chains to show, each filled to N detections.
std::vector<std::vector<Detection>> get_chains_to_show(
    const std::vector<std::vector<Detection>>& framesDetections);

}  // namespace YOLO7::Smoothing
