// Capturing training patches from the scene's trackers and frames.
#include "ml/trainingcapture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "image/imgbuffer.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "core/base/userfolderenv.h"

namespace {

constexpr int64_t kSizeLimit = 4194304;        // 4 MiB
constexpr double kThinTarget = 3774873.6;      // 90 % of the limit, what thinning aims at
// Used twice: CollectShot drops a tracker with fewer patches, and thinning leaves a tracker at
// least this many.
constexpr int kMinPatches = 4;
constexpr int kMaxSampledSide = 96;

bool SquarePixels(QilI* s, int shot, int W, int H) {
  const double aspect = s->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  return W > 0 && H > 0 && std::fabs(H * aspect / W - 1) <= 0.01;
}

int ShotOfTracker(QilI* s, int t) {
  const int owner = s->GetInt(A_TRACKER, t, TrkF::Owner);
  // An owner outside the object list gives -1, which equals no shot index, so CollectShot passes
  // the tracker over.
  if (owner < 0 || owner >= s->GetSafeCount(A_OBJ)) return -1;
  return s->GetInt(A_OBJ, owner, ObjF::Shot);
}

// The error a tracker must not exceed: the value three quarters up the
// shot's sorted tracker errors, or none (infinity) with fewer than 10.
double ErrorLimit(std::vector<double> errors) {
  if (errors.size() < 10) return INFINITY;
  std::sort(errors.begin(), errors.end());
  // With 10 errors, 7.5 rounds to the even 8 in the default rounding mode, so the limit is the
  // ninth smallest error.
  const size_t at = static_cast<size_t>(std::nearbyint(errors.size() * 0.75));
  return errors[std::min(at, errors.size() - 1)];
}

// Keeps n of the patches: the first, the last, and between them evenly
// spread picks.
void KeepEvenly(std::vector<TrainingPatch>* patches, int n) {
  const int c = static_cast<int>(patches->size());
  if (n >= c || c < 2) return;
  std::vector<TrainingPatch> kept;
  kept.push_back(std::move((*patches)[0]));
  // Each middle patch adds n - 1 over c - 1, and a patch is kept whenever the sum reaches 1. For n
  // = 4 of c = 7 the step is 0.5, which keeps indexes 0, 2, 4 and 6. The order is preserved, as
  // WritePatchRows needs for its search.
  const double step = double(n - 1) / (c - 1);
  double acc = step;
  for (int i = 1; i < c - 1; ++i) {
    // A small slack so that steps like 1/3 summing to 0.99999.. still pick.
    if (acc >= 1 - 1e-9) {
      kept.push_back(std::move((*patches)[i]));
      acc -= 1;
    }
    acc += step;
  }
  kept.push_back(std::move((*patches)[c - 1]));
  *patches = std::move(kept);
}

std::string JoinPath(const std::string& folder, const char* name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

void TrainingCapture::Init(QilI* s) {
  // Drops what an earlier scene left, including the carry, so thinning for the new scene starts
  // from zero. A null scene gives no shots, which makes Collect do nothing.
  Free();
  scene = s;
  shots = s ? std::max(0, s->GetSafeCount(A_SHOT)) : 0;
}

void TrainingCapture::Free() {
  trackers.clear();
  cached.clear();
  carry = 0;
}

void TrainingCapture::Collect() {
  trackers.clear();
  // CollectShot takes a reference to its shot's entry, so the table must have its full size before
  // the loop.
  cached.assign(size_t(shots), Tab<uint8_t>());
  for (int shot = 0; shot < shots; ++shot) CollectShot(shot);
}

void TrainingCapture::CollectShot(int shot) {
  QilI* s = scene;
  if (!s->GetShotImages(shot)) return;
  const int W = s->GetShotWidth(shot), H = s->GetShotHeight(shot);
  if (!SquarePixels(s, shot, W, H)) return;
  Tab<uint8_t>& inCache = cached[size_t(shot)];
  s->GetShotCachedFrames(shot, &inCache);

  std::vector<int> ofShot;
  std::vector<double> errors;
  for (int t = 0, n = s->TrackerCount(); t < n; ++t) {
    if (ShotOfTracker(s, t) != shot) continue;
    ofShot.push_back(t);
    // The errors of all the shot's trackers enter the limit, also of those the filters below turn
    // away.
    errors.push_back(s->GetDouble(A_TRACKER, t, TrkF::Error));
  }
  const double limit = ErrorLimit(errors);
  const bool limited = std::isfinite(limit);
  for (int t : ofShot) {
    if (s->GetInt(A_TRACKER, t, TrkF::BlipSource) >= 0 || s->GetInt(A_TRACKER, t, TrkF::Kind) != 0) continue;
    // The negated comparison also rejects an error that is NaN. With fewer than 10 trackers there
    // is no limit, and then the solve state is not asked for either.
    if (limited && (s->GetInt(A_TRACKER, t, TrkF::SolveState) == 0 ||
                    !(s->GetDouble(A_TRACKER, t, TrkF::Error) <= limit)))
      continue;
    TrackerPatches mine;
    mine.tracker = t;
    mine.shot = shot;
    for (int k = 0, keys = s->KeyCount(t); k < keys; ++k) {
      double ku, kv;
      // Starts at -1 so that a key that yields no frame is skipped by the range test, before f is
      // used as an index.
      int f = -1;
      s->GetKey(t, k, &ku, &kv, true, &f);
      if (f < 0 || f >= inCache.Count() || !inCache[f] || s->IsOffsetActive(t, f)) continue;
      double x, y;
      if (!(s->GetPos2D(t, f, &x, &y) & kTrkValid)) continue;
      double u, v, p, q;
      s->GetSizeWH(t, f, &u, &v);
      s->GetSearchSize(t, f, &p, &q);
      TrainingPatch patch;
      if (!TrainingPatchBox(W, H, x, y, u + p, v + q, &patch)) continue;
      patch.tracker = t;
      patch.frame = f;
      // Normalised coordinates span 2 across the frame, hence the half: u = 0.1 in a frame 1920
      // wide is 96 pixels.
      patch.patternW = static_cast<float>(W * 0.5 * u);
      patch.patternH = static_cast<float>(H * 0.5 * v);
      mine.patches.push_back(std::move(patch));
    }
    if (mine.patches.size() >= size_t(kMinPatches)) trackers.push_back(std::move(mine));
  }
}

// Mirrors what WriteTrainingFile puts out: 64 bytes of header, then 64 per record plus its rows.
// It multiplies out the row size because the rows are still empty at this stage. A patch of 128 x
// 128 samples counts 64 + 384 x 128 = 49216 bytes, so 85 of them fit the limit.
int64_t TrainingCapture::EstimatedBytes() const {
  int64_t size = 64;
  for (const TrackerPatches& tp : trackers)
    for (const TrainingPatch& p : tp.patches) size += 64 + int64_t(p.rowBytes) * p.h;
  return size;
}

// Works in three steps, each taken only when the estimate is still over the limit after the one
// before: fewer patches per tracker, coarser samples, then fewer trackers.
void TrainingCapture::LimitSize() {
  int64_t size = EstimatedBytes();
  if (size > kSizeLimit) {
    // Fewer patches per tracker, evenly over its keys.
    for (TrackerPatches& tp : trackers) {
      const int c = static_cast<int>(tp.patches.size());
      if (c <= kMinPatches) continue;
      // size stays the estimate from before thinning, so every tracker is scaled by the same
      // share. At 8 MiB the share is 0.45: a tracker of 21 patches gets 9.45, keeps 9 and passes
      // 0.45 on. The third such tracker brings the carry to 1.35 and keeps 10.
      const double n = std::max(double(kMinPatches), c * kThinTarget / double(size));
      int keep = static_cast<int>(n);
      carry += n - keep;
      if (carry >= 1) {
        ++keep;
        carry -= 1;
      }
      KeepEvenly(&tp.patches, keep);
    }
    size = EstimatedBytes();
  }
  if (size > kSizeLimit) {
    // Coarser samples for the big patches. Their rows shrink with them: a
    // row far longer than its samples is what a damaged file looks like to
    // the reader.
    for (TrackerPatches& tp : trackers)
      for (TrainingPatch& p : tp.patches) {
        if (p.w <= kMaxSampledSide && p.h <= kMaxSampledSide) continue;
        // p.w * p.s is the width in pixels, divided anew by the coarser step: 128 samples at step
        // 2 become 256 / 3 = 85 at step 3. Since x and y stay and the new last sample lies before
        // the old one, the patch remains inside the frame.
        int s2 = p.s + 1;
        while (p.w * p.s / s2 > kMaxSampledSide || p.h * p.s / s2 > kMaxSampledSide) ++s2;
        p.w = p.w * p.s / s2;
        p.h = p.h * p.s / s2;
        p.s = s2;
        p.rowBytes = TrainingRowBytes(p.w);
      }
    size = EstimatedBytes();
  }
  if (size > kSizeLimit) {
    // Whole trackers go, evenly spread.
    const double share = double(kSizeLimit) / double(size);
    std::vector<TrackerPatches> kept;
    for (TrackerPatches& tp : trackers) {
      carry += share;
      if (carry >= 1) {
        carry -= 1;
        kept.push_back(std::move(tp));
      }
    }
    trackers = std::move(kept);
  }
}

bool TrainingCapture::WritePatchRows(int shot, int frame, std::vector<TrainingPatch>* out) {
  ShotImages* images = scene->GetShotImages(shot);
  ImgBuffer* image = images ? images->GetFrame(frame, 0) : nullptr;
  if (!image) return false;  // the caller's reference, released below
  // A frame of another size than the shot's would put the boxes elsewhere.
  const bool fits = image->Wid() == scene->GetShotWidth(shot) && image->Hei() == scene->GetShotHeight(shot);
  bool any = false;
  std::vector<uint8_t> wide;
  for (TrackerPatches& tp : trackers) {
    if (!fits || tp.shot != shot) continue;
    // A binary search, which needs the tracker's patches in rising frame order.
    auto at = std::lower_bound(tp.patches.begin(), tp.patches.end(), frame,
                               [](const TrainingPatch& p, int f) { return p.frame < f; });
    if (at == tp.patches.end() || at->frame != frame) continue;
    // The rows go into a copy, so the collected patches stay without pixels. Zero filling gives
    // the padding after the 3 w sample bytes a fixed value.
    TrainingPatch p = *at;
    p.rows.assign(size_t(p.rowBytes) * p.h, 0);
    for (int r = 0; r < p.h; ++r) {
      uint8_t* row = p.rows.data() + size_t(r) * p.rowBytes;
      if (p.s == 1) {
        image->GetRow8(p.x, p.y + r, p.w, row);
        continue;
      }
      // Pixels from the first sample to the last, and none beyond: w = 4 at step 3 needs 10, for
      // offsets 0, 3, 6 and 9. Reading s * w pixels could run past the frame's edge.
      const int span = p.s * (p.w - 1) + 1;
      wide.resize(size_t(3) * span);
      image->GetRow8(p.x, p.y + r * p.s, span, wide.data());
      for (int k = 0; k < p.w; ++k) std::copy_n(wide.data() + size_t(3) * k * p.s, 3, row + 3 * k);
    }
    out->push_back(std::move(p));
    any = true;
  }
  image->Release();
  return any;
}

int TrainingCapture::Save(std::string* folder) {
  if (!scene) return -1;
  Collect();
  if (trackers.empty()) return 0;
  LimitSize();
  if (trackers.empty()) return 0;
  // Tested only now, so an empty folder name is an error just when there is something to write.
  if (folder->empty()) return -1;
  MakeFolder(folder->c_str());
  char name[48];
  // An id of 255 gives "annff.ann". The cast prints a negative id as 16 hex digits, which still
  // fit the buffer.
  snprintf(name, sizeof name, "ann%llx.ann", static_cast<unsigned long long>(scene->GetSceneUniqueID()));
  const std::string path = JoinPath(*folder, name);

  // Shot by shot, frame by frame, each frame's patches of every tracker, so
  // each frame is fetched once.
  std::vector<TrainingPatch> records;
  for (int shot = 0; shot < shots; ++shot) {
    std::vector<int> frames;
    for (const TrackerPatches& tp : trackers)
      if (tp.shot == shot)
        for (const TrainingPatch& p : tp.patches) frames.push_back(p.frame);
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    for (int f : frames) WritePatchRows(shot, f, &records);
  }
  if (records.empty()) return 0;
  // The header counts what the file holds: a frame whose image could not be
  // had is left out with its records.
  TrainingHeader header;
  header.uniqueId = scene->GetSceneUniqueID();
  // The id is fetched only when the scene stores it as a DT_LONG; otherwise the header keeps 0.
  if (scene->GetSafeType(A_SCENE, ScnF::WriterId) == DT_LONG)
    scene->Get(DT_LONG, &header.writerId, sizeof header.writerId, A_SCENE, ScnF::WriterId);
  std::vector<int> contributors;
  for (const TrainingPatch& p : records) contributors.push_back(p.tracker);
  std::sort(contributors.begin(), contributors.end());
  // std::unique only joins neighbours, hence the sort. Records of trackers 7, 9 and 7 count as 2
  // trackers.
  header.trackers = static_cast<int32_t>(std::unique(contributors.begin(), contributors.end()) - contributors.begin());
  header.records = static_cast<int32_t>(records.size());
  if (WriteTrainingFile(path, header, records) != 1) return -1;
  *folder = path;
  return 1;
}

std::string SaveTrainingData(QilI* scene, const char* folder) {
  TrainingCapture capture;
  capture.Init(scene);
  // A null folder becomes an empty one, which Save refuses once it has patches to write.
  std::string path = folder ? folder : "";
  const int result = capture.Save(&path);
  capture.Free();
  if (result == 1) return path;
  return result == 0 ? std::string(folder ? folder : "") : std::string();
}
