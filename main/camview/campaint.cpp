// The software painter of the camera view: the shot image of the current
// frame, then the layers over it, into the window or its offscreen bitmap.
#include <cstdlib>
#include <cstring>

#include "camview/camdisplays.h"
#include "camview/camgamma.h"
#include "camview/camlayers.h"
#include "camview/camroto.h"
#include "camview/camoverlay.h"
#include "camview/camtoolbar.h"
#include "camview/camview.h"
#include "camview/map3d.h"
#include "image/imgbuffer.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/drawdib.h"
#include "platform/gdi.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/offscreen.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

constexpr int kColourNoImage = 81;     // "RadOr Bkd w/image disabled"
constexpr int kColourBackground = 41;  // "RadOr Camera view background"
constexpr unsigned kShowTrackerLayers = (1u << 2) | (1u << 3) | (1u << 5) | (1u << 8);
constexpr unsigned kShowMeshes = 1u << 0;
CamMeshLayer gMeshLayer = nullptr;

void Fill(HDC dc, int w, int h, int colourIndex) {
  RECT r{0, 0, w, h};
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(PrefColor(colourIndex)));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Blue, green, red bytes to blue, green, red, unused.
void ExpandRow(const uint8_t* in, uint8_t* out, int n) {
  for (int x = 0; x < n; ++x, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 0xFF;
  }
}

// The frame as 32-bit blue, green, red, unused pixels, bottom-up, in `buffer`
// (grown when too small). Answers false without pixels.
bool FrameToDib32(ImgBuffer* image, uint8_t** buffer, size_t* bytes, int* w, int* h) {
  *w = image->Wid();
  *h = image->Hei();
  if (*w <= 0 || *h <= 0) return false;
  const size_t need = static_cast<size_t>(*w) * *h * 4;
  if (*bytes < need) {
    void* grown = realloc(*buffer, need);
    if (!grown) return false;
    *buffer = static_cast<uint8_t*>(grown);
    *bytes = need;
  }
  // A buffer that is already a bottom-up 24-bit DIB is read in place; the
  // others row by row through the shared 8-bit row format.
  if (const uint8_t* dib = image->GetPixels()) {
    const size_t stride = (static_cast<size_t>(*w) * 3 + 3) & ~static_cast<size_t>(3);
    for (int y = 0; y < *h; ++y)
      ExpandRow(dib + y * stride, *buffer + static_cast<size_t>(y) * *w * 4, *w);
    return true;
  }
  Tab<uint8_t> row;
  row.SetCount(*w * 3);
  for (int y = 0; y < *h; ++y) {
    image->GetRow8(0, y, *w, &row[0]);
    ExpandRow(&row[0], *buffer + static_cast<size_t>(*h - 1 - y) * *w * 4, *w);
  }
  return true;
}

}  // namespace

void InstallCamMeshLayer(CamMeshLayer layer) { gMeshLayer = layer; }
CamMeshLayer TheCamMeshLayer() { return gMeshLayer; }

bool CamView::ImageStage(HDC dc) {
  ShotImages* images = scene->GetShotImages(shotRow);
  ImgBuffer* frame = images ? images->GetShownFrame(scene->currentFrame) : nullptr;
  if (!frame) return false;
  bool drawn = DrawFrame(dc, frame);
  frame->Release();  // GetShownFrame gave us one reference
  return drawn;
}

bool CamView::PrepareFrame(ImgBuffer* frame, BITMAPINFOHEADER* out, uint8_t** pixelsOut, bool* keptOut) {
  const int kind = scene->GetInt(A_SCENE, ScnF::CameraViewType);
  BITMAPINFOHEADER header{};
  uint8_t* pixels = nullptr;
  bool kept = false;
  int w = 0, h = 0;
  if (MakeCamKeyDIB(this, kind, kind == 3 || channel == 5, &header, &pixels)) {
    // The screen key: its mask, or the checkerboard over the screen.
  } else if (rotoMode && channel == 5 && MakeCamRotoMatteDIB(this, &header, &pixels)) {
    // The roto display on the alpha channel shows the roto matte.
  } else if (kind == 3 || channel == 5) {
    // The alpha display: the frame's own 24-bit picture of its alpha.
    if (frame->MakeDIB24(&header, &pixels) && pixels) {
      w = header.biWidth;
      h = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    }
  } else if (MakeCamDisplayDIB(this, kind, &header, &pixels)) {
    // Small, Big, Edges or Corners: a picture of its own.
  } else if (DeepGammaStage(frame, &header)) {
    pixels = pixelBuffer;
    kept = true;
  } else if (FrameToDib32(frame, &pixelBuffer, &pixelBufferBytes, &w, &h)) {
    // Normal, and the B/G screen of a shot without keying: the frame as it
    // is, then the display channel or the display gamma and exposure.
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = kDibDirect32;
    pixels = pixelBuffer;
    kept = true;
    if (channel >= 2 && channel <= 4)
      IsolateChannel8(pixels, pixels, channel, header);
    else if (gamma != 1.0 || exposure != 0.0)
      ApplyGammaExposure8(pixels, pixels, gamma, exposure, header);
  }
  if (rotoMode && channel != 5 && pixels) {
    // The overlay is a copy: pixelBuffer keeps the plain frame.
    uint8_t* shaded = OverlayCamRoto(this, header, pixels);
    if (shaded != pixels) {
      if (!kept) free(pixels);
      pixels = shaded;
      kept = false;
    }
  }
  *out = header;
  *pixelsOut = pixels;
  *keptOut = kept;
  return pixels != nullptr;
}

bool CamView::DrawFrame(HDC dc, ImgBuffer* frame) {
  BITMAPINFOHEADER header{};
  uint8_t* pixels = nullptr;
  bool kept = false;
  if (!PrepareFrame(frame, &header, &pixels, &kept)) return false;
  UpdateImageGeometry(header.biWidth, header.biHeight < 0 ? -header.biHeight : header.biHeight);
  Fill(dc, clientW, clientH, kColourBackground);
  SetStretchBltMode(dc, 3);
  DrawDibDraw(hDrawDib, dc, visRect[0], visRect[1], visRect[2] - visRect[0],
              visRect[3] - visRect[1], &header, pixels, visX0, visY0, visX1 - visX0, visY1 - visY0,
              0);
  if (!kept) free(pixels);
  return true;
}

// A frame deeper than 8 bits shown with a display gamma or exposure (and
// every channel) is made into the picture straight from its own samples,
// keeping their precision.
bool CamView::DeepGammaStage(ImgBuffer* frame, BITMAPINFOHEADER* header) {
  if (channel != 0 || (gamma == 1.0 && exposure == 0.0)) return false;
  ImgLayout layout{};
  const int depth =
      frame->GetLayout(&layout, nullptr, nullptr) ? layout.depth : frame->GetSourceDepth();
  bool made = false;
  if (depth == kDepth16)
    made = MakeGammaDIB16(frame, header, &pixelBuffer, gamma, exposure);
  else if (depth == kDepthHalf || depth == kDepthFloat)
    made = MakeGammaDIBFloat(frame, header, &pixelBuffer, gamma, exposure);
  if (made) pixelBufferBytes = static_cast<size_t>(header->biWidth) * header->biHeight * 4;
  return made;
}

void CamView::PaintInto(HDC dc) {
  if (scene->viewFlags & (1u << 9)) {
    if (!ImageStage(dc)) {
      UpdateImageGeometry(0, 0);
      Fill(dc, clientW, clientH, kColourBackground);
    }
  } else {
    UpdateImageGeometry(0, 0);
    Fill(dc, clientW, clientH, kColourNoImage);
  }
  if ((scene->viewFlags & kShowMeshes) && gMeshLayer) gMeshLayer(scene, scene->currentFrame, dc, this, nullptr);
  Map3DCamView map(this);
  ObjRef camera{objRow};
  map.Setup(nullptr, scene->currentFrame, &camera);
  CamGdiSink layers(dc);
  PaintLayersBelowTrackers(this, &layers, &map);
  if (scene->viewFlags & kShowTrackerLayers) DrawTrackers(dc, &map);
  PaintLayersAboveTrackers(this, &layers, &map);
  DrawBurnInGDI(dc, scene->currentFrame);
  DrawNotes(this, &layers);  // a note stays readable over the burn-in
  PaintViewTitle(this, &layers);
  if (bars) {
    UpdateCamViewToolbarTexts(this);
    for (int i = bars->bars.Count() - 1; i >= 0; --i)  // the top-most last
      if (bars->bars[i]->visible) OGLMovableBar::DrawGDI(bars->bars[i], dc);
  }
}

// Three passes so the highlighted trackers end on top.
void CamView::ForTrackersInPaintOrder(const std::function<void(int)>& draw) {
  if (!(scene->trackerViewFlags & (1u << 11))) {
    if (!(scene->viewFlags & (1u << 10))) {
      for (int t = 0, n = scene->GetCount(A_TRACKER); t < n; ++t) {
        if (scene->GetInt(A_TRACKER, t, TrkF::Owner) != objRow) draw(t);
      }
    }
    for (int k = 0, n = scene->GetCount(A_OBJ, objRow, ObjF::Trackers); k < n; ++k) {
      int t = scene->GetInt(A_OBJ, objRow, ObjF::Trackers, k);
      if (t >= 0 && t < shownSelFlag.Count() && !shownSelFlag[t]) draw(t);
    }
  }
  for (int k = 0; k < shownSel.Count(); ++k) draw(shownSel[k]);
}

void CamView::DrawTrackers(HDC dc, Map3DCamView* map) {
  const int frame = scene->currentFrame;
  ForTrackersInPaintOrder([&](int t) { DrawTrackerOverlay(this, dc, t, frame, map); });
}

void CamView::Paint(HWND wnd) {
  PAINTSTRUCT ps;
  if (scene->viewSuspended) {
    HDC dc = BeginPaint(wnd, &ps);
    RECT rc;
    GetClientRect(wnd, &rc);
    Fill(dc, rc.right, rc.bottom, kColourNoImage);
    EndPaint(wnd, &ps);
    return;
  }
  if (scene->ui.panToFollow) CenterOnSelection();
  BuildSelectionMap();
  HDC windowDc = BeginPaint(wnd, &ps);
  const bool doubleBuffer = (scene->viewFlags & (1u << 1)) && offscreen && offscreen->dc;
  HDC dc = doubleBuffer ? offscreen->dc : windowDc;
  PaintInto(dc);
  if (doubleBuffer) {
    HDC target = GetDC(wnd);
    BitBlt(target, 0, 0, offscreen->width, offscreen->height, offscreen->dc, 0, 0, SRCCOPY);
    ReleaseDC(wnd, target);
  }
  EndPaint(wnd, &ps);
}
