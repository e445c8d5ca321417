// A tracker in the viewport's OpenGL frame: its planar rectangle, its 3-D
// point as an X or a dot with the line to its linked tracker, its seed
// cross and its name, coloured by flash, selection, object and kind.
#include <GL/gl.h>

#include <cstdlib>

#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/panels/viewport.h"
#include "ui/panels/vpt_pvt.h"
#include "ui/panels/vptgl.h"
#include "ui/panels/vptgl_pvt.h"

namespace {

// A stored colour equal to this value means the tracker has none of its own and takes the colour
// of its kind.
constexpr int kNoOwnColour = 0x818283;
// These masks belong to viewFlags and the next group to taffyFlags; 4 and 8 occur in both with
// different meanings.
constexpr unsigned kShow3DPoints = 4, kShow3DSeeds = 8, kOnlyThisObject = 1024;
constexpr unsigned kAllNames = 1, kSupervisedNames = 2, kSelectedNames = 4, kNamesInViewports = 8, kAsDots = 64,
                   kAltColours = 256;

// A negative flashState means no flash is running. While one runs, state 1 shows the on colour and
// the other states the off colour.
bool InFlashList(QilI* s, int t) {
  if (s->flashState < 0) return false;
  for (int k = 0; k < s->flashTrackers.Count(); ++k)
    if (s->flashTrackers[k] == t) return true;
  return false;
}

// The marker colour without the flash rule: a preference colour number,
// or -1 with the tracker's own colour in *own.
int KindColour(QilI* s, int t, COLORREF* own) {
  // The order of the tests is the priority: a selected tracker of another object gets the
  // selection colour. *own is written only when -1 is returned.
  if (s->GetInt(A_TRACKER, t, TrkF::Selected)) return kVptSelectedTrackers;
  if (s->GetInt(A_TRACKER, t, TrkF::Owner) != s->activeObject.row) return kVptOtherTrackers;
  const int colour = s->GetInt(A_TRACKER, t, (s->taffyFlags & kAltColours) ? TrkF::AltColor : TrkF::Color);
  if (colour != kNoOwnColour) {
    *own = static_cast<COLORREF>(colour);
    return -1;
  }
  if (s->GetInt(A_TRACKER, t, TrkF::ZeroWeighted)) return kVptZwtTrackers;
  if (s->GetInt(A_TRACKER, t, TrkF::IsExported))
    return s->GetInt(A_TRACKER, t, TrkF::BlipSource) < 0 ? kVptTrackers : kVptAutoTrackers;
  return kVptNotExported;
}

// Takes the pair that KindColour gives; own is read only when pref is negative.
void UseColour(int pref, COLORREF own) {
  if (pref >= 0) VglColour(pref);
  else VglWord(own);
}

// A selected tracker is judged by kSelectedNames alone, unless kAllNames is set; the supervised
// bit does not count for it.
bool Named(QilI* s, int t) {
  const unsigned f = s->taffyFlags;
  if (!(f & kNamesInViewports)) return false;
  if (f & kAllNames) return true;
  if (s->GetInt(A_TRACKER, t, TrkF::Selected)) return (f & kSelectedNames) != 0;
  return (f & kSupervisedNames) && s->GetInt(A_TRACKER, t, TrkF::BlipSource) < 0;
}

}  // namespace

// Line width and point size are put back to the backing scale after use, but the current colour is
// left changed.
void DrawTrackerInViewGL(Viewport* v, int t, int frame) {
  QilI* s = v->qi;
  if (!s->GetInt(A_TRACKER, t, TrkF::Show)) return;
  const bool mine = s->GetInt(A_TRACKER, t, TrkF::Owner) == s->activeObject.row;
  if ((s->viewFlags & kOnlyThisObject) && !mine) return;
  const int width = VglTrackerLineWidth(v);
  const bool wide = mine && width != 0;
  if (wide) glLineWidth(width * v->backingScaleF);
  COLORREF own = 0;
  const int kind = KindColour(s, t, &own);
  if (InFlashList(s, t)) VglColour(s->flashState == 1 ? kVptFlashOn : kVptFlashOff);
  else UseColour(kind, own);
  // The marker colour may come from the flash, a preference or the tracker itself, so it is read
  // back from OpenGL to be restored after the link line.
  GLfloat marker[4];
  glGetFloatv(GL_CURRENT_COLOR, marker);

  bool labelled = false;
  POINT label{0, 0};
  if (s->viewFlags & kShow3DPoints) {
    double corners[4][3];
    if (VptPlanarCorners(s, t, frame, corners)) {
      POINT px[4];
      for (int i = 0; i < 4; ++i) px[i] = VglProject(v, corners[i]);
      const POINT edges[8] = {px[0], px[1], px[1], px[2], px[2], px[3], px[3], px[0]};
      VglLines(edges, 8);
      // Corners 1 and 3 are opposite, so this is the middle of the rectangle's diagonal: (10, 20)
      // and (50, 60) give (30, 40). A 3-D point, if there is one, replaces it.
      label = POINT{(px[1].x + px[3].x) / 2, (px[1].y + px[3].y) / 2};
      labelled = true;
    }
    Vector pos{};
    if (s->GetWorldPos3D(t, frame, &pos)) {
      const double p[3] = {pos.x, pos.y, pos.z};
      const POINT c = VglProject(v, p);
      if (s->taffyFlags & kAsDots) {
        glPointSize((width != 0 ? 3.0f : 1.0f) * v->backingScaleF);
        // Smoothed points get their soft edge through alpha, which needs blending; both are
        // switched off again so that later drawing is not affected.
        glEnable(GL_POINT_SMOOTH);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBegin(GL_POINTS);
        glVertex2i(c.x, c.y);
        glEnd();
        glDisable(GL_POINT_SMOOTH);
        glDisable(GL_BLEND);
        glPointSize(v->backingScaleF);
        label = c;
      } else {
        VglCross(c);
        label = POINT{c.x, c.y + 4};
      }
      labelled = true;
      const int target = s->GetInt(A_TRACKER, t, TrkF::Opposite);
      Vector q{};
      // The link may be unset or out of range, so it is checked before the row is read. The target
      // must also be solved and have a position at this frame.
      if (target >= 0 && target < s->GetCount(A_TRACKER) && s->GetInt(A_TRACKER, target, TrkF::SolveState) &&
          s->GetWorldPos3D(target, frame, &q)) {
        const double qp[3] = {q.x, q.y, q.z};
        const POINT to = VglProject(v, qp);
        // Ends that lie within a pixel of each other on both axes get no line.
        if (std::abs(to.x - c.x) > 1 || std::abs(to.y - c.y) > 1) {
          VglColour(kVptLinkedTarget);
          const POINT link[2] = {c, to};
          VglLines(link, 2);
          glColor4fv(marker);
        }
      }
    }
  }
  double lock[3];
  if ((s->viewFlags & kShow3DSeeds) && VptSeedLike(s, t) && s->GetWorldLockPos(t, frame, lock)) {
    VglColour(s->GetInt(A_TRACKER, t, TrkF::Selected) ? kVptSelectedTrackers : kVptSeeds);
    const POINT c = VglProject(v, lock);
    const POINT plus[4] = {{c.x + 4, c.y}, {c.x - 4, c.y}, {c.x, c.y + 4}, {c.x, c.y - 4}};
    VglLines(plus, 4);
  }
  if (wide) glLineWidth(v->backingScaleF);

  // Only the rectangle and the 3-D point set a label place, so a tracker that shows just its seed
  // plus has no name.
  if (!labelled || !Named(s, t)) return;
  Str name;
  s->GetString(&name, A_TRACKER, t, TrkF::Name);
  double e[4];
  VglMeasure(v, name.Text(), e);
  // The seed plus may have changed the colour. The name takes the kind's colour even while its
  // marker flashes.
  UseColour(kind, own);
  // Centres the measured box on the label: extents from 2 to 42 shift the text left by 22. Its
  // e[1] edge lands 2 pixels below the label.
  VglText(v, name.Text(), label.x - (e[0] + e[2]) / 2, label.y + 2 - e[1]);
}
