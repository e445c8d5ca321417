/*
 * Holds the motion state of one object in host vectors and corrects it through a network whose
 * tensors are shared between objects. init has to run before update; both finish in
 * update_estimate, which rebuilds the current estimate from the state vector and the recent sizes
 * and rotations.
 */
#include "ml/nerova/models/YOLO7/kalmanfilter.h"

#include <algorithm>
#include <cmath>

#include "ml/nerova/modelcontext.h"

namespace YOLO7 {

KalmanFilterBackendResources::KalmanFilterBackendResources(
    const std::shared_ptr<ML::ModelContext>& modelContext, const std::string& name) {
  model = modelContext->loadModel(name, "");
  // The shapes must agree with the vector sizes set in init, since update passes bare pointers and
  // no lengths.
  const auto tensor = [&](std::vector<int64_t> shape) {
    return modelContext->createTensor(shape, ML::DataType::F32);
  };
  x_in = tensor({4, 1});
  z_in = tensor({2, 1});
  pos_var_in = tensor({2, 1});
  pos_vel_covar_in = tensor({2, 1});
  vel_var_in = tensor({2, 1});
  q_in = tensor({1});
  r_in = tensor({2, 1});
  h_in = tensor({2, 4});
  x_out = tensor({4, 1});
  pos_var_out = tensor({2, 1});
  pos_vel_covar_out = tensor({2, 1});
  vel_var_out = tensor({2, 1});
}

// Expects a fresh state: resize fills only the elements it adds, and the histories are appended
// to, so old values would survive a second call.
void KalmanFilterState::init(const TrackedObjectReading& reading) {
  dim_z = 2;
  x.resize(4, 0.0f);
  x[0] = reading.pos.at(0);
  x[1] = reading.pos.at(1);
  pos_var.resize(dim_z, 10.0f);
  pos_vel_covar.resize(dim_z, 0.0f);
  vel_var.resize(dim_z, 1.0f);
  q = 0.1f;
  r.resize(dim_z, 4.0f);
  num_readings = 1;
  past_scales.push_back(reading.scale);
  past_rots.push_back(reading.rot);
  update_estimate();
}

// Only the position goes through the network; size and rotation go straight into the history. The
// outputs must be read back before another object uses the same tensors.
void KalmanFilterState::update(KalmanFilterBackendResources& kalman,
                               const TrackedObjectReading& reading) {
  kalman.x_in->set(x.data());
  kalman.z_in->set(reading.pos.data());
  kalman.pos_var_in->set(pos_var.data());
  kalman.pos_vel_covar_in->set(pos_vel_covar.data());
  kalman.vel_var_in->set(vel_var.data());
  kalman.q_in->set(&q);
  kalman.r_in->set(r.data());
  kalman.h_in->set(measurement_matrix.data());
  kalman.model->run(
      {kalman.x_in, kalman.z_in, kalman.pos_var_in, kalman.pos_vel_covar_in, kalman.vel_var_in,
       kalman.q_in, kalman.r_in, kalman.h_in},
      {kalman.x_out, kalman.pos_var_out, kalman.pos_vel_covar_out, kalman.vel_var_out}, -1);
  kalman.x_out->get(x.data());
  kalman.pos_var_out->get(pos_var.data());
  kalman.pos_vel_covar_out->get(pos_vel_covar.data());
  kalman.vel_var_out->get(vel_var.data());

  // With five slots, readings 2 to 5 are appended. The sixth finds num_readings at 5, and 5 % 5 =
  // 0 replaces the oldest entry.
  if (num_readings < history_size) {
    past_scales.push_back(reading.scale);
    past_rots.push_back(reading.rot);
  } else {
    const int32_t slot = num_readings % history_size;
    past_scales[slot] = reading.scale;
    past_rots[slot] = reading.rot;
  }
  // Counted before the estimate is refreshed, which uses this number to know how many slots are
  // filled.
  num_readings += 1;
  update_estimate();
}

void KalmanFilterState::update_estimate() {
  current_estimate.pos = {x[0], x[1]};
  const int32_t n = std::min(num_readings, history_size);
  // Starts below any real size, so the first entry wins. Widths 40, 46 and 43 give 46, which holds
  // until that reading leaves the ring.
  float s0 = -1.0f, s1 = -1.0f;
  for (int32_t i = 0; i < n; ++i) {
    s0 = std::max(s0, past_scales[i][0]);
    s1 = std::max(s1, past_scales[i][1]);
  }
  current_estimate.scale = {s0, s1};
  current_estimate.rot = getSmoothedAngle();
}

float KalmanFilterState::getSmoothedAngle() const {
  if (num_readings == 1) return past_rots[0];
  const int32_t n = std::min(num_readings, history_size);
  // Angles 3.1 and -3.1 point almost the same way, but their plain mean is 0. Their sines cancel
  // and their cosines average about -1, which gives pi.
  float sines = 0, cosines = 0;
  for (int32_t i = 0; i < n; ++i) {
    sines += std::sin(past_rots[i]);
    cosines += std::cos(past_rots[i]);
  }
  return std::atan2(sines / static_cast<float>(n), cosines / static_cast<float>(n));
}

}  // namespace YOLO7
