// The camera view's hover texts: a toolbar button's tip, a note with its
// frames and camera, the item under the mouse (a tracker's information
// text), a roto spline's origin or control point, or a blip trail's length.
#include <cstdio>
#include <memory>
#include <string>

#include "camview/camflex.h"
#include "camview/camlayers.h"
#include "camview/camlayers_pvt.h"
#include "camview/camplanar.h"
#include "camview/camtips.h"
#include "camview/camview.h"
#include "camview/map3d.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/thing.h"
#include "scene/things.h"
#include "ui/oglmovable.h"

namespace {

constexpr int kTipBackground = 73, kSupervisedTipBackground = 86;
constexpr int kRotoPanel = 8;

// Leaves *out alone and returns false when no note is under the point.
bool NoteTip(CamView* view, POINT pt, std::string* out) {
  QilI* s = view->scene;
  const int note = view->PickNote(pt, s->currentFrame);
  if (note < 0) return false;
  char label[32], text[512];
  std::snprintf(label, sizeof label, "Note%d", FieldInt(s, A_NOTE, note, NoteF::Number));
  const int shot = NoteShotRow(s, note);
  if (shot < 0) {
    std::snprintf(text, sizeof text, "%s, %s", label, "all cameras");
  } else {
    // The same offset is added to both ends, turning stored frames into those the user interface
    // shows: 0 to 9 with an offset of 1 reads "frames 1 to 10".
    const int offset = s->GetShotFrameUIOffset(shot);
    const int camera = s->GetShotCamera(shot);
    Str name;
    // A shot without a camera leaves the name empty, and the text then ends after the comma.
    if (camera >= 0) s->GetString(&name, A_OBJ, camera, ObjF::Name);
    std::snprintf(text, sizeof text, "%s, frames %d to %d, %s", label, FieldInt(s, A_NOTE, note, NoteF::FirstFrame) + offset,
                  FieldInt(s, A_NOTE, note, NoteF::LastFrame) + offset, name.Text());
  }
  *out = text;
  return true;
}

// 1: a tip in *out; 0: no tip at all; -1: nothing here.
int ThingTip(CamView* view, POINT pt, std::string* out) {
  QilI* s = view->scene;
  // The picked item belongs to this function; the unique_ptr frees it on every return path.
  std::unique_ptr<Thing> item(view->PickThing(s->currentFrame, pt));
  // A large automatic tracker's inside is not picked (the blips under it
  // are), but the pointer resting there means that tracker.
  if (!item) {
    const int automatic = view->AutomaticTrackerUnder(pt, s->currentFrame);
    if (automatic >= 0) item = std::make_unique<TrackerThing>(s, automatic);
  }
  if (!item) return -1;
  Str name;
  item->GetName(name);
  *out = name.Text();
  if (item->GetKind() != KIND_TRACKER) return 1;
  const int t = item->GetTracker();
  // Set before the early return below, so tipColor changes even when no tip is shown. Other kinds
  // of item keep the background CamViewTipText chose.
  view->tipColor = s->GetInt(A_TRACKER, t, TrkF::BlipSource) < 0 ? kSupervisedTipBackground : -1;
  const TrackerAccess& ta = *s;
  // Hides the tip only for the sole selected tracker, while tracking mode is on and it is not
  // done. Returning 0 rather than -1 also stops the caller from showing a spline or blip tip in
  // its place.
  if (PrefInt(kPrefNoTipWhenTracking) && s->trackingMode && ta.selected.Count() == 1 && ta.selected[0] == t &&
      !s->IsDone(t))
    return 0;
  // A planar tracker's tip names the part under the mouse.
  if (s->GetInt(A_TRACKER, t, TrkF::Kind) == 4) {
    // The hit test needs a projection for the solved and seed marks; with a null map it would skip
    // them. The map is set up for the current frame and the view's object.
    Map3DCamView map(view);
    ObjRef camera{view->objRow};
    map.Setup(nullptr, s->currentFrame, &camera);
    int element = -1, mask = -1;
    const int code = view->HitPlanarTracker(t, pt, s->currentFrame, &map, &element, &mask);
    // A mask is named by its place among the tracker's masks.
    int spline = 0;
    // The hit test identifies a mask by its first vertex, so its ordinal has to be looked up. With
    // masks starting at 0, 4 and 9, a hit on 4 gives spline 1, shown as "Spline 2".
    if (code == kPlanarHitMaskCurve || code == kPlanarHitMaskVertex) {
      PlanarLook look;
      ReadPlanarLook(view, t, s->currentFrame, &look);
      for (size_t i = 0; i < look.masks.size(); ++i)
        if (look.masks[i].first == mask) spline = static_cast<int>(i);
    }
    *out = PlanarPartTip(*out, code, element, spline);
    return 1;
  }
  Str info;
  s->GetInfoText(t, s->currentFrame, &info);
  *out = info.Text();
  return 1;
}

bool SplineTip(CamView* view, POINT pt, std::string* out) {
  QilI* s = view->scene;
  // Splines give tips only in the view of the active object, with the roto panel open and their
  // view flag set.
  if (view->objRow != s->activeObject.row || s->currentPanel != kRotoPanel || !(s->viewFlags & (1u << 23)))
    return false;
  int which = -1;
  double t = 0;
  const int sp = PickRotoSplinePoint(view, pt, view->shotRow, s->currentFrame, &which, &t);
  if (sp < 0) return false;
  Str name;
  FieldString(s, &name, A_SPLINE, sp, SplF::Name);
  char text[512];
  // Values of `which` from 2 up are control points, shown from 1: 2 reads "Point 1". A negative
  // value names the spline alone.
  if (which == 0) std::snprintf(text, sizeof text, "%s Origin", name.Text());
  else if (which == 1) std::snprintf(text, sizeof text, "%s Scale/Rotate", name.Text());
  else if (which >= 2) std::snprintf(text, sizeof text, "%s Point %d", name.Text(), which - 1);
  else std::snprintf(text, sizeof text, "%s", name.Text());
  *out = text;
  const int owner = FieldInt(s, A_SPLINE, sp, SplF::Object);
  // The owner index is checked against the object count before the name is read, so a spline whose
  // owner is out of range is labelled instead of looked up.
  if (owner < 0 || owner >= s->GetCount(A_OBJ)) {
    *out += " (Garbage)";
  } else {
    Str objName;
    s->GetString(&objName, A_OBJ, owner, ObjF::Name);
    *out += std::string(" (") + objName.Text() + ")";
  }
  if (which == 0) *out += ". Click to deselect all control points.";
  return true;
}

bool BlipTip(CamView* view, POINT pt, std::string* out) {
  QilI* s = view->scene;
  // Trails are reported only in peel mode; otherwise the blips are not even searched.
  if (!s->ui.peelMode) return false;
  const int blip = view->PickBlip(pt, view->shotRow, s->currentFrame);
  if (blip < 0) return false;
  char text[64];
  std::snprintf(text, sizeof text, "Trail of %d frames", BlipTrailLength(view, view->shotRow, s->currentFrame, blip, -1));
  *out = text;
  return true;
}

}  // namespace

// Asks the sources in order of precedence: toolbar, note, item, spline, blip trail; the first with
// a text wins. Returns 1 with *out filled, or 0 with *out untouched. tipColor is reset first
// because the last tracker tip may have changed it.
int CamViewTipText(CamView* view, POINT pt, Str* out) {
  view->tipColor = kTipBackground;
  std::string text;
  if (view->bars) {
    // The returned text is owned here and freed after it has been copied to *out.
    std::unique_ptr<Str> tip(OGLMovableBars::GetTipText(view->bars, pt.x, pt.y));
    if (tip) {
      *out = *tip;
      return 1;
    }
  }
  bool found = NoteTip(view, pt, &text);
  if (!found) {
    const int thing = ThingTip(view, pt, &text);
    // 0 means an item was found but its tip is suppressed, which ends the search; -1 means nothing
    // was found and lets the spline and blip tests run.
    if (thing == 0) return 0;
    found = thing > 0;
  }
  if (!found) found = SplineTip(view, pt, &text) || BlipTip(view, pt, &text);
  if (!found) return 0;
  *out = text.c_str();
  return 1;
}
