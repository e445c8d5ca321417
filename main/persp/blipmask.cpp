/*
 * Decides which object each blip in a range of frames belongs to and writes the blip lists back.
 * The shot's splines and alpha bands are gathered once per call; then each frame gets fresh masks
 * and, if alpha can matter, its image, and every blip is tested against the masks before the
 * alpha. Masks and images come through a table of function pointers: the shorter AssignBlipObjects
 * uses the installed table, the longer one takes its own. Installation must come before the
 * shorter call for splines to have any effect.
 */
#include "persp/blipmask.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/imgbuffer.h"
#include "scene/blipread.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

// An image without pixels is released here and reported as null, so the caller owes a release only
// for an image it actually receives.
ImgBuffer* ShotFrameImage(QilI* scene, int shot, int frame) {
  ShotImages* images = scene->GetShotImages(shot);
  ImgBuffer* image = images ? images->GetFrame(frame, 0) : nullptr;
  if (image && (image->Wid() <= 0 || image->Hei() <= 0)) {
    image->Release();
    return nullptr;
  }
  return image;
}

BlipMaskSources gSources{nullptr, ShotFrameImage};

// The type is checked before reading, so an absent field, or one of another type, gives the
// fallback.
int IntOr(QilI* s, int table, int row, int field, int fallback) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : fallback;
}

double DoubleOr(QilI* s, int table, int row, int field, double fallback) {
  return s->GetSafeType(table, row, field) == DT_DBL ? s->GetDouble(table, row, field) : fallback;
}

// The flag list may be shorter than the shot; frames past its end count as not skipped.
bool FrameSkipped(QilI* s, int shot, int frame) {
  if (s->GetSafeType(A_SHOT, shot, ShotF::FrameBytes) != DT_LIS) return false;
  if (frame >= s->GetCount(A_SHOT, shot, ShotF::FrameBytes)) return false;
  char flag = 0;
  s->Get(DT_CHAR, &flag, 1, A_SHOT, shot, ShotF::FrameBytes, frame);
  return flag != 0;
}

// The state of the last enable key at or before the frame; off before the
// first key and without a track.
bool SplineEnabledAt(QilI* s, int spline, int frame) {
  if (s->GetSafeType(A_SPLINE, spline, SplF::Enables) != DT_LIS) return false;
  auto word = [&](int i) {
    uint32_t w = 0;
    s->Get(DT_ENABLE, &w, sizeof w, A_SPLINE, spline, SplF::Enables, i);
    return w;
  };
  // Binary search that needs the keys in ascending frame order. With keys at 0, 10 and 20 and
  // frame 15, lo and hi go from -1 and 3 to 1 and 3, then 1 and 2, so the key at 10 decides. An
  // empty list leaves lo at -1.
  int lo = -1, hi = s->GetCount(A_SPLINE, spline, SplF::Enables);
  while (hi - lo > 1) {  // lo: the last key at or before the frame
    const int mid = lo + (hi - lo) / 2;
    if (EnableFrame(word(mid)) <= frame)
      lo = mid;
    else
      hi = mid;
  }
  return lo >= 0 && EnableState(word(lo));
}

// Three parallel lists: one index refers to the same spline in each.
struct ShotSplines {
  std::vector<int> rows;     // spline rows in list order
  std::vector<int> objects;  // each one's object row, -1 for garbage or a row that is no object
  std::vector<BlipMask> masks;
};

ShotSplines ReadSplines(QilI* s, int shot) {
  ShotSplines out;
  const int splineCount = s->GetSafeCount(A_SPLINE), objectCount = s->GetSafeCount(A_OBJ);
  if (s->GetSafeType(A_SHOT, shot, ShotF::Splines) != DT_LIS) return out;
  for (int i = 0, n = s->GetCount(A_SHOT, shot, ShotF::Splines); i < n; ++i) {
    int row = -1;
    s->Get(DT_INT, &row, 4, A_SHOT, shot, ShotF::Splines, i);
    if (row < 0 || row >= splineCount) continue;  // a stale entry masks nothing
    const int object = IntOr(s, A_SPLINE, row, SplF::Object, -1);
    out.rows.push_back(row);
    // A spline without a valid object is kept with -1 rather than dropped, because it must still
    // claim the blips inside it.
    out.objects.push_back(object < objectCount ? object : -1);
  }
  out.masks.resize(out.rows.size());
  return out;
}

// Bands are in ascending object row order, which makes the highest row win where bands overlap.
std::vector<AlphaBand> ShotBands(QilI* s, int shot) {
  std::vector<AlphaBand> bands;
  for (int o = 0, n = s->GetSafeCount(A_OBJ); o < n; ++o)
    if (IntOr(s, A_OBJ, o, ObjF::Shot, -1) == shot) bands.push_back({o, DoubleOr(s, A_OBJ, o, ObjF::RotoAlpha, 0)});
  return bands;
}

void RemaskFrame(QilI* s, ShotSplines* splines, int frame, const BlipMaskSources& sources) {
  for (size_t k = 0; k < splines->rows.size(); ++k) {
    const int row = splines->rows[k];
    if (IntOr(s, A_SPLINE, row, SplF::Ignored, 0) != 0) continue;
    // Cleared first, so that a spline switched off at this frame does not keep the previous
    // frame's mask.
    splines->masks[k] = nullptr;
    if (sources.makeMask && SplineEnabledAt(s, row, frame)) splines->masks[k] = sources.makeMask(s, row, frame);
  }
}

// The object of a blip at (x, y): the last mask holding it, else the alpha
// band under it.
int BlipObject(const ShotSplines& splines, double aspect, ImgBuffer* image, int levels,
               const std::vector<AlphaBand>& bands, double x, double y) {
  // Runs from the last spline to the first. A hit returns at once even when its object is -1, so a
  // garbage spline also keeps the alpha from being consulted.
  for (size_t k = splines.masks.size(); k-- > 0;)
    if (splines.masks[k] && splines.masks[k](x * aspect, y)) return splines.objects[k];
  if (!image) return -1;
  // Maps -1..1 to pixel coordinates with centres at whole numbers: for a width of 100, x = -1
  // gives -0.5 and x = 0 gives 49.5.
  const double v = image->GetAlphaAt((1 + x) * image->Wid() / 2 - 0.5, (1 + y) * image->Hei() / 2 - 0.5);
  return ObjectOfAlpha(v, levels, bands);
}

}  // namespace

void InstallBlipMaskSources(const BlipMaskSources& sources) {
  gSources = sources;
  if (!gSources.frameImage) gSources.frameImage = ShotFrameImage;
}

const BlipMaskSources& TheBlipMaskSources() { return gSources; }

int ObjectOfAlpha(double v, int levels, const std::vector<AlphaBand>& bands) {
  if (levels < 2) return -1;
  // With three levels half is 0.25, so a roto alpha of 0.5 takes 0.25 up to but not including
  // 0.75. The open upper end keeps adjacent bands from sharing an edge. The test above also
  // prevents a division by zero.
  const double half = 0.5 / (levels - 1);
  int object = -1;
  for (const AlphaBand& b : bands)
    if (b.rotoAlpha - half <= v && v < b.rotoAlpha + half) object = b.object;
  return object;
}

void AssignBlipObjects(QilI* scene, int shot, int first, int last) {
  AssignBlipObjects(scene, shot, first, last, gSources);
}

void AssignBlipObjects(QilI* s, int shot, int first, int last, const BlipMaskSources& sources) {
  if (shot < 0 || shot >= s->GetSafeCount(A_SHOT)) return;
  // Frames outside the shot hold no blips; a wild range must not make lists.
  first = std::max(first, 0);
  const int frames = s->GetShotFrameCount(shot);  // fields count double
  if (frames > 0) last = std::min(last, frames - 1);
  if (first > last) return;

  const double aspect = DoubleOr(s, A_SHOT, shot, ShotF::ImageAspect, 1);
  const int levels = IntOr(s, A_SHOT, shot, ShotF::AlphaLevels, 0);
  ShotSplines splines = ReadSplines(s, shot);
  const std::vector<AlphaBand> bands = ShotBands(s, shot);
  for (int f = first; f <= last; ++f) {
    if (FrameSkipped(s, shot, f)) continue;
    // With fewer than two levels ObjectOfAlpha can only answer -1, so the frame is not fetched at
    // all.
    ImgBuffer* image = levels > 1 && sources.frameImage ? sources.frameImage(s, shot, f) : nullptr;
    RemaskFrame(s, &splines, f, sources);
    const int n = BlipCount(s, shot, f);
    // Filled completely before PutNode, since ReadBlip still reads the scene's current list inside
    // the loop.
    ListHdr* list = ListHdr::Create(n);
    for (int i = 0; i < n; ++i) {
      Blip b = ReadBlip(s, shot, f, i);
      // Narrowing turns -1 into the bit pattern 0xffff, the mark for no object.
      b.obj = static_cast<int16_t>(BlipObject(splines, aspect, image, levels, bands, b.u, b.v));
      std::memcpy(list->Elem(i), &b, sizeof b);
    }
    s->PutNode(list, A_BLIP, shot, f);
    if (image) image->Release();
  }
}
