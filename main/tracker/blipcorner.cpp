/*
 * Appends the edge detector's corners to a frame's stored blips and gathers the shot's settings
 * for that detector. FindCornerBlips runs the detector in a fixed order, gradients, then
 * detection, then storing, and merges the records it gets with the blips already in the scene.
 */
#include "tracker/blipcorner.h"

#include <cstring>

#include "core/base/tab.h"
#include "image/edgy.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "tracker/blipaxs.h"
#include "tracker/blipfilt.h"

// Each member's built-in value goes into the lookup that replaces it.
EdgeSettings ShotEdgeSettings(Scene* db, int shot) {
  EdgeSettings s;
  s.size = ShotDetectorInt(db, shot, DetF::EdgeSize, s.size);
  s.threshold = ShotDetectorDouble(db, shot, DetF::EdgeThreshold, s.threshold);
  s.contrast = ShotDetectorDouble(db, shot, DetF::EdgeContrast, s.contrast);
  s.minLength = ShotDetectorInt(db, shot, DetF::EdgeMinLength, s.minLength);
  s.intersect = ShotDetectorInt(db, shot, DetF::EdgeIntersect, s.intersect);
  s.intersectMargin = ShotDetectorInt(db, shot, DetF::EdgeIntersectMargin, s.intersectMargin);
  s.cutoff = ShotDetectorInt(db, shot, DetF::EdgeCutoff, s.cutoff);
  s.usable = ShotDetectorInt(db, shot, DetF::EdgeUsable, s.usable);
  s.curvature = ShotDetectorDouble(db, shot, DetF::EdgeCurvature, s.curvature);
  s.sharpness = ShotDetectorDouble(db, shot, DetF::EdgeSharpness, s.sharpness);
  s.saturated = ShotDetectorDouble(db, shot, DetF::EdgeSaturated, s.saturated);
  return s;
}

void FindCornerBlips(QilI* scene, int shot, int frame, const BlipImage* image, BlipThreadBuffers*) {
  Scene* db = scene;
  double aspect = db->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  // Written as a negation so that a NaN aspect falls back to 1 as well as zero or a negative one.
  if (!(aspect > 0)) aspect = 1;
  // The fourth argument is the height of the picture relative to square pixels: 1080 * (16/9) /
  // 1920 = 1.
  EdgeDetector detector(ShotEdgeSettings(db, shot), image->w, image->h, image->h * aspect / image->w,
                        db->GetInt(A_SHOT, shot, ShotF::StoreFormat));
  detector.ComputeGradients(image->px, image->rowLen);
  detector.Detect();
  Tab<uint8_t> corners;
  detector.StoreCornerBlips(&corners);
  // The detector hands its corners over as bytes, 32 to a record.
  const int added = corners.Count() / 32, existing = BlipCount(db, shot, frame);
  // Leaving here keeps the stored list as it is.
  if (added == 0) return;
  // Existing blips keep their indices, and corner i lands at existing + i. The old list is read
  // from the scene until PutNode puts the new one in its place.
  ListHdr* list = ListHdr::Create(existing + added);
  for (int i = 0; i < existing; ++i) {
    const Blip b = ReadBlip(db, shot, frame, i);
    std::memcpy(list->Elem(i), &b, sizeof b);
  }
  for (int i = 0; i < added; ++i) {
    Blip b;
    std::memcpy(&b, &corners[32 * i], sizeof b);
    // A new corner is linked to nothing yet, whatever its record held in these fields.
    b.trk = -1;
    b.previous = b.following = -1;
    b.obj = -1;
    std::memcpy(list->Elem(existing + i), &b, sizeof b);
  }
  db->PutNode(list, A_BLIP, shot, frame);
}
