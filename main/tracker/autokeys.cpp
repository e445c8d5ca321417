/*
 * Extends a tracker's keys at a regular spacing by projecting its solved position into the frames
 * around them. GenerateAutoKeys collects the existing key frames, updates the solve with the
 * tracker zero-weighted, and sets and tracks a key on each listed frame that is enabled and
 * projects. The weighting flag is put back at the end.
 */
#include "tracker/autokeys.h"

#include <vector>

#include "scene/fields.h"
#include "scene/qili.h"
#include "tracker/zwtupdate.h"

namespace {

// The frames spacing apart that lie before, between and after the keys,
// within [start, stop], the keys themselves left out.
std::vector<int> AutoKeyFrames(const std::vector<int>& keys, int spacing, int start, int stop) {
  std::vector<int> frames;
  // Needs at least one key, which the caller's check for two ensures.
  for (int f = keys.front() - spacing; f >= start; f -= spacing) frames.push_back(f);
  // Counting restarts at each key: keys at 10 and 35 with spacing 10 give 20 and 30, and a gap no
  // wider than the spacing gives nothing.
  for (size_t i = 0; i + 1 < keys.size(); ++i)
    for (int f = keys[i] + spacing; f < keys[i + 1]; f += spacing) frames.push_back(f);
  for (int f = keys.back() + spacing; f <= stop; f += spacing) frames.push_back(f);
  return frames;
}

}  // namespace

int GenerateAutoKeys(QilI* scene, int t) {
  const int spacing = scene->GetInt(A_TRACKER, t, TrkF::AutoKey);
  if (spacing <= 0 || scene->KeyCount(t) < 2 || scene->RefuseLocked(t)) return 0;
  std::vector<int> keys;
  for (int i = 0; i < scene->KeyCount(t); ++i) {
    int frame = 0;
    double u, v;
    scene->GetKey(t, i, &u, &v, true, &frame);
    keys.push_back(frame);
  }
  const int shot = scene->GetInt(A_OBJ, scene->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
  const int start = shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Start) : keys.front();
  const int stop = shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Stop) : keys.back();
  // The 3-D position comes from the track alone while it weighs nothing.
  const bool wasZwt = scene->GetInt(A_TRACKER, t, TrkF::ZeroWeighted) != 0;
  if (!wasZwt) scene->SetInt(1, A_TRACKER, t, TrkF::ZeroWeighted);
  UpdateZWT(scene, t);
  int made = 0;
  for (int f : AutoKeyFrames(keys, spacing, start, stop)) {
    double u, v;
    if (!scene->IsEnabled(t, f) || !scene->ProjectSolved(t, f, &u, &v)) continue;
    scene->SetKey(t, f, u, v, false);
    scene->TrackFrame(t, f);
    ++made;
  }
  // A tracker that was already zero-weighted on entry stays so.
  if (!wasZwt) scene->SetInt(0, A_TRACKER, t, TrkF::ZeroWeighted);
  return made;
}
