// The tile view's paint: tile images, marks, labels and the scroll bar over
// the rims and curves of vidudadraw.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "image/region16.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/finestage.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/trackertone.h"
#include "tracker/trackframe.h"
#include "tracker/trackimages.h"
#include "tracker/vidudadraw.h"
#include "tracker/vidudaicons.h"
#include "tracker/vidudaplanar.h"
#include "tracker/vidudaworker.h"
#include "tracker/panels/vidudawnd.h"

namespace {

// A power of two from 64 to 2^23 that holds n.
int TextureSide(int n) {
  // The limit stops the doubling before int overflows, so a larger n still gets 2^23.
  int side = 64;
  while (side < n && side < (1 << 23)) side *= 2;
  return side;
}

}  // namespace

// The texture grows and never shrinks, because the old sides enter the maximum: one of 128 by 64
// asked for 60 by 100 becomes 128 by 128. Growing discards the old pixels, so callers upload
// afterwards. A current GL context is needed.
void VidudA::EnsureTexture(int w, int h) {
  if (texture && textureW >= w && textureH >= h) return;
  const int tw = TextureSide(std::max(w, textureW)), th = TextureSide(std::max(h, textureH));
  if (!texture) glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tw, th, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter expects mipmaps, and without them the texture would be
  // incomplete. Nearest sampling also keeps stale texels beyond the uploaded part from bleeding
  // into the tile's edge.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  textureW = tw;
  textureH = th;
}

// Zeroing the name and sizes makes the next EnsureTexture start afresh. The context that owns the
// texture must be current.
void VidudA::ReleaseTileTexture() {
  if (texture) glDeleteTextures(1, &texture);
  texture = 0;
  textureW = textureH = 0;
}

namespace {

int Round(double v) { return static_cast<int>(std::nearbyint(v)); }


// Red sits in the low byte: 0xFF8000 gives red 0, green 128 and blue 255.
void SetColourRGB(int rgb) {
  glColor3ub(static_cast<GLubyte>(rgb & 0xFF), static_cast<GLubyte>((rgb >> 8) & 0xFF),
             static_cast<GLubyte>((rgb >> 16) & 0xFF));
}

// The tracker's own colour, or -1 without one.
int OwnColour(QilI* s, int t) {
  const int c = s->GetInt(A_TRACKER, t, s->useAlternateColors ? TrkF::AltColor : TrkF::Color);
  return c == kNoOwnColor ? -1 : c;
}

// One paint's curve over a tracker's tiles: values scaled by the largest
// over all of them.
void DrawCurves(const std::vector<TileSpot>& tiles, const TileGeometry& g, int colour, float scale,
                const std::function<bool(int frame, double* value)>& value) {
  // A first pass finds the scale and a second draws. The list holds just the tiles on screen, so
  // scrolling can change a curve's height. Frames for which value returns false don't count
  // towards the maximum.
  double largest = 0;
  for (const TileSpot& tile : tiles)
    for (int f = tile.f; f <= tile.end; ++f) {
      double v;
      if (value(f, &v)) largest = std::max(largest, v);
    }
  if (largest <= 0) return;  // all zero: nothing to scale by
  SetTileColour(colour);
  for (const TileSpot& tile : tiles) DrawTileCurve(tile.x, tile.y, g.tileW, g.tileH, tile.f, tile.end, largest, value, scale);
}

}  // namespace

// pixels must hold w * h values without row padding. GL copies them during the call, so the
// caller's buffer may go afterwards. The tiles share this one texture, so each must be drawn
// before the next upload.
void VidudA::UploadTilePixels(const uint32_t* pixels, int w, int h) {
  EnsureTexture(w, h);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The frame a strobing tile shows this paint; the phase moves on.
int VidudA::StrobeFrame(int t, int k) {
  // The phase is kept under the listed frame k, not the frame shown, so a tile finds its own phase
  // again at the next paint. Any repaint moves it on, whatever caused it.
  const int p = GetTileByte(scene, kTileStrobeId, t, k);
  if (p == 0) return k;
  ++strobing;
  int a, b, phase, shown;
  StrobeRange([this, t](int f) { return TileFlags(scene, t, f); }, k, show.start, show.stop, &a, &b);
  StrobeStep(p, k, a, b, &phase, &shown);
  SetTileByte(scene, kTileStrobeId, t, k, phase);
  return shown;
}

// Returns false when there is no hook, no picture or too few values, and then leaves w and h
// alone, so the caller's placeholder size still holds.
bool VidudA::DrawPlanarPixels(int t, int f, int* w, int* h) {
  const PlanarTileHooks& hooks = ThePlanarTileHooks();
  PlanarTilePicture picture;
  if (!hooks.image || !hooks.image(scene, t, f, g.tileW, g.tileH, &picture)) return false;
  // Widened to size_t before multiplying, so large sides don't overflow int. A 64 by 32 picture
  // with three planes needs 6144 values.
  const size_t n = static_cast<size_t>(picture.w) * picture.h;
  if (picture.w <= 0 || picture.h <= 0 || picture.values.size() < n * (picture.planes >= 3 ? 3 : 1)) return false;
  std::vector<float> mask;
  // The mask is optional: one that is missing or too short is ignored and the picture is drawn
  // without it.
  const bool masked = hooks.mask && hooks.mask(scene, t, f, picture.w, picture.h, &mask) && mask.size() >= n;
  std::vector<uint32_t> bgra(n);
  PlanarTilePixels(picture, masked ? mask.data() : nullptr, scene->GetDouble(A_TRACKER, t, TrkF::Brightness),
                   scene->GetDouble(A_TRACKER, t, TrkF::Gain), PrefColor(kPlanarCheckerA), PrefColor(kPlanarCheckerB),
                   bgra.data());
  UploadTilePixels(bgra.data(), picture.w, picture.h);
  *w = picture.w;
  *h = picture.h;
  return true;
}

void VidudA::DrawTileImage(int t, int x, int y, int listed) {
  // From here on f is the frame shown; listed serves just to find the strobe phase.
  const int f = StrobeFrame(t, listed);
  const bool locked = scene->IsDone(t);
  const int kind = scene->GetInt(A_TRACKER, t, TrkF::Kind);
  double u = 0, v = 0, su, sv;
  const int flags = TileFlagsOf(scene->GetPos2D(t, f, &u, &v, nullptr, !locked));
  if (!(flags & kTrkValid)) u = v = 0;
  scene->GetSizeWH(t, f, &su, &sv);
  const int hires = std::max(1, scene->GetInt(A_SHOT, show.shot, ShotF::HiRezFactor));
  // Starts as the whole tile, which kind 4 keeps because it skips TileImageRegion. For other kinds
  // a failed region leaves the tile without an image.
  TileImageQuad q{0, 0, 0, 0, 0, 0, g.tileW - 1, g.tileH - 1};
  int iw = 0, ih = 0;
  const TrackImages source = images ? *images : ShotTrackImages(scene->GetShotImages(show.shot));
  if (source.source.size) source.Size(&iw, &ih);
  if (kind != 4 && !TileImageRegion(u, v, su, sv, iw, ih, hires, g.tileW, g.tileH, &q)) return;
  int placeholder = -1;
  // Stays null when the view has its own images, so those are read directly and never show the
  // waiting picture.
  ShotImages* shotImages = images ? nullptr : scene->GetShotImages(show.shot);
  // The order sets the priority: disabled hides an invalid position, and both come before a
  // missing image, so the worker isn't asked for frames that would not be shown.
  if (!(flags & kTrkEnabled)) placeholder = kTileDisabled;
  else if (!(flags & kTrkValid)) placeholder = kTileQuestion;
  else if (shotImages && !shotImages->IsFrameCached(f)) {
    placeholder = kTileWaiting;
    if (worker) worker->Request(f);
  }
  int w = kTilePlaceholderSide, h = kTilePlaceholderSide;
  if (placeholder < 0 && kind == 4 && DrawPlanarPixels(t, f, &w, &h)) {
    // the rectified picture is uploaded
  } else if (placeholder >= 0 || kind == 4) {
    // Kind 4 also lands here when its picture could not be made, and then shows the question mark.
    UploadTilePixels(TilePlaceholderPixels(placeholder >= 0 ? placeholder : kTileQuestion), w, h);
  } else {
    const HiResSetting hr = SanitiseHiRes(hires, scene->GetInt(A_SHOT, show.shot, ShotF::TrackerFilterType));
    // The quad's corners are inclusive but a RECT ends one past them: x0 10 and x1 73 give a right
    // edge of 74 and a width of 64.
    const RECT rect{q.x0, q.y0, q.x1 + 1, q.y1 + 1};
    ImageRegion16* region = GetTrackerImage(source, f, rect, hr.factor, hr.filter, iw, ih, nullptr);
    if (!region) {
      UploadTilePixels(TilePlaceholderPixels(kTileQuestion), w, h);
    } else {
      const TrackerViewTone tone = TrackerViewToneFor(scene->GetDouble(A_TRACKER, t, TrkF::Brightness),
                                                      scene->GetDouble(A_TRACKER, t, TrkF::Gain));
      w = q.x1 - q.x0 + 1;
      h = q.y1 - q.y0 + 1;
      std::vector<uint32_t> bgra(static_cast<size_t>(w) * h);
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
          const uint16_t* p = region->At(q.x0 + c, q.y0 + r);
          // BGRA bytes read as a little-endian word put blue lowest and alpha highest, so
          // components 0x12, 0x34 and 0x56 become 0xFF123456.
          bgra[static_cast<size_t>(r) * w + c] = 0xFF000000u | TrackerViewComponent(tone, p[0]) << 16 |
                                                 TrackerViewComponent(tone, p[1]) << 8 | TrackerViewComponent(tone, p[2]);
        }
      // p points into the region, so it is released only after the last pixel has been converted.
      ReleaseImageRegion16(region);
      UploadTilePixels(bgra.data(), w, h);
    }
  }
  // The texture is usually larger than the picture, so the quad samples just the filled part: 100
  // pixels in a side of 128 end at 0.78125.
  DrawTexturedQuad(texture, x + q.left, y + q.top, x + q.right, y + q.bottom, static_cast<double>(w) / textureW,
                   static_cast<double>(h) / textureH);
}

void VidudA::DrawMarks(int t, const TileSpot& tile) {
  const int f = tile.f, x = tile.x, y = tile.y;
  SetTileColour(kTileColourOverlay);
  DrawTileCrosshair(x, y, g.tileW, g.tileH);
  const bool locked = scene->IsDone(t);
  int X, Y;
  // The same visibility test as in StartTileDrag, so arms that are painted are the ones that can
  // be grabbed. Done trackers get none, as they can't be dragged.
  if (!locked && scene->HasOffsetTrack(t) && TileOffsetMark(scene, t, f, g.tileW, g.tileH, &X, &Y) && X >= 0 &&
      X < g.tileW && Y >= 0 && Y < g.tileH)
    DrawOffsetArms(x + X, y + Y, scene->FindOffsetKey(t, f) >= 0);
  const int kind = scene->GetInt(A_TRACKER, t, TrkF::Kind);
  if (kind == 0 || kind == 4) return;
  double P[2];
  if (!(scene->GetPos2D(t, f, &P[0], &P[1], nullptr, !locked) & kTrkValid)) return;
  double R[2] = {P[0], P[1]}, merit = 0, su, sv;
  // No mark is drawn when the refinement finds nothing. It starts from the tracked position, so
  // the arms show how far the two differ.
  if (RefineFrame(scene, t, f, R, &merit, 3.0, images) == 0) return;
  scene->GetSizeWH(t, f, &su, &sv);
  // The inverse of the drag's units: with a size of 0.1 and a tile 100 wide, a difference of 0.02
  // lands at 0.02 * 50 / 0.1 + 50 = 60, ten pixels right of the centre.
  X = Round((R[0] - P[0]) * (g.tileW / 2) / su + g.tileW / 2);
  Y = Round((R[1] - P[1]) * (g.tileH / 2) / sv + g.tileH / 2);
  if (X >= 0 && X < g.tileW && Y >= 0 && Y < g.tileH) DrawRefineArms(x + X, y + Y);
}

void VidudA::DrawLabels(int t, const std::vector<TileSpot>& tiles) {
  if (!font || !font->texture) return;
  const std::string name = TileNameText(scene, t);
  const double A = font->ascent, B = font->lineHeight;
  double r[4];
  OGLFont::MeasureText(font, name.c_str(), r);
  const int nw = Round(r[2] - r[0]), nh = Round(r[3] - r[1]);
  OGLFont::MeasureText(font, "S", r);
  const int sw = Round(r[2] - r[0]);
  std::vector<std::string> numbers;
  std::vector<int> nwidths, nheights;
  for (const TileSpot& tile : tiles) {
    numbers.push_back(std::to_string(tile.f + show.uiOffset));
    OGLFont::MeasureText(font, numbers.back().c_str(), r);
    nwidths.push_back(Round(r[2] - r[0]));
    nheights.push_back(Round(r[3] - r[1]));
  }
  // Boxes first, blended, then the colour underline, then the texts.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0, 0, 0, 0.3f);
  glBegin(GL_QUADS);
  const auto box = [](double l, double tp, double rt, double b) {
    glVertex2d(l, tp);
    glVertex2d(rt, tp);
    glVertex2d(rt, b);
    glVertex2d(l, b);
  };
  for (size_t i = 0; i < tiles.size(); ++i) {
    const TileSpot& tile = tiles[i];
    // These boxes must match HitTestTileLabels, or clicks would miss the labels they aim at.
    const int bottom = tile.y + nheights[i] - Round(B - A) + 4;
    box(tile.x + 1, tile.y, tile.x + 1 + nwidths[i] + 4, bottom);
    box(tile.x + g.tileW - sw - 7, tile.y, tile.x + g.tileW - 3, bottom);
    const int left = tile.x + g.tileW / 2 - nw / 2 - 3;
    box(left, tile.y + g.tileH - nh - 5, left + nw + 4, tile.y + g.tileH - 1);
  }
  glEnd();
  glDisable(GL_BLEND);
  const int own = OwnColour(scene, t);
  if (own >= 0) {
    std::vector<std::pair<double, double>> ends;
    SetColourRGB(own);
    glLineWidth(4 * pixelScale);
    glBegin(GL_LINES);
    for (const TileSpot& tile : tiles) {
      const double yy = tile.y + g.tileH - nh + B - 3;
      const double l = tile.x + g.tileW / 2 - nw / 2, rt = tile.x + g.tileW / 2 + nw / 2;
      glVertex2d(l, yy);
      glVertex2d(rt, yy);
      // Points can't be issued inside the GL_LINES block, so the ends are kept and drawn after it,
      // to cap the underline.
      ends.push_back({l, yy});
      ends.push_back({rt, yy});
    }
    glEnd();
    // Line width and point size are GL state that outlives this call, so both go back to the plain
    // scale for later drawing.
    glLineWidth(pixelScale);
    glPointSize(2 * pixelScale);
    glBegin(GL_POINTS);
    for (const auto& e : ends) glVertex2d(e.first, e.second);
    glEnd();
    glPointSize(pixelScale);
  }
  // The font object outlives this call, so its setting is saved here and put back after the texts.
  const int modulate = font->modulate;
  font->modulate = 1;  // the texts take colour 227
  OGLFont::BeginText(font);
  SetTileColour(kTileColourText);
  for (size_t i = 0; i < tiles.size(); ++i) {
    const TileSpot& tile = tiles[i];
    OGLFont::DrawText(font, numbers[i].c_str(), tile.x + 4, tile.y + A + 2);
    OGLFont::DrawText(font, "S", tile.x + g.tileW - sw - 4, tile.y + A + 2);
    OGLFont::DrawText(font, name.c_str(), tile.x + g.tileW / 2 - nw / 2, tile.y + g.tileH - nh + A - 3);
  }
  EndTileText();
  font->modulate = modulate;
}

// The two pops need matching pushes: in DrawLabels it closes what OGLFont::BeginText opened, and
// calling it alone would underflow the stacks.
void VidudA::EndTileText() {
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopClientAttrib();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void VidudA::DrawTracker(int t, const std::vector<TileSpot>& tiles) {
  // Drawn layer by layer over the tiles, not tile by tile, so that curves, marks and labels end up
  // above the images.
  for (const TileSpot& tile : tiles) DrawTileImage(t, tile.x, tile.y, tile.f);
  for (const TileSpot& tile : tiles) {
    // The rim follows the listed frame, even while a strobing tile shows another. A negative
    // colour means no rim.
    const int rim = TileRimColour(TileFlags(scene, t, tile.f), tile.f == scene->currentFrame);
    if (rim >= 0) DrawTileRim(tile.x, tile.y, g.tileW, g.tileH, rim, pixelScale);
  }
  const bool locked = scene->IsDone(t);
  if (showFom)
    DrawCurves(tiles, g, kTileColourFom, pixelScale, [&](int i, double* v) {
      double merit = 0;
      const int fl = scene->GetPos2D(t, i, nullptr, nullptr, &merit);
      *v = merit;
      // A done tracker counts with a valid position alone; others must also be enabled on that
      // frame. The error curve applies the same rule.
      return (fl & kTrkValid) && (locked || (fl & kTrkEnabled));
    });
  if (showErr && show.shot >= 0) {
    int iw = 0, ih = 0;
    TileShotSize(scene, show.shot, &iw, &ih);
    // The view's own images replace the shot's size, so the error is measured against the width of
    // what the tiles show.
    if (images) images->Size(&iw, &ih);
    const double aspect = scene->GetDouble(A_SHOT, show.shot, ShotF::ImageAspect);
    DrawCurves(tiles, g, kTileColourErr, pixelScale, [&](int i, double* v) {
      const int fl = TileFlags(scene, t, i);
      if (!(fl & kTrkValid) || (!locked && !(fl & kTrkEnabled))) return false;
      return TilePixelError(scene, t, i, iw, aspect, v);
    });
  }
  for (const TileSpot& tile : tiles) DrawMarks(t, tile);
  DrawLabels(t, tiles);
}

void VidudA::Draw() {
  BuildTrackerList();
  strobing = 0;
  const int content = TileContentHeight(scene, show, g);
  // Corrects the stored offsets before the layout, since the content may have shrunk since the
  // last scroll.
  KeepOffsetsInRange(show.mode, g, content, &xOffset, &yOffset);
  const int trackers = static_cast<int>(show.trackers.size());
  const int columns = std::max(1, g.columns);
  if (show.mode == kTileRows && trackers > 0)
    FillTileRect(xOffset - 16, 0, xOffset + g.tileW + 16, g.H, kTileColourBand);
  std::vector<int> frames;
  // The frame grid shows the first tracker alone, and the min gives 0 rows when the list is empty.
  const int rows = show.mode == kTileRows ? trackers : (show.mode == kTileFrameGrid ? std::min(trackers, 1) : trackers);
  for (int ti = 0; ti < rows; ++ti) {
    const int t = show.trackers[static_cast<size_t>(ti)];
    if (show.mode == kTileRows) {
      const int y = ti * g.pitchY - yOffset;
      // Rows outside the view are skipped before their frame list is built, which saves that work
      // in a long list.
      if (y < -g.pitchY || y >= g.H) continue;
    }
    BuildTrackerFrames(scene, show, t, &frames);
    // In row mode the current frame's tile stands at xOffset, over the band drawn above. With
    // xOffset 200, pitchX 120 and the anchor at slot 3, slot 5 lies at 440 and slot 0 at -160.
    const int anchor = show.mode == kTileRows ? CurrentFrameSlot(frames, scene->currentFrame) : 0;
    std::vector<TileSpot> tiles;
    for (int k = 0; k < static_cast<int>(frames.size()); ++k) {
      TileSpot tile{0, 0, frames[static_cast<size_t>(k)]};
      if (show.mode == kTileRows) {
        tile.x = xOffset + (k - anchor) * g.pitchX;
        tile.y = ti * g.pitchY - yOffset;
      } else {
        // The frame grid fills its slots with frames, the remaining mode with trackers. With 3
        // columns, slot 7 falls in column 1 of row 2, counted from 0.
        const int slot = show.mode == kTileFrameGrid ? k : ti;
        tile.x = (slot % columns) * g.pitchX;
        tile.y = (slot / columns) * g.pitchY - yOffset;
      }
      if (tile.x < -g.pitchX || tile.x >= g.ScrollStart() || tile.y < -g.pitchY || tile.y >= g.H) continue;
      // A tile's run reaches to the next listed frame, even if that tile is off screen, so
      // neighbouring curves share their end value. The last tile has no successor and asks
      // TileRunEnd.
      tile.end = k + 1 < static_cast<int>(frames.size()) ? frames[static_cast<size_t>(k) + 1]
                                                         : TileRunEnd(scene, t, tile.f, show.stop);
      // Filled during the layout, before DrawTracker paints any image, so the band stays behind
      // the tiles.
      if (show.mode == kTileFrameGrid && tile.f == scene->currentFrame)
        FillTileRect(tile.x - 16, tile.y - 16, tile.x + g.tileW + 16, tile.y + g.tileH + 16, kTileColourBand);
      tiles.push_back(tile);
    }
    DrawTracker(t, tiles);
  }
  // Without loaded preferences the caps are round.
  const bool roundCaps = !TheWFPrefs || TheWFPrefs->GetInt(kPrefRoundScroll) != 0;
  // The rectangle returned is the one ScrollBarMouse tests, so hover follows the knob as last
  // painted.
  knob = DrawTileScrollBar(g.W, g.H, content, yOffset, knobHover, roundCaps, pixelScale, maxPointSize, &capIcons);
}
