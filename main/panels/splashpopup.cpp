// The start window: see the header.
#include "panels/splashpopup.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/str.h"
#include "core/base/version.h"
#include "panels/preffont.h"
#include "panels/recenttest.h"
#include "panels/splashimages.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/glview.h"
#include "platform/menu.h"
#include "platform/text.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "ui/buttimage.h"
#include "ui/oglerrlog.h"
#include "ui/oglfont.h"
#include "ui/panels/redit.h"
#include "ui/prefcolors.h"

namespace {

// A recent file's command is this base plus its tile index: tile 2 sends 51002.
constexpr int kFileNewCommand = 40001, kFileOpenCommand = 40002, kRecentFileCommand = 51000;
constexpr int kGridLinesColour = 3;  // "3DOd Grid Lines"
constexpr unsigned char kNoGlyph = 149;
const char* const kButtonLabels[3] = {"New", "Open", "Import"};
// The attribute list ends at the 0; the values after a size attribute are its bits.
const NSOpenGLPixelFormatAttribute kSplashFormat[] = {NSOpenGLPFADoubleBuffer, NSOpenGLPFAColorSize, 24,
                                                      NSOpenGLPFAAlphaSize, 8, 0};

struct Rgba {
  uint8_t r, g, b, a;
};
constexpr Rgba kText{48, 48, 48, 255}, kMissing{200, 0, 0, 255};
// Hovering changes only the alpha, so the picture still shows through a button: grey goes from 128
// to 192 over custom pictures, blue from 64 to 192 over the built-in ones.
Rgba ButtonColour(bool custom, bool hover) {
  return custom ? Rgba{235, 235, 235, static_cast<uint8_t>(hover ? 192 : 128)}
                : Rgba{75, 130, 235, static_cast<uint8_t>(hover ? 192 : 64)};
}

// Seconds on a steady clock, so a change of the system time cannot stretch or cut a cross-fade.
// Only differences between two readings mean anything.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The state of one start window. Create allocates it and hangs it on the window's user data;
// Destroy frees it with all it owns.
struct SplashA {
  HWND window = nullptr;
  // 1 draws with OpenGL, 0 with the 2-D functions. Create settles it before any picture is
  // prepared, as it decides sizes and channel order.
  int glForm = 1;
  SplashImageSet images;
  // The picture on show and the one that fades in after it. Both index the tables in images, which
  // can shrink, so KeepIndicesInSet follows a load.
  int current = 0, next = 1;
  int fading = 0;
  double fadeStart = 0;
  // Cross-fades left before the show rests. Timer takes one off as each fade starts; at 0 the
  // current picture stays.
  int countdown = kSplashCrossFades;
  int buttonsShown = 1;
  int hover = kSplashHoverNone;
  SplashLayout layout{};
  // Set by ScaleAndLogo when the view has more than one pixel a point; PrepareShown then takes the
  // full pictures instead of the halves.
  int retina = 0;
  double pixelScale = 1;
  SplashBitmap mix;                 // a cross-fade frame being shown
  // Owns nothing: it points at mix or at an entry of the images tables, and PrepareShown sets it
  // anew.
  const SplashBitmap* shown = nullptr;
  ButtBitmap* shownBitmap = nullptr;  // the 2-D form's picture
  SplashBitmap logo;                // OpenGL form: red first
  ButtBitmap* logoBitmap = nullptr;
  ButtBitmap* panelBitmap = nullptr;
  ButtBitmap* buttonBitmap = nullptr;
  ButtBitmap* hoverBitmap = nullptr;
  MyGLView* glView = nullptr;
  OGLFont* font = nullptr;
  RecentFileTesters* testers = nullptr;
  bool sizeMessageShown = false;
};

// Null before Create has stored the record and after Destroy has cleared it.
SplashA* RecordOf(HWND hwnd) { return reinterpret_cast<SplashA*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

// An 8 x 8 picture of one colour, which BlendBitmap stretches over a button, tile or panel. The
// caller owns it and gives it back through FreeBitmap.
ButtBitmap* SolidBitmap(Rgba c) {
  SplashBitmap b = NewSplashBitmap(8, 8, 32);
  for (int i = 0; i < 64; ++i) {
    uint8_t* p = b.Pixels() + 4 * i;
    // Bitmap order is blue first, unlike the fields of Rgba.
    p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a;
  }
  auto* out = new ButtBitmap;
  ButtBitmap::Load(out, b.bytes.data(), b.bytes.size(), c.a);
  return out;
}

// Nulls the caller's pointer, so a second call, or one for a bitmap never made, does nothing.
void FreeBitmap(ButtBitmap** b) {
  if (!*b) return;
  ButtBitmap::Release(*b);
  delete *b;
  *b = nullptr;
}

int FileCount(const SplashA* a) { return a->testers ? static_cast<int>(a->testers->names.size()) : 0; }

// Loads picture i, or whichever takes its place as unusable ones leave the
// set; says once when custom pictures of another size were left out.
int LoadShowable(SplashA* a, int i) {
  // Each failed turn takes a picture out of the set, so the loop ends: either a picture loads or
  // the built-in ones take over.
  for (;;) {
    // Repeated after each drop because the count has changed. With 3 pictures, dropping number 2
    // leaves 2, and 2 % 2 goes on with picture 0.
    i %= a->images.count;
    if (!a->images.full[i].Empty()) return i;
    const SplashLoadResult r = LoadSplashImage(&a->images, i);
    if (r == kSplashLoaded) return i;
    // Only a wrong size is reported, and once per window; pictures dropped for other reasons leave
    // without a message.
    if (r == kSplashDroppedSize && !a->sizeMessageShown) {
      a->sizeMessageShown = true;
      MessageBox(MainWindow, "All Custom Splash images must be the same size! The others are left out.",
                 "Quillmere Splash Screen", MB_ICONEXCLAMATION | MB_OK);
    }
  }
}

// Needed after any load, which may have shortened the set. A set of one picture has itself as the
// next.
void KeepIndicesInSet(SplashA* a) {
  a->current %= a->images.count;
  a->next = a->images.count == 1 ? 0 : a->next % a->images.count;
}

// Chooses or mixes the picture for the coming paint. It reads retina, so ScaleAndLogo has to run
// first when the window's size or scale may have changed.
void PrepareShown(SplashA* a) {
  KeepIndicesInSet(a);
  const SplashImageSet& set = a->images;
  // The 2-D form always works from the full pictures, since its bitmap carries both a normal and a
  // double-size version.
  const bool full = a->glForm ? a->retina != 0 : true;
  const std::vector<SplashBitmap>& table = full ? set.full : set.half;
  if (!a->fading || set.full[a->next].Empty()) {
    // Outside a fade the last mixed frame is let go at once; a full-size one takes 3840 x 2160 x 4
    // bytes, about 33 MB.
    a->mix = SplashBitmap{};
    a->shown = &table[a->current];
  } else {
    const double seconds = Now() - a->fadeStart;
    // The weight runs from 0 to 255 over kSplashFadeMs: after 1 s it is 1 x 255000 / 2000 = 127.5,
    // rounded to 128. The cap is for a timer tick that comes after the fade's end.
    const int weight = std::min(255, static_cast<int>(std::lround(seconds * 255000 / kSplashFadeMs)));
    // The last argument asks for red first, as glDrawPixels reads a 32-bit frame as GL_RGBA; the
    // 2-D bitmaps want blue first.
    a->mix = MixSplashBitmaps(ThePool, table[a->current], table[a->next], weight, a->glForm != 0);
    a->shown = &a->mix;
  }
  // The OpenGL form draws straight from shown and needs no bitmap object.
  if (a->glForm) return;
  FreeBitmap(&a->shownBitmap);
  a->shownBitmap = new ButtBitmap;
  // The normal-size version has to show the same moment as the double-size one, so a mixed frame
  // is halved here; a still picture has its half in the table.
  const SplashBitmap normal = a->fading && !a->mix.Empty() ? HalveSplashBitmap(a->mix) : set.half[a->current];
  ButtBitmap::Load(a->shownBitmap, normal.bytes.data(), normal.bytes.size(), 255);
  ButtBitmap::Load2x(a->shownBitmap, a->shown->bytes.data(), a->shown->bytes.size(), 255);
}

// In the 2-D form this makes the logo once, in both sizes. In the OpenGL form it measures the
// pixels per point and remakes the logo when the display's kind changes.
void ScaleAndLogo(SplashA* a) {
  if (!a->glForm) {
    if (!a->logoBitmap) {
      const SplashBitmap one = SplashLogo(false), two = SplashLogo(true);
      a->logoBitmap = new ButtBitmap;
      ButtBitmap::Load(a->logoBitmap, one.bytes.data(), one.bytes.size(), 255);
      ButtBitmap::Load2x(a->logoBitmap, two.bytes.data(), two.bytes.size(), 255);
    }
    return;
  }
  RECT c;
  GetClientRect(a->window, &c);
  int bw = 0, bh = 0;
  GetGLViewBackingSize(a->window, &bw, &bh);
  // The longer backing side over the longer client side, never below 1: a pane of 1000 x 600
  // points backed by 2000 x 1200 pixels gives 2.
  a->pixelScale = std::max(1.0, static_cast<double>(std::max(bw, bh)) / std::max<LONG>(1, std::max(c.right, c.bottom)));
  const int retina = a->pixelScale > 1;
  // Every paint comes through here, so the logo is rebuilt only when it is missing or retina has
  // flipped.
  if (!a->logo.Empty() && retina == a->retina) return;
  a->retina = retina;
  a->logo = SplashLogo(retina != 0);
  // Swaps blue and red in each pixel after the 54-byte header, because PaintGL draws the logo as
  // GL_RGBA.
  for (size_t i = 54; i + 3 < a->logo.bytes.size(); i += 4) std::swap(a->logo.bytes[i], a->logo.bytes[i + 2]);
}

// Painting, hovering and clicking all use this one stored layout, so what is hit is what was
// drawn.
void LayOut(SplashA* a) {
  RECT c;
  GetClientRect(a->window, &c);
  a->layout = LayOutSplash(c.right, c.bottom, FileCount(a));
}

// Returns a copy taken under the testers' lock, so the caller can measure and draw the name after
// the lock is gone.
std::string TileName(SplashA* a, int i) {
  std::lock_guard<std::recursive_mutex> hold(a->testers->lock);
  return a->testers->names[i];
}

// The picture's centred crop to the pane's shape.
void CropOf(int iw, int ih, int w, int h, int* cols, int* rows, int* skipCols, int* skipRows) {
  // Compares w / h with iw / ih by cross-multiplying in 64 bits, without rounding. The wider pane
  // loses rows, the other columns: a 3840 x 2160 picture in a 1000 x 1000 pane keeps 2160 columns
  // and skips (3840 - 2160) / 2 = 840 on the left. The max(1, ...) keeps an empty pane from
  // dividing by zero.
  if (static_cast<int64_t>(w) * ih > static_cast<int64_t>(iw) * h) {
    *cols = iw, *rows = static_cast<int>(static_cast<int64_t>(iw) * h / std::max(1, w));
    *skipCols = 0, *skipRows = (ih - *rows) / 2;
  } else {
    *rows = ih, *cols = static_cast<int>(static_cast<int64_t>(ih) * w / std::max(1, h));
    *skipRows = 0, *skipCols = (iw - *cols) / 2;
  }
}

// A raster position that OpenGL reports valid: tried a little higher up
// where it is not.
void RasterAt(double x, double y, const double* nudges, int count) {
  // OpenGL ignores glDrawPixels while the raster position is invalid, which happens when rounding
  // puts a point on the pane's edge just outside the clip volume. Each nudge is measured from the
  // original y; they do not add up.
  glRasterPos2d(x, y);
  for (int i = 0; i < count; ++i) {
    GLint valid = 1;
    glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (valid) return;
    glRasterPos2d(x, y - nudges[i]);
  }
}

void FillGL(const RECT& r, Rgba c) {
  glEnable(GL_BLEND);  // a text run before turned it off
  glColor4ub(c.r, c.g, c.b, c.a);
  glRecti(r.left, r.top, r.right, r.bottom);
}

// Centres the text on (cx, cy). The measured box runs from m[0] to m[2] across and m[1] to m[3]
// down: a box from 0 to 40 around cx = 100 starts at 80. The same prefixed string is measured and
// drawn, so the two agree.
void TextGL(const OGLFont* font, const std::string& text, double cx, double cy, Rgba c) {
  const std::string shown = "\x0f" + text;
  double m[4];
  OGLFont::MeasureText(font, shown.c_str(), m);
  OGLFont::BeginText(font);
  glColor4ub(c.r, c.g, c.b, c.a);
  OGLFont::DrawText(font, shown.c_str(), cx - (m[0] + m[2]) / 2, cy - (m[1] + m[3]) / 2);
  OGLFont::EndText();
}

// Measures with the prefix TextGL draws with, so a tile's text is cut to the width it will really
// take.
double MeasureGL(const OGLFont* font, const std::string& text) {
  double m[4];
  OGLFont::MeasureText(font, ("\x0f" + text).c_str(), m);
  return m[2] - m[0];
}

void PaintButtonsGL(SplashA* a) {
  const bool custom = a->images.custom;
  for (int b = 0; b < 3; ++b) {
    const RECT& r = a->layout.buttons[b];
    // -1 - b turns button 0, 1, 2 into the hover codes for New, Open and Import.
    FillGL(r, ButtonColour(custom, a->hover == -1 - b));
    TextGL(a->font, kButtonLabels[b], (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0, kText);
  }
  for (size_t i = 0; i < a->layout.tiles.size(); ++i) {
    const RECT& r = a->layout.tiles[i];
    // A tile is d - 36 points wide in LayOutSplash's terms, so in a pane of 596 points or less
    // there is nothing to draw.
    if (r.right <= r.left || r.bottom <= r.top) continue;
    FillGL(r, ButtonColour(custom, a->hover == static_cast<int>(i)));
    const std::string text = SplashTileText(TileName(a, static_cast<int>(i)), r.right - r.left,
                                            [a](const std::string& t) { return MeasureGL(a->font, t); });
    // Asked at each paint, so a file found missing turns red the next time the window is drawn.
    const bool present = RecentFilePresent(a->testers, static_cast<int>(i)) != 0;
    TextGL(a->font, text, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0, present ? kText : kMissing);
  }
}

void PaintGL(SplashA* a) {
  if (!a->glView || !a->shown || a->shown->Empty()) return;
  // The context has to be current before any OpenGL call below, those inside the text helpers
  // included.
  GLViewMakeCurrent(a->glView);
  RECT c;
  GetClientRect(a->window, &c);
  const int w = c.right, h = c.bottom;
  int bw = 0, bh = 0;
  GetGLViewBackingSize(a->window, &bw, &bh);
  // The viewport is in backing pixels while the projection below is in points, so the drawing code
  // works in points on any display.
  glViewport(0, 0, bw, bh);
  ScaleAndLogo(a);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Puts y downwards as in window coordinates and, through the half-point offset, whole
  // coordinates on the centres of points.
  glOrtho(-0.5, w - 0.5, h - 0.5, -0.5, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_LINE_SMOOTH);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  const SplashBitmap& img = *a->shown;
  int cols, rows, skipCols, skipRows;
  CropOf(img.Width(), img.Height(), w, h, &cols, &rows, &skipCols, &skipRows);
  static const double kPictureNudges[] = {1.0001, 1.001, 1.01};
  // The rows are stored bottom first and glDrawPixels builds upwards, so drawing starts at the
  // lower left corner.
  RasterAt(0, h - 1, kPictureNudges, 3);
  // Matches the 4-byte row padding of the 24-bit pictures. The row length and skips below then
  // pick the crop out of the whole picture without copying it.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, img.Width());
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipCols);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
  // The zoom counts screen pixels per picture pixel, hence pixelScale: 2160 columns over 1000
  // points at scale 2 give 2000 / 2160, about 0.93.
  glPixelZoom(static_cast<float>(w * a->pixelScale / std::max(1, cols)),
              static_cast<float>(h * a->pixelScale / std::max(1, rows)));
  // Only mixed frames have 32 bits, and they are red first; the stored pictures are blue first.
  glDrawPixels(cols, rows, img.Bits() == 32 ? GL_RGBA : GL_BGR, GL_UNSIGNED_BYTE, img.Pixels());
  // These settings stay in the context, and the logo below would otherwise be read with the
  // picture's row length, skips and zoom.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelZoom(1, 1);

  static const double kLogoNudges[] = {0.0001, 0.001, 0.01};
  // The logo too is drawn upwards, so this is its lower edge: 270 pixel rows at scale 2 are 135
  // points, plus 10, which leaves its top 10 points below the pane's.
  RasterAt(10, std::lround(a->logo.Height() / a->pixelScale) + 10, kLogoNudges, 3);
  glDrawPixels(a->logo.Width(), a->logo.Height(), GL_RGBA, GL_UNSIGNED_BYTE, a->logo.Pixels());

  const std::string copyright = "\x0f" + SplashCopyrightLine();
  double m[4];
  OGLFont::MeasureText(a->font, copyright.c_str(), m);
  // A custom picture can have any colour under the line, so a panel 6 points larger than the text
  // on each side goes behind it.
  if (a->images.custom)
    FillGL(RECT{static_cast<LONG>(w - 20 - (m[2] - m[0]) - 6), static_cast<LONG>(h - 20 - (m[3] - m[1]) - 6), w - 14,
                h - 14},
           ButtonColour(true, false));
  OGLFont::BeginText(a->font);
  glColor4ub(kText.r, kText.g, kText.b, kText.a);
  // Places the measured box, not the text's origin, so that its right and lower edges end 20
  // points from the pane's.
  OGLFont::DrawText(a->font, copyright.c_str(), w - 20 - m[2], h - 20 - m[3]);
  OGLFont::EndText();

  if (a->buttonsShown) PaintButtonsGL(a);
  // The index is checked against the table's size before use; a shorter table gives a default
  // colour.
  const GLPrefColor grid = kGridLinesColour < GLPrefColorCount() ? GLPrefColors()[kGridLinesColour] : GLPrefColor{};
  glColor4f(grid.red, grid.green, grid.blue, 1);
  glBegin(GL_LINE_LOOP);
  glVertex2i(0, 0);
  glVertex2i(w - 1, 0);
  glVertex2i(w - 1, h - 1);
  glVertex2i(0, h - 1);
  glEnd();
  GLViewSwapBuffers(a->glView);
  // Static, so the text is put together at the first paint only.
  static const std::string tag = "at Main/splashpopup line " + std::to_string(__LINE__);
  CheckOpenGLError(tag.c_str());
}

// Stretches a part of the bitmap over the target, using the bitmap's own alpha. Without a ready
// bitmap it draws nothing.
void BlendBitmap(HDC dc, ButtBitmap* b, const RECT& to, int sx, int sy, int sw, int sh) {
  HBITMAP bitmap = ButtBitmap::Ready(b);
  if (!bitmap) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, mem, sx, sy, sw, sh, blend);
  // The bitmap belongs to the ButtBitmap, so it is taken out of the memory context before that is
  // deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
}

void TextGdi(HDC dc, const std::string& text, RECT r, Rgba c) {
  SetTextColor(dc, RGB(c.r, c.g, c.b));
  BreakTextLines(dc, text.c_str(), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// DT_CALCRECT writes the text's size into r and draws nothing. The result depends on the font
// selected in dc, so that has to be chosen first.
int MeasureGdi(HDC dc, const std::string& text) {
  RECT r{0, 0, 0, 0};
  BreakTextLines(dc, text.c_str(), &r, DT_CALCRECT | DT_SINGLELINE);
  return r.right - r.left;
}

void PaintGdi(SplashA* a, HDC dc) {
  RECT c;
  GetClientRect(a->window, &c);
  const int w = c.right, h = c.bottom;
  // The crop is counted in the half picture's pixels, as that is the size PrepareShown loaded as
  // the normal one, during a fade too.
  const SplashBitmap& half = a->images.half[a->current];
  int cols, rows, skipCols, skipRows;
  CropOf(half.Width(), half.Height(), w, h, &cols, &rows, &skipCols, &skipRows);
  // Bitmap rows are stored bottom first: the crop's top is counted from the top.
  BlendBitmap(dc, a->shownBitmap, c, skipCols, skipRows, cols, rows);
  BlendBitmap(dc, a->logoBitmap, RECT{10, 10, 10 + kSplashLogoWidth, 10 + kSplashLogoHeight}, 0, 0, kSplashLogoWidth,
              kSplashLogoHeight);
  HGDIOBJ oldFont = SelectObject(dc, PrefFont::Get(ThePrefFonts[kUIFontBold]));
  SetBkMode(dc, TRANSPARENT);
  const std::string copyright = SplashCopyrightLine();
  RECT size{0, 0, 0, 0};
  BreakTextLines(dc, copyright.c_str(), &size, DT_CALCRECT | DT_SINGLELINE);
  const RECT line{w - 20 - size.right, h - 20 - size.bottom, w - 20, h - 20};
  if (a->images.custom && a->panelBitmap)
    BlendBitmap(dc, a->panelBitmap, RECT{line.left - 6, line.top - 6, w - 14, h - 14}, 0, 0, 8, 8);
  SetTextColor(dc, RGB(kText.r, kText.g, kText.b));
  BreakTextLines(dc, copyright.c_str(), &line, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
  if (a->buttonsShown) {
    for (int b = 0; b < 3; ++b) {
      const RECT& r = a->layout.buttons[b];
      BlendBitmap(dc, a->hover == -1 - b ? a->hoverBitmap : a->buttonBitmap, r, 0, 0, 8, 8);
      TextGdi(dc, kButtonLabels[b], r, kText);
    }
    for (size_t i = 0; i < a->layout.tiles.size(); ++i) {
      const RECT& r = a->layout.tiles[i];
      if (r.right <= r.left || r.bottom <= r.top) continue;
      BlendBitmap(dc, a->hover == static_cast<int>(i) ? a->hoverBitmap : a->buttonBitmap, r, 0, 0, 8, 8);
      const std::string text = SplashTileText(TileName(a, static_cast<int>(i)), r.right - r.left,
                                              [dc](const std::string& t) { return MeasureGdi(dc, t); });
      TextGdi(dc, text, r, RecentFilePresent(a->testers, static_cast<int>(i)) ? kText : kMissing);
    }
  }
  HGDIOBJ oldPen = SelectObject(dc, GetPrefPen(kGridLinesColour, 1));
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, w - 1, 0);
  LineTo(dc, w - 1, h - 1);
  LineTo(dc, 0, h - 1);
  LineTo(dc, 0, 0);
  // The old pen and font go back before Paint ends with the device context.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
}

// Builds the record before the window knows it: messages that arrive meanwhile get the default
// handling.
void Create(HWND hwnd) {
  auto* a = new SplashA;
  a->window = hwnd;
  a->testers = StartRecentSceneFileTesters();
  // The 2-D form starts with its slide show at rest; the space bar can still start it.
  if (SplashNeedsGdiForm(a->testers->names)) a->glForm = 0, a->countdown = 0;
  GatherSplashImages(&a->images, AppFolder ? AppFolder : "", UserFolder ? UserFolder : "");
  // One picture is loaded now so that the first paint has something to show; the next one waits
  // until after that paint.
  a->current = LoadShowable(a, 0);
  a->next = a->images.count == 1 ? 0 : 1;
  PrepareShown(a);
  const bool custom = a->images.custom;
  if (custom) a->panelBitmap = SolidBitmap(ButtonColour(true, false));
  a->buttonBitmap = SolidBitmap(ButtonColour(custom, false));
  a->hoverBitmap = SolidBitmap(ButtonColour(custom, true));
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(a));
  if (a->glForm) {
    a->glView = GLViewCreate(kSplashFormat, hwnd);
    if (a->glView) {
      // The colour table and the font are loaded into the current context, so it has to be this
      // view's.
      GLViewMakeCurrent(a->glView);
      UpdateGLColorTable();
      glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
      glEnable(GL_COLOR_MATERIAL);
      a->font = new OGLFont{};
      OGLFont::LoadCurrent(a->font);
    }
  }
  // Only now, with the view there, can the pixel scale be read, so the picture is chosen again
  // after it.
  ScaleAndLogo(a);
  PrepareShown(a);
  LayOut(a);
  SetTimer(hwnd, kSplashSlideTimer, kSplashSlideMs, nullptr);
  ShowWindow(hwnd, SW_SHOW);
}

// Undoes Create. The font is released while the view's context is still current, so that comes
// before the view is destroyed.
void Destroy(HWND hwnd, SplashA* a) {
  KillTimer(hwnd, kSplashSlideTimer);
  KillTimer(hwnd, kSplashFadeTimer);
  if (a->glView) {
    GLViewMakeCurrent(a->glView);
    if (a->font) OGLFont::Release(a->font);
    GLViewMakeCurrent(nullptr);
    GLViewDestroy(a->glView);
  }
  delete a->font;
  for (ButtBitmap** b : {&a->shownBitmap, &a->logoBitmap, &a->panelBitmap, &a->buttonBitmap, &a->hoverBitmap})
    FreeBitmap(b);
  if (a->testers) ReleaseRecentFileTesters(a->testers);
  // Messages that come after WM_DESTROY then find no record and go to DefWindowProc.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
  delete a;
}

void Paint(SplashA* a) {
  PAINTSTRUCT ps;
  // Needed in the OpenGL form as well: BeginPaint marks the window as painted, and without it
  // WM_PAINT would keep coming.
  HDC dc = BeginPaint(a->window, &ps);
  if (a->glForm)
    PaintGL(a);
  else
    PaintGdi(a, dc);
  EndPaint(a->window, &ps);
  // The next picture is decoded only once the current one shows.
  if (a->images.count > 1 && a->images.full[a->next].Empty()) {
    // Timer starts no fade while the next picture is empty, so a slow load only holds the current
    // one longer. The load may drop pictures, hence the index check after it.
    a->next = LoadShowable(a, a->next);
    KeepIndicesInSet(a);
  }
}

void Timer(SplashA* a, WPARAM id) {
  if (id == kSplashSlideTimer) {
    // The picture holds unless the main window is the active one: work in a
    // floating view or a dialog over it is not disturbed by cross-fades.
    const bool covered = GetActiveWindow() != MainWindow;
    // A skipped tick costs no cross-fade: the countdown stays and the next tick, 8 s later, tries
    // again.
    if (a->countdown <= 0 || IsIconic(MainWindow) || covered || a->images.full[a->next].Empty()) return;
    --a->countdown;
    a->fading = 1;
    a->fadeStart = Now();
    PrepareShown(a);
    SetTimer(a->window, kSplashFadeTimer, kSplashFadeStepMs, nullptr);
  } else if (id == kSplashFadeTimer) {
    // The clock ends the fade, not the number of steps, so slow frames make it coarser but not
    // longer. At 50 ms a step there are at most about 40 frames.
    if (Now() - a->fadeStart >= kSplashFadeMs / 1000.0) {
      KillTimer(a->window, kSplashFadeTimer);
      a->fading = 0;
      a->current = a->next;
      // This picture may not be loaded yet; the paint asked for below loads it.
      a->next = (a->next + 1) % a->images.count;
    }
    PrepareShown(a);
  } else {
    return;
  }
  InvalidateRect(a->window, nullptr, FALSE);
}

// Shows the main menu's own Import submenu at the click. The item is searched by its label in the
// first menu, so it need not have a fixed position there.
void PopUpImport(SplashA* a, int x, int y, bool right) {
  HMENU bar = GetMenu(MainWindow);
  if (!bar) return;
  // Gives the main window its usual chance to update the menu before part of it is shown.
  SendMessage(MainWindow, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  HMENU file = GetSubMenu(bar, 0);
  for (int i = 0; file && i < GetMenuItemCount(file); ++i) {
    char text[256] = "";
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    info.dwTypeData = text;
    info.cch = sizeof text;
    GetMenuItemInfo(file, i, TRUE, &info);
    std::string name;
    // Drops the shortcut after the tab and the & marks: "&Import\tCtrl+I" compares as "Import".
    for (const char* p = text; *p && *p != '\t'; ++p)
      if (*p != '&') name += *p;
    if (AsciiCaseCompare(name.c_str(), "Import") != 0) continue;
    HMENU sub = GetSubMenu(file, i);
    if (!sub) return;
    POINT at{x, y};
    ClientToScreen(a->window, &at);
    // This window owns the menu, so the chosen command arrives as its WM_COMMAND, which
    // SplashPopupProc hands on to the main window.
    TrackPopupMenu(sub, TPM_LEFTALIGN | (right ? TPM_RIGHTBUTTON : 0), at.x, at.y, 0, a->window, nullptr);
    return;
  }
}

// Does nothing before the scene interface exists or while the buttons are hidden, though the
// layout still holds their places.
void Click(SplashA* a, int x, int y, bool right) {
  if (!TheSceneInterface || !a->buttonsShown) return;
  const int hit = SplashHitTest(a->layout, x, y);
  if (hit == kSplashHoverNew) SendMessage(MainWindow, WM_COMMAND, kFileNewCommand, 0);
  else if (hit == kSplashHoverOpen) SendMessage(MainWindow, WM_COMMAND, kFileOpenCommand, 0);
  else if (hit == kSplashHoverImport) PopUpImport(a, x, y, right);
  else if (hit >= 0) SendMessage(MainWindow, WM_COMMAND, kRecentFileCommand + hit, 0);
}

LRESULT Key(SplashA* a, WPARAM key, LPARAM lParam) {
  if (key == VK_SPACE) {
    // Stops a running show, or grants a resting one a full new round. A cross-fade already under
    // way still runs to its end.
    a->countdown = a->countdown < 1 ? kSplashCrossFades : 0;
    return 0;
  }
  if (key == VK_RETURN) {
    // Shows or hides the buttons and the tiles together.
    a->buttonsShown = 1 - a->buttonsShown;
    InvalidateRect(a->window, nullptr, FALSE);
    return 0;
  }
  return TheSceneInterface ? SendMessage(MainWindow, WM_KEYDOWN, key, lParam) : 0;
}

}  // namespace

SplashLayout LayOutSplash(int w, int h, int files) {
  SplashLayout l{};
  // The block hangs on the right edge, at most 1020 points wide, and leaves at least 560 points on
  // the left for the logo. With w = 1600: d = 1020, g = 333, left = 580, and the buttons span 588
  // to 905, 921 to 1238 and 1254 to 1571.
  const int d = std::min(w - 500 - 60, 1020), g = (d - 20) / 3, left = w - d;
  for (int b = 0; b < 3; ++b) l.buttons[b] = RECT{left + b * g + 8, 30, left + (b + 1) * g - 8, 70};
  // Adds tiles, 38 high and 50 apart, while their lower edge stays above h - 40: h = 600 has room
  // for 9, the last ending at 544. Files beyond that get no tile.
  for (int i = 0; i < files && 144 + 50 * i < h - 40; ++i) l.tiles.push_back(RECT{left + 8, 106 + 50 * i, w - 28, 144 + 50 * i});
  return l;
}

int SplashHitTest(const SplashLayout& l, int x, int y) {
  // Right and bottom edges are outside, as in painting, so a rectangle without width or height is
  // never hit.
  auto inside = [x, y](const RECT& r) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; };
  for (int b = 0; b < 3; ++b)
    if (inside(l.buttons[b])) return -1 - b;
  for (size_t i = 0; i < l.tiles.size(); ++i)
    if (inside(l.tiles[i])) return static_cast<int>(i);
  return kSplashHoverNone;
}

std::string SplashTileText(const std::string& path, int width, const std::function<double(const std::string&)>& measure) {
  std::string text = path;
  // The size check comes first because size() - 4 would wrap round on a shorter text. Only a
  // lower-case ending is cut.
  if (text.size() > 3 && text.compare(text.size() - 4, 4, ".qmf") == 0) text.resize(text.size() - 4);
  if (measure(text) <= width - 12) return text;
  // Cut whole UTF-8 characters from the front until the rest fits.
  for (size_t k = 0; k < text.size(); ++k) {
    // Bytes of the form 10xxxxxx continue a character, and a cut there would leave broken UTF-8.
    if ((static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) continue;
    const std::string rest = text.substr(k);
    // The last character is kept even when it is too wide, so a very narrow tile still shows
    // something of the name.
    const bool lastChar = std::count_if(rest.begin(), rest.end(),
                                        [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }) <= 1;
    if (lastChar || measure("..." + rest) <= width - 12) return "..." + rest;
  }
  // Reached when no character could be tried, as with an empty text in a tile narrower than 12
  // points.
  return "...";
}

// Counts, name by name, the bytes that come out as kNoGlyph in the bitmap font's encoding. Two in
// one name are enough; one each in two names are not.
bool SplashNeedsGdiForm(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    Str bytes;
    OGLFont::TextBytes(name.c_str(), &bytes);
    const char* t = bytes.Text();
    if (std::count(t, t + std::strlen(t), static_cast<char>(kNoGlyph)) >= 2) return true;
  }
  return false;
}

std::string SplashCopyrightLine() {
  return std::string("Copyright \xC2\xA9 ") + kVersionYear + " the " + kProductName + " developers";
}

// Has to run before a window of class "SplashPopup" is created.
void RegisterSplashPopup() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = SplashPopupProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "SplashPopup";
  RegisterClass(&wc);
}

LRESULT SplashPopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  GrabFocusOnMouse(hwnd, msg);
  // Handled before the lookup below, as there is no record until Create has made one.
  if (msg == WM_CREATE) {
    Create(hwnd);
    return 0;
  }
  SplashA* a = RecordOf(hwnd);
  if (!a) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_DESTROY:
      Destroy(hwnd, a);
      return 0;
    case WM_SIZE:
      if (a->glView) GLViewResize(a->glView);
      // The order matters: the scale decides which picture PrepareShown takes.
      ScaleAndLogo(a);
      PrepareShown(a);
      LayOut(a);
      return 0;
    case WM_PAINT:
      Paint(a);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased. The paint covers the whole pane, and clearing it first
      // would flicker in every fade step.
      return 1;
    case WM_TIMER:
      Timer(a, wParam);
      return 0;
    case WM_MOUSEMOVE: {
      const int hit = SplashHitTest(a->layout, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      // Repaints only when the mouse enters or leaves a button or tile, not at every move.
      if (hit != a->hover) {
        a->hover = hit;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      Click(a, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), msg == WM_RBUTTONDOWN);
      return 0;
    case WM_KEYDOWN:
      return Key(a, wParam, lParam);
    case WM_COMMAND:
      // Choices from the Import menu come here, as this window owns that menu.
      if (TheSceneInterface) SendMessage(MainWindow, WM_COMMAND, wParam, lParam);
      return 0;
    case WM_DROPFILES:
      // Posted, not sent, so the drop returns before the main window opens anything. The drop
      // handle in wParam travels along and is not released here.
      PostMessage(MainWindow, WM_DROPFILES, wParam, lParam);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}
