// The motion filter of one tracked object: a constant-velocity Kalman filter
// on its image position, whose correction runs as a small network of the
// back end, and short histories of its size and rotation. current_estimate
// is what the tracker matches against and the object types draw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/YOLO7/reading.h"

namespace YOLO7 {

// The correction network and its tensors, one set per detection context for
// all its objects: all F32, filled, run and read back one object at a time.
struct KalmanFilterBackendResources {
  // Loads the network called name and makes the twelve tensors; failures
  // of the back end throw.
  KalmanFilterBackendResources(const std::shared_ptr<ML::ModelContext>& modelContext,
                               const std::string& name);

  std::shared_ptr<ML::BackendModel> model;
  // Inputs in the network's order, then its outputs.
  std::shared_ptr<ML::BackendTensor> x_in, z_in, pos_var_in, pos_vel_covar_in, vel_var_in, q_in,
      r_in, h_in;
  std::shared_ptr<ML::BackendTensor> x_out, pos_var_out, pos_vel_covar_out, vel_var_out;
};

struct KalmanFilterState {
  // First reading of a new object: position from the reading, velocity 0,
  // the default noise terms; a reading with fewer than 2 pos values throws
  // std::out_of_range.
  void init(const TrackedObjectReading& reading);
  // One correction with a matched reading through the network. Relies on the
  // sizes init (or a checked decoding) leaves: x 4, the per-axis terms 2.
  void update(KalmanFilterBackendResources& kalman, const TrackedObjectReading& reading);
  // Refreshes current_estimate: the position of x, the element-wise largest
  // of the recent scales, the circular mean of the recent rotations.
  void update_estimate();
  // The stored rotation after one reading; afterwards atan2 of the mean sine
  // and cosine of the recent ones, in [-pi, pi].
  float getSmoothedAngle() const;

  int32_t dim_z = 0;
  std::vector<float> x;                                // px, py (pixels), vx, vy (pixels per frame)
  std::vector<float> pos_var, pos_vel_covar, vel_var;  // per axis (x, y)
  float q = 0;                                         // process noise
  std::vector<float> r;                                // measurement noise per axis
  std::vector<float> measurement_matrix{1, 0, 0, 0, 0, 1, 0, 0};  // 2 x 4, row-major
  int32_t history_size = 5;
  int32_t num_readings = 0;                     // the first included
  std::vector<std::vector<float>> past_scales;  // ring of history_size slots
  std::vector<float> past_rots;                 // the same slots
  TrackedObjectReading current_estimate;
};

}  // namespace YOLO7
