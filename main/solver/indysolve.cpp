// See solver/indysolve.h.
#include "solver/indysolve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "core/base/errorlog.h"
#include "core/matrix.h"
#include "core/varmet.h"
#include "phase/interface/phase.h"
#include "scene/types/fields.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"

namespace {

// E(x, y, z): rows (cy cz, cy sz, -sy), (sx sy cz - cx sz, sx sy sz + cx cz,
// sx cy), (cx sy cz + sx sz, cx sy sz - sx cz, cx cy).
void EulerMatrix(double x, double y, double z, double* m) {
  // Each sine and cosine is taken once and the nine entries are laid out row by row, the order
  // EulerAngles reads back. Changing a sign or position here means changing both functions
  // together.
  const double cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y);
  const double cz = std::cos(z), sz = std::sin(z);
  const double r[9] = {cy * cz, cy * sz, -sy, sx * sy * cz - cx * sz, sx * sy * sz + cx * cz,
                       sx * cy, cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy};
  std::memcpy(m, r, sizeof r);
}

// The inverse of EulerMatrix: -m[2] is sin y, and g is the length of (cy cz, cy sz), which is |cos
// y|. Taking y from atan2 with a g that is never negative keeps it within ±90 degrees.
void EulerAngles(const double* m, double* x, double* y, double* z) {
  const double g = std::sqrt(m[0] * m[0] + m[1] * m[1]);
  // Near y = ±90 degrees, x and z turn about the same axis and cannot be told apart. The whole
  // turn is given to z with x at 0, where m[3] and m[4] reduce to -sin z and cos z.
  if (g < 1e-8) {
    *x = 0;
    *y = std::atan2(-m[2], 0.0);
    *z = std::atan2(-m[3], m[4]);
  } else {
    *z = std::atan2(m[1], m[0]);
    *y = std::atan2(-m[2], g);
    *x = std::atan2(m[5], m[8]);
  }
}

// The rotation a fraction s of the way from Ra to Rb (both camera to world).
void TurnTowards(const double* Ra, const double* Rb, double s, double* out) {
  // rel is Raᵀ·Rb, the turn from a to b in a's own axes. Its three angles are scaled by s and
  // applied after Ra, so s = 0 gives Ra and s = 1 gives Rb. For a turn of 10 degrees about y, s =
  // 0.25 gives 2.5 degrees.
  double rel[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      rel[3 * r + c] = Ra[r] * Rb[c] + Ra[3 + r] * Rb[3 + c] + Ra[6 + r] * Rb[6 + c];
  double x, y, z, e[9];
  EulerAngles(rel, &x, &y, &z);
  EulerMatrix(s * x, s * y, s * z, e);
  Mul3(out, Ra, e);
}

// Follows the host links up from an object to the row that hosts itself, which is the camera.
// Gives -1 when a link leaves the table.
int HostCamera(QilScene* db, int row) {
  const int n = db->GetCount(A_OBJ);
  // The step limit ends a chain of hosts that loops without reaching a self-hosted row; n + 1
  // steps are enough for any chain without a loop.
  for (int guard = 0; guard <= n; ++guard) {
    const int host = db->GetInt(A_OBJ, row, ObjF::Host);
    if (host == row) return row;
    if (host < 0 || host >= n) return -1;
    row = host;
  }
  return -1;
}

// Hands the unknown rates and biases of the cameras to the minimiser as one flat, bounded vector.
// The order is fixed by camera: rate then bias for sync 2, bias alone for sync 1, nothing for sync
// 0. Apply and the Bound calls in Solve must keep to the same order, and cams must not be
// reordered in between.
class IndyVarMet : public VarMet {
 public:
  explicit IndyVarMet(IndySolve* solve) : solve_(solve) {}
  void Bound(double lo, double hi) {
    lo_.push_back(lo);
    hi_.push_back(hi);
  }
  int Count() const { return static_cast<int>(lo_.size()); }
  double ParamLow(int i) override { return lo_.at(i); }
  double ParamHigh(int i) override { return hi_.at(i); }
  // Copies the parameters into the cameras, in camera order.
  void Apply(const double* p) {
    int i = 0;
    for (IndyCamera* c : solve_->cams) {
      // invRate is refreshed along with the rate so that the two stay reciprocal.
      if (c->sync == 2) c->rate = p[i++], c->invRate = 1 / c->rate;
      if (c->sync == 1 || c->sync == 2) c->bias = p[i++];
    }
  }
  double Evaluate() override {
    Apply(params);
    // IndySolve::Evaluate adds to the trackers' sums and sets solved flags without clearing them,
    // so each trial starts from zero. Otherwise errors and points of earlier trial offsets would
    // mix with the current ones.
    for (IndyCamera* c : solve_->cams)
      for (IndyTracker* t : c->trackers) {
        t->err = t->wsum = 0;
        std::fill(t->solved.begin(), t->solved.end(), 0);
      }
    double w = 0;
    const double e = solve_->Evaluate(&w);
    errSum = e;
    wtSum = w;
    // In squared hpix of the reference camera: the mean in image units
    // (about 1e-6 for a good fit) sits below the minimiser's gradient test,
    // which would end the search where it started.
    const double hpix = 0.5 * solve_->cams[0]->width;
    // A trial at which nothing could be triangulated has no mean, and gets a huge value so that
    // the search turns away from it.
    return w > 0 ? e / w * hpix * hpix : 1e30;
  }
  double errSum = 0, wtSum = 0;

 private:
  IndySolve* solve_;
  std::vector<double> lo_, hi_;
};

}  // namespace

// Each camera owns its trackers, and cams owns the cameras. The groups hold borrowed pointers to
// the same trackers and must not free them.
IndySolve::~IndySolve() {
  for (IndyCamera* c : cams) {
    for (IndyTracker* t : c->trackers) delete t;
    delete c;
  }
}

void IndySolve::Setup(Crank* crank, Phase* phase) {
  phase_ = phase;
  QilScene* db = phase->scene;
  const int nobj = SafeCount(db, A_OBJ);
  for (int c = 0; c < nobj; ++c) {
    // A self-hosted object is a camera; the others are picked up below through the camera they
    // hang from.
    if (db->GetInt(A_OBJ, c, ObjF::Host) != c) continue;
    IndyCamera* cam = new IndyCamera;
    const ObjRef self{c};
    cam->camRow = c;
    cam->shotRow = db->GetInt(A_OBJ, c, ObjF::Shot);
    cam->first = phase->GetShotStart(cam->shotRow);
    // The stop frame is inclusive, hence the + 1: frames 10 to 19 give a count of 10.
    cam->count = std::max(0, phase->GetShotStop(cam->shotRow) - cam->first + 1);
    cam->aspect = SafeDouble(db, A_SHOT, cam->shotRow, ShotF::ImageAspect);
    if (cam->aspect <= 0) cam->aspect = 1;
    cam->invAspect = 1 / cam->aspect;
    LensParams lp;
    phase->GetLensAt(&self, 0, &lp);
    SolverLensEng::Init(&cam->lens, lp, cam->aspect);
    cam->rate = phase->GetShotRate(cam->shotRow);
    if (!(cam->rate > 0)) cam->rate = 24;
    cam->invRate = 1 / cam->rate;
    cam->bias = phase->GetBiasTime(cam->shotRow);
    cam->sync = SafeInt(db, A_SHOT, cam->shotRow, ShotF::SyncCode);
    cam->weight = phase->GetObjectWeight(&self);
    // The width stays at its default when no lens track belongs to this camera. It scales the
    // reported errors and the minimiser's value, not the geometry.
    for (const CrankCamera* lt : crank->lensTracks)
      if (lt->objRow == c) cam->width = lt->imgWidth;
    const int n = cam->count;
    cam->rot.assign(9 * n, 0);
    cam->centre.assign(3 * n, 0);
    cam->fov.assign(n, 0);
    cam->anam.assign(n, 0);
    cam->posed.assign(n, 0);
    for (int i = 0; i < n; ++i) {
      const int f = cam->first + i;
      Transform T;
      // A frame without a pose keeps posed at 0, and Sample then refuses every moment that needs
      // it.
      if (phase->GetPoseSolvedElseSeed(&self, f, &T, nullptr)) {
        const CrankXform x = XformOfTransform(T);
        std::memcpy(&cam->rot[9 * i], x.rot, sizeof x.rot);
        std::memcpy(&cam->centre[3 * i], x.pos, sizeof x.pos);
        cam->posed[i] = 1;
      }
      double fov = 0;
      phase->GetFOV(&self, f, &fov);
      cam->fov[i] = fov;
      cam->anam[i] = phase->GetAnamorphicDistanceAt(&self, f);
    }
    for (int o = 0; o < nobj; ++o) {
      const ObjRef obj{o};
      // Takes in the mocap objects under this camera, however many host links lie between them.
      if (HostCamera(db, o) != c || phase->GetSolveMode(&obj) != kModeMocap) continue;
      const int ntrk = SafeCount(db, A_OBJ, o, ObjF::Trackers);
      for (int k = 0; k < ntrk; ++k) {
        IndyTracker* t = new IndyTracker;
        t->row = db->GetInt(A_OBJ, o, ObjF::Trackers, k);
        t->cam = cam;
        const int opp = phase->GetOpposite(&t->row);
        if (opp >= 0 && opp < SafeCount(db, A_TRACKER)) {
          const int owner = db->GetInt(A_TRACKER, opp, TrkF::Owner);
          const ObjRef other{owner};
          // The link is kept when the opposite tracker belongs to a different object that is in
          // mocap mode too. Otherwise link stays -1 and the tracker is grouped under its own row.
          if (owner != o && owner >= 0 && phase->GetSolveMode(&other) == kModeMocap) t->link = opp;
        }
        t->uv.assign(2 * n, 0);
        t->seen.assign(n, 0);
        t->X.assign(3 * n, 0);
        t->solved.assign(n, 0);
        for (int i = 0; i < n; ++i) {
          double u = 0, v = 0;
          if (phase->GetTrackerPos2D(&t->row, cam->first + i, &u, &v) & 4) {
            t->uv[2 * i] = u;
            t->uv[2 * i + 1] = v;
            t->seen[i] = 1;
          }
        }
        cam->trackers.push_back(t);
      }
    }
    // A camera without mocap trackers adds no rays, so it is dropped and never becomes the
    // reference.
    if (cam->trackers.empty())
      delete cam;
    else
      cams.push_back(cam);
  }
}

// Every camera's pose at sample time T.
void IndySolve::Sample(double T) {
  const IndyCamera* ref = cams[0];
  for (IndyCamera* c : cams) {
    c->valid = 0;
    c->frame = -1;
    // Turns the common time T in seconds into this camera's own frame position. With rate 25 and
    // bias 0.02, T = 1 gives 25 · 0.98 = 24.5, halfway between frames 24 and 25.
    const double t = c->rate * (T - c->bias);
    int a = -1, b = -1;
    double s = 0;
    // A camera with the reference's rate and bias is sampled at whole frames. Rounding removes the
    // small error left by dividing and multiplying by the rate, which could otherwise put floor
    // one frame too low.
    if (c->rate == ref->rate && c->bias == ref->bias) {
      const int H = static_cast<int>(std::nearbyint(t));
      if (H < 0 || H >= c->count) continue;
      a = b = H;
      c->frame = H;
    } else {
      // Up to one frame outside the range, the nearest end frame is held. With 100 frames, t =
      // -0.3 uses frame 0 and t = 99.6 uses frame 99, while -1.2 and 100 leave the camera invalid
      // for this sample.
      const int lo = static_cast<int>(std::floor(t));
      if (lo < -1 || lo >= c->count) continue;
      if (lo == -1) {
        a = b = 0;
      } else if (lo == c->count - 1) {
        a = b = lo;
      } else {
        a = lo;
        b = lo + 1;
        s = t - lo;
      }
    }
    if (!c->posed[a] || !c->posed[b]) continue;
    // ImagePosition splits this value again into frame and fraction, so that the image point is
    // taken at the same moment as the pose.
    c->s = a + s;
    if (a == b) {
      std::memcpy(c->R, &c->rot[9 * a], sizeof c->R);
      std::memcpy(c->C, &c->centre[3 * a], sizeof c->C);
      // The focal length in units of half the image width: a field of view of 90 degrees gives 1.
      c->f = 1 / std::tan(c->fov[a] / 2);
      c->d = c->anam[a];
    } else {
      TurnTowards(&c->rot[9 * a], &c->rot[9 * b], s, c->R);
      for (int k = 0; k < 3; ++k) c->C[k] = (1 - s) * c->centre[3 * a + k] + s * c->centre[3 * b + k];
      // The angle is interpolated and then converted, rather than the focal length itself.
      c->f = 1 / std::tan(((1 - s) * c->fov[a] + s * c->fov[b]) / 2);
      c->d = (1 - s) * c->anam[a] + s * c->anam[b];
    }
    // A zero field of view makes f infinite. Such a sample is refused here, before f is used as a
    // divisor or a factor.
    c->valid = std::isfinite(c->f) && c->f > 0;
  }
}

// The tracker's observed position at the current sample: the exact frame
// when its camera runs in step, else between the two neighbouring frames.
bool IndySolve::ImagePosition(const IndyTracker* t, double* uv) const {
  const IndyCamera* c = t->cam;
  if (c->frame >= 0) {
    if (!t->seen[c->frame]) return false;
    uv[0] = t->uv[2 * c->frame];
    uv[1] = t->uv[2 * c->frame + 1];
    return true;
  }
  const int a = static_cast<int>(std::floor(c->s));
  const double s = c->s - a;
  // On a whole frame b falls back to a, so the next frame need not exist or be seen.
  const int b = s > 0 ? a + 1 : a;
  // Between frames both neighbours must have been seen; there is no guess from one side.
  if (!t->seen[a] || !t->seen[b]) return false;
  for (int k = 0; k < 2; ++k) uv[k] = (1 - s) * t->uv[2 * a + k] + s * t->uv[2 * b + k];
  return true;
}

// Time runs over the reference camera's frames, and each one gives a common moment at which all
// cameras are sampled. At each moment a group's rays are intersected by least squares, and the
// point is projected back into every camera that gave a ray to measure the error.
double IndySolve::Evaluate(double* weightSum) {
  const IndyCamera* ref = cams[0];
  double total = 0;
  std::vector<double> ideal;
  for (int o = 0; o < ref->count; ++o) {
    Sample(o / ref->rate + ref->bias);
    for (IndyGroup& g : groups) {
      // The rays of the group at this moment.
      struct RayOf {
        IndyTracker* t;
        double uv[2], d[3];
      };
      std::vector<RayOf> rays;
      for (IndyTracker* t : g.members) {
        const IndyCamera* c = t->cam;
        RayOf r{t, {}, {}};
        if (!c->valid || !ImagePosition(t, r.uv)) continue;
        double u = r.uv[0], v = r.uv[1];
        if (!c->lens.identity) {
          double out[2];
          int valid = 0;
          c->lens.Undistort(&valid, u, v, c->f, out);
          if (!valid) continue;
          u = out[0], v = out[1];
        }
        // The camera looks along -z with y up, while v grows downwards, hence the two minus signs.
        // Dividing v by the aspect brings it to the same unit as u.
        const double cd[3] = {u / c->f, -v / (c->f * c->aspect), -1};
        MulVec3(r.d, c->R, cd);
        const double l = std::sqrt(r.d[0] * r.d[0] + r.d[1] * r.d[1] + r.d[2] * r.d[2]);
        for (double& x : r.d) x /= l;
        rays.push_back(r);
      }
      const int n = static_cast<int>(rays.size());
      // One ray fixes a direction but no depth, so at least two are needed.
      if (n < 2) continue;
      // X and the ray parameters t_j minimising Σ w_j |C_j + t_j d_j - X|².
      Matrix A(n + 3, n + 3), b(n + 3, 1), x(n + 3, 1);
      // Setting the derivatives to zero gives three equations for X and one for each ray's
      // parameter. Two rays make a 5 by 5 system with unknowns X, t0 and t1. The ray's row reads
      // w·(t·d·d - d·X) = -w·d·C.
      for (int j = 0; j < n; ++j) {
        const IndyCamera* c = rays[j].t->cam;
        const double w = c->weight;
        const double* d = rays[j].d;
        for (int k = 0; k < 3; ++k) {
          A.At(k, k) += w;
          A.At(k, 3 + j) = A.At(3 + j, k) = -w * d[k];
          b.At(k, 0) += w * c->C[k];
        }
        A.At(3 + j, 3 + j) = w * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        b.At(3 + j, 0) = -w * (d[0] * c->C[0] + d[1] * c->C[1] + d[2] * c->C[2]);
      }
      if (Matrix::SolveSVD(A, x, b, nullptr, -1e-6) != 0) continue;
      const double X[3] = {x.At(0, 0), x.At(1, 0), x.At(2, 0)};
      // The point is stored for every group member whose camera is valid and in step, including
      // members that did not see it at this moment. A camera out of step has no whole frame to
      // file it under.
      for (IndyTracker* t : g.members) {
        const IndyCamera* c = t->cam;
        if (!c->valid || c->frame < 0) continue;
        std::memcpy(&t->X[3 * c->frame], X, sizeof X);
        t->solved[c->frame] = 1;
      }
      for (const RayOf& r : rays) {
        const IndyCamera* c = r.t->cam;
        double rel[3], q[3];
        for (int k = 0; k < 3; ++k) rel[k] = X[k] - c->C[k];
        // Camera coordinates: Rᵀ·(X - C); the depth is -z.
        for (int k = 0; k < 3; ++k) q[k] = c->R[k] * rel[0] + c->R[3 + k] * rel[1] + c->R[6 + k] * rel[2];
        // A point behind the camera has no image. It adds neither error nor weight, so the mean
        // covers the rays that could be compared.
        const double P = -q[2];
        if (P <= 0) continue;
        const double Q = P + c->d;
        if (Q <= 0) continue;
        double u = c->f * q[0] / P, v = -c->f * c->aspect * q[1] / Q;
        if (!c->lens.identity) {
          double out[2];
          c->lens.Distort(nullptr, u, v, c->f, out);
          u = out[0], v = out[1];
        }
        const double w2 = c->weight * c->weight;
        // Dividing by the aspect puts the vertical error in half image widths like the horizontal
        // one, so the two can be summed.
        const double du = u - r.uv[0], dv = (v - r.uv[1]) / c->aspect;
        const double res = w2 * (du * du + dv * dv);
        r.t->err += res;
        r.t->wsum += w2;
        *weightSum += w2;
        total += res;
      }
    }
  }
  return total;
}

// Expects Setup to have run, since that fills cams and phase_. The order matters: the reference is
// chosen first, then groups are formed, then timing is searched, and last the results are written.
double IndySolve::Solve(Crank* crank, int* stop) {
  if (cams.empty()) return -1;
  // The reference must stand at cams[0], where Sample and Evaluate look for it. When no camera is
  // locked, the first is made so, which leaves it out of the search and gives the other biases a
  // fixed zero.
  auto locked = std::find_if(cams.begin(), cams.end(), [](const IndyCamera* c) { return c->sync == 0; });
  if (locked != cams.end()) {
    std::iter_swap(cams.begin(), locked);
  } else {
    cams[0]->sync = 0;
    cams[0]->bias = 0;
  }
  std::map<int, size_t> byKey;
  for (IndyCamera* c : cams)
    for (IndyTracker* t : c->trackers) {
      // A tracker joins the group of the row it links to. If tracker 30 links to 12 and 12 has no
      // link, both get key 12 and form one group.
      const int key = t->link >= 0 ? t->link : t->row;
      auto it = byKey.find(key);
      if (it == byKey.end()) {
        byKey[key] = groups.size();
        groups.push_back({key, {t}});
      } else {
        groups[it->second].members.push_back(t);
      }
    }
  std::vector<IndyGroup> kept;
  for (IndyGroup& g : groups) {
    // A group of one can never be triangulated; its row is recorded in leftOut and nothing is
    // written back for it.
    if (g.members.size() >= 2)
      kept.push_back(g);
    else
      leftOut.push_back(g.members[0]->row);
  }
  groups.swap(kept);
  if (groups.empty()) return -1;

  IndyVarMet met(this);
  std::vector<double> start;
  for (const IndyCamera* c : cams) {
    const double r = c->rate, n = c->count;
    // The rate may drift by 2.25 frames over the whole shot: 100 frames at 24 allow 23.46 to
    // 24.54. The bias may move by 2.25 frames either way, which at 24 is 0.09375 seconds.
    if (c->sync == 2) met.Bound((n - 2.25) * r / n, (n + 2.25) * r / n), start.push_back(r);
    if (c->sync == 1 || c->sync == 2) met.Bound(-2.25 / r, 2.25 / r), start.push_back(0);
  }
  if (met.Count() > 0) {
    met.Setup(met.Count());
    std::vector<double> u(met.Count());
    for (int i = 0; i < met.Count(); ++i) {
      const double lo = met.ParamLow(i), hi = met.ParamHigh(i);
      // Maps each start value to the range -1 to 1 between its bounds; the middle of the range
      // becomes 0.
      u[i] = (start[i] - (lo + hi) / 2) / ((hi - lo) / 2);
    }
    met.Minimize(u.data());
    met.Evaluate();  // at the point reached, leaving its positions and sums
  } else {
    // With no free timing a single pass is enough, and the trackers' sums are still zero from
    // construction.
    double w = 0;
    Evaluate(&w);
  }

  for (const IndyCamera* c : cams) {
    if (c->sync == 2) phase_->SetShotRate(c->shotRow, c->rate);
    if (c->sync == 1 || c->sync == 2) phase_->SetBiasTime(c->shotRow, c->bias);
  }
  // The loop above skips sync 0, so the reference's bias, possibly just set to 0, is written here.
  phase_->SetBiasTime(cams[0]->shotRow, cams[0]->bias);
  double totalErr = 0, totalWt = 0;
  for (const IndyGroup& g : groups)
    for (IndyTracker* t : g.members) {
      const IndyCamera* c = t->cam;
      Vector last{0, 0, 0};
      for (int i = 0; i < c->count; ++i) {
        const Vector p{t->X[3 * i], t->X[3 * i + 1], t->X[3 * i + 2]};
        // The last solved frame also supplies the tracker's single position; it stays at the
        // origin when no frame was solved.
        if (t->solved[i]) last = p;
        phase_->SetFramePos3D(&t->row, c->first + i, &p, t->solved[i] ? 2 : 0);
      }
      phase_->SetSolvedPos3D(&t->row, &last, 2);
      phase_->SetTrackerError(&t->row, t->wsum > 0 ? std::sqrt(t->err / t->wsum) : 0);
      phase_->SmoothTrackerFramePos(&t->row);
      totalErr += t->err;
      totalWt += t->wsum;
    }
  for (const IndyCamera* c : cams) {
    double e = 0, w = 0;
    // Trackers in no group have zero sums and do not affect their camera's figure.
    for (const IndyTracker* t : c->trackers) e += t->err, w += t->wsum;
    const ObjRef self{c->camRow};
    phase_->SetRMSError(&self, w > 0 ? std::sqrt(e / w) * 0.5 * c->width : 0);
  }
  // hpix, as the line that prints it says: half the image width a unit.
  return totalWt > 0 ? std::sqrt(totalErr / totalWt) * 0.5 * cams[0]->width : 0;
}

// The solve object lives for this call alone. Its results have gone to the phase by the time its
// destructor frees the cameras and trackers.
double SolveIndividualTrackers(Crank* crank) {
  IndySolve solve;
  solve.Setup(crank, crank->phase);
  return solve.Solve(crank, crank->abortFlag);
}
