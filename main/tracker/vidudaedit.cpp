/*
 * Holds the scene side of working with tiles: how far a key's run reaches, the steps of opening
 * and closing it, toggling a key, dragging, and the texts and offset mark a tile shows. Of the
 * functions here, ToggleTileKey is the one that opens an edit on the scene, between Begin and
 * Accept. The tooltip gathers its error line from TileShotSize and TilePixelError, so both work in
 * pixels of the shot's image width.
 */
#include "tracker/vidudaedit.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/base/localefree.h"
#include "core/base/str.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/access/linepick.h"
#include "tracker/access/trackeraxs.h"

// From key 10 with 11 to 13 tracked, the result is 14 if 14 is a key, 13 if it is untracked and 12
// if the stop is 12. A locked tracker's run also passes over disabled frames.
int TileRunEnd(QilI* scene, int t, int from, int stop) {
  const bool locked = scene->IsDone(t);
  int f = from;
  while (f + 1 <= stop) {
    const int flags = TileFlags(scene, t, f + 1);
    if (IsTileKey(flags)) return f + 1;
    if (!(flags & kTileTracked) || (!locked && !(flags & kTileEnabled))) break;
    ++f;
  }
  return f;
}

namespace {

int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

std::vector<int> Quarters(int n, bool open) {
  // For n = 10 this gives 2, 5, 8, 127. The closing 127 is the value BuildTileFrameList takes as
  // the whole run, whatever its length.
  if (open) return {RoundEven(0.25 * n), RoundEven(0.5 * n), RoundEven(0.75 * n), 127};
  return {RoundEven(0.75 * n), RoundEven(0.5 * n), RoundEven(0.25 * n), 0};
}

}  // namespace

// The limit of 120 keeps the steps in between at 90 or less, clear of the special value 127.
std::vector<int> ExpansionSteps(int run, bool open) { return Quarters(std::min(run, 120), open); }

// A run counted as 1 closes through 1, 0, 0, 0.
std::vector<int> CloseOnFrameSteps(int run) { return Quarters(run < 4 ? 1 : run, false); }

bool ToggleTileKey(QilI* scene, int t, int f) {
  const int key = scene->FindKey(t, f);
  double u = 0, v = 0;
  if (key >= 0) {
    scene->Begin(QM_BEGIN_TAG);
    scene->DeleteKey(t, key);
    // Tracking the frame again before Accept makes the new position part of the same named edit.
    scene->TrackFrame(t, f);
    scene->Accept("Remove Key");
    return true;
  }
  // Tested before Begin, so a frame without a position returns with no edit left open.
  if (!(scene->GetPos2D(t, f, &u, &v) & kTrkValid)) return false;
  scene->Begin(QM_BEGIN_TAG);
  scene->SetKey(t, f, u, v, false);
  scene->TrackFrame(t, f);
  scene->UpdateMixing(t, f);
  scene->Accept("Set Key");
  return true;
}

void TileDragPosition(TileDrag* drag, bool slow, int x, int y, double out[2]) {
  // The distance is measured from the press, not from the last mouse move: 20 pixels at 0.01 units
  // per pixel give 0.2.
  const double d[2] = {(x - drag->downX) * drag->units[0], (y - drag->downY) * drag->units[1]};
  SlowDragStep(drag, slow, d, drag->start, out);
}

namespace {

void AppendF(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats through a 256-byte line, which suits the short numeric pieces; the tracker's name is
// added to the text directly instead.
void AppendF(std::string* text, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  CVFormat(line, sizeof line, format, args);
  va_end(args);
  *text += line;
}

}  // namespace

void TileShotSize(QilI* scene, int shot, int* width, int* height) {
  *width = *height = 0;
  if (ShotImages* images = scene->GetShotImages(shot)) images->GetSize(width, height);
}

bool TilePixelError(QilI* scene, int t, int f, int width, double aspect, double* out) {
  double u, v, su, sv;
  if (!(scene->GetPos2D(t, f, &u, &v) & kTrkValid)) return false;
  if (!scene->ProjectSolved(t, f, &su, &sv)) return false;
  // Positions run from -1 to 1 across the width, hence the half width below. With a width of 2000
  // and an aspect of 2, a difference of 0.01 is 10 pixels across but 5 down. An aspect of 0 or
  // less counts as 1.
  const double du = u - su, dv = v - sv;
  *out = std::hypot(0.5 * width * du, 0.5 * width * dv / (aspect > 0 ? aspect : 1));
  return true;
}

std::string TileNameText(QilI* scene, int t) {
  Str name;
  scene->GetString(&name, A_TRACKER, t, TrkF::Name);
  return scene->IsDone(t) ? "(" + std::string(name.Text()) + ")" : std::string(name.Text());
}

std::string BuildTileTipText(QilI* scene, int t, int f, int start, int stop) {
  Str name;
  scene->GetString(&name, A_TRACKER, t, TrkF::Name);
  std::string text = name.Text();
  const bool supervised = scene->GetInt(A_TRACKER, t, TrkF::BlipSource) < 0;
  const bool zwt = scene->GetInt(A_TRACKER, t, TrkF::ZeroWeighted) != 0;
  if (scene->IsDone(t)) text += " locked";
  if (scene->IsOffsetActive(t, f)) text += " offset";
  if (scene->IsBackward(t)) text += " backwards";
  text += supervised ? " supervised" : " auto";
  if (zwt) text += " ZWT";

  const int object = scene->GetInt(A_TRACKER, t, TrkF::Owner);
  const int shot = scene->GetInt(A_OBJ, object, ObjF::Shot);
  const int uiOffset = shot >= 0 ? scene->GetShotFrameUIOffset(shot) : 0;
  // The ends start crossed, so the first tracked frame found sets both.
  int first = stop + 1, last = start - 1, frames = 0, keys = 0;
  double meritMax = 0, meritHere = 0;
  for (int i = start; i <= stop; ++i) {
    double merit = 0;
    const int flags = scene->GetPos2D(t, i, nullptr, nullptr, &merit);
    if (!(flags & kTileTracked)) continue;
    first = std::min(first, i);
    last = i;
    ++frames;
    if (flags & kTileKey) ++keys;
    meritMax = std::max(meritMax, merit);
    // Stays 0 when f itself is not tracked.
    if (i == f) meritHere = merit;
  }
  AppendF(&text, "\rValid %s-%s (%d frames, %d keys)", std::to_string(first + uiOffset).c_str(),
          std::to_string(last + uiOffset).c_str(), frames, keys);
  if (supervised)
    AppendF(&text, "\rKey every %d, smooth over %d", scene->GetInt(A_TRACKER, t, TrkF::AutoKey),
            scene->GetInt(A_TRACKER, t, TrkF::Smooth));
  if (meritMax != 0) AppendF(&text, "\rFOM: %lg this frame, %lg max", meritHere, meritMax);
  if (scene->GetInt(A_TRACKER, t, TrkF::SolveState) != 0 && shot >= 0) {
    int width = 0, height = 0;
    TileShotSize(scene, shot, &width, &height);
    const double aspect = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
    double here = 0, worst = 0, e;
    if (!TilePixelError(scene, t, f, width, aspect, &here)) here = 0;
    // The maximum needs a walk over the whole range; frames without a position or a solved
    // projection are left out. The RMS is the stored figure, scaled by half the width as in
    // TilePixelError.
    for (int i = start; i <= stop; ++i)
      if (TilePixelError(scene, t, i, width, aspect, &e)) worst = std::max(worst, e);
    AppendF(&text, "\rError: %.2lf this frame, %.2lf RMS, %.2lf max", here,
            scene->GetDouble(A_TRACKER, t, TrkF::Error) * 0.5 * width, worst);
  }
  return text;
}

bool TileOffsetMark(QilI* scene, int t, int f, int tileW, int tileH, int* X, int* Y) {
  if (!scene->IsOffsetActive(t, f)) return false;
  double ou, ov, su, sv;
  scene->GetOffset(t, f, &ou, &ov);
  scene->GetSizeWH(t, f, &su, &sv);
  // The sizes divide below. An offset as large as the half-size lands on the tile's edge: tileW =
  // 100, su = 0.1 and ou = 0.05 give X = 75.
  if (su <= 0 || sv <= 0) return false;
  *X = static_cast<int>(std::nearbyint(ou * (tileW / 2) / su + tileW / 2));
  *Y = static_cast<int>(std::nearbyint(ov * (tileH / 2) / sv + tileH / 2));
  return true;
}

// Tests the segments DrawOffsetArms draws, without the bars of a keyed mark. How near counts is
// decided by PointNearSegment.
bool NearOffsetArm(int X, int Y, int x, int y) {
  const POINT p{x, y};
  const POINT arms[4][2] = {{{X + 4, Y}, {X + 8, Y}}, {{X - 4, Y}, {X - 8, Y}},
                            {{X, Y + 4}, {X, Y + 8}}, {{X, Y - 4}, {X, Y - 8}}};
  for (const auto& a : arms)
    if (PointNearSegment(a[0], a[1], p)) return true;
  return false;
}
