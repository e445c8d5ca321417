// The scene layers the camera view draws over the shot image besides the
// trackers: lens grid and centre, check lines, blips and their trails, roto
// splines, safe areas, 2-D curves, helper points, lasso, script graphics,
// notes and the view's title. The geometry is worked out once here and
// handed to a back end (CamLayerSink): the software painter's GDI sink or
// the OpenGL painter's, so both draw the same picture. Main thread only;
// the layers read the scene and change nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "camview/camhooks.h"
#include "core/base/tab.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"

class CamView;
class Map3DCamView;
class QilI;

// What a layer draws, in client pixels. Colours are 0x00BBGGRR.
class CamLayerSink {
 public:
  virtual ~CamLayerSink() = default;
  // True for the OpenGL back end, whose forms differ in a few places.
  virtual bool IsGL() const { return false; }
  // The OpenGL back end's anti-aliased line width of this paint (0: off).
  virtual double AAWidth() const { return 0; }
  // An open polyline. `width` is in client pixels (0: one pixel, or the
  // anti-aliased width in OpenGL); `dashed` draws 8 pixels on, 8 off along
  // the path.
  virtual void Polyline(const POINT* pts, int n, COLORREF colour, double width, bool dashed) = 0;
  // A filled rectangle without its right and bottom edge.
  virtual void FillBox(int left, int top, int right, int bottom, COLORREF colour) = 0;
  // The outline of the ellipse inscribed in the box, unfilled; by default
  // a polygon of vertices every 20 degrees.
  virtual void Ellipse(const RECT& box, COLORREF colour);
  // A round smooth dot of `size` pixels (the OpenGL back end's control points).
  virtual void Dot(int x, int y, double size, COLORREF colour) { FillBox(x - 1, y - 1, x + 2, y + 2, colour); }
  // The width and height of the text in the layer font (`bold` for the
  // active object's title).
  virtual SIZE MeasureText(const char* text, bool bold) = 0;
  // The text with its top left corner at (x, y), transparent background.
  virtual void TextAt(int x, int y, const char* text, COLORREF colour, bool bold) = 0;
  // The text centred horizontally and vertically in the box (DT_CENTER |
  // DT_VCENTER) or from its top left corner.
  virtual void TextInBox(const RECT& box, const char* text, COLORREF colour, bool centred) = 0;
};

// The layers below the trackers (lens grid to lights) and those above them
// (lasso, script graphics), each under its own condition; the painter then
// draws the frame burn-in, the notes over it (DrawNotes) and the title.
void PaintLayersBelowTrackers(CamView* view, CamLayerSink* sink, Map3DCamView* map);
void PaintLayersAboveTrackers(CamView* view, CamLayerSink* sink, Map3DCamView* map);
void PaintViewTitle(CamView* view, CamLayerSink* sink);

// The single layers (exposed for the tests and the OpenGL painter).
void DrawLensGrid(CamView* view, CamLayerSink* sink, Map3DCamView* map);
void DrawCheckLines(CamView* view, CamLayerSink* sink, Map3DCamView* map);
void DrawBlips(CamView* view, CamLayerSink* sink);
void DrawRotoSplines(CamView* view, CamLayerSink* sink);
void DrawSafeAreas(CamView* view, CamLayerSink* sink);
void DrawCurves2D(CamView* view, CamLayerSink* sink);
void DrawHelpers(CamView* view, CamLayerSink* sink, Map3DCamView* map);
void DrawLasso(CamView* view, CamLayerSink* sink);
void DrawScriptGroups(CamView* view, CamLayerSink* sink);
void DrawNotes(CamView* view, CamLayerSink* sink);

// The check lines the view shows for an object: the image preprocessor's
// own while it is open on the shot of the object's camera, else the
// object's; with the selected line and end (-1 the whole line, 0 or 1 an
// end; line -1 when none is selected).
struct CamCheckLines {
  std::vector<CamCheckLine> lines;
  int selLine = -1, selEnd = -2;
};
void CollectCheckLines(QilI* scene, int obj, CamCheckLines* out);

// The frame whose blips are shown at `frame`: the nearest earlier frame not
// flagged as having none, else the nearest later one, else `frame`.
int BlipFrameShown(QilI* scene, int shot, int frame);
// The length of a blip's trail (itself included) through the frames that
// have blips. A limit of 0 or 1 answers 1; with a limit of 2 or more the
// answer is 1 as soon as the trail reaches the limit, else 0; a negative
// limit asks for the count.
int BlipTrailLength(CamView* view, int shot, int frame, int blip, int limit);
// The blip under the client point among those the blip layer shows, or -1.
int PickBlipAt(CamView* view, POINT pt, int shot, int frame);

// The box of a note at the frame in client pixels, when the note shows in
// this view; `measure` gives the text's size.
struct CamNoteBox {
  RECT box;
  POINT anchor;
  POINT corner;  // the hook's corner point
  int dx, dy;    // +1 when the box lies right of / below the anchor
};
bool NoteBoxFor(CamView* view, int note, int frame, CamLayerSink* measure, CamNoteBox* out);
// The note under the client point (the last drawn wins), or -1.
int PickNoteWith(CamView* view, POINT pt, int frame, CamLayerSink* measure);

// The camera view's fonts: the user-interface font, regular or bold. The
// panels install the preference font at start-up; without a source the
// stock font serves.
using CamFontSource = HFONT (*)(bool bold);
void InstallCamFontSource(CamFontSource source);

// The solid-mesh pass of the OpenGL camera view, drawn after the image and
// before the scene layers while the view shows solid meshes; the mesh
// subsystem installs it at start-up. The context is current with the
// view's pixel projection.
class CamView;
using CamMeshPass = void (*)(CamView* view, int frame, float lineWidth, float pixelScale);
void InstallCamMeshPass(CamMeshPass pass);
CamMeshPass TheCamMeshPass();
// The wireframe pass of the OpenGL camera view, after the solid pass while
// the view shows meshes: the shown meshes' wires when they are shown
// neither solid nor as cartoon wireframes, then the moving objects' glyphs.
// Installed at start-up like the solid pass.
using CamWirePass = void (*)(CamView* view, int frame);
void InstallCamWirePass(CamWirePass pass);
CamWirePass TheCamWirePass();
// The software painter's mesh layer, drawn after the image and before the
// other layers while the view shows meshes: the 3-D drawing support's
// DrawCamViewMeshes (scene, frame, target, view, reserved null), which it
// installs at start-up.
using CamMeshLayer = void (*)(QilI* scene, int frame, HDC dc, CamView* view, void* reserved);
void InstallCamMeshLayer(CamMeshLayer layer);
CamMeshLayer TheCamMeshLayer();
HFONT CamLayerFont(bool bold);

// The camera view's solid pens and brushes of one colour, made once and
// kept (never deleted by the caller).
HPEN CamCachedPen(COLORREF colour, int width);
HBRUSH CamCachedBrush(COLORREF colour);

// The software back end into a device context.
class CamGdiSink : public CamLayerSink {
 public:
  explicit CamGdiSink(HDC dc) : dc(dc) {}
  void Polyline(const POINT* pts, int n, COLORREF colour, double width, bool dashed) override;
  void FillBox(int left, int top, int right, int bottom, COLORREF colour) override;
  void Ellipse(const RECT& box, COLORREF colour) override;
  SIZE MeasureText(const char* text, bool bold) override;
  void TextAt(int x, int y, const char* text, COLORREF colour, bool bold) override;
  void TextInBox(const RECT& box, const char* text, COLORREF colour, bool centred) override;

  HDC dc;
};

// The dashes of an 8-on, 8-off pattern along a polyline, the phase carried
// from one segment to the next: calls `piece` for every drawn stretch with
// its on/off parity (0 the first colour).
void DashPolyline(const POINT* pts, int n, int period, void (*piece)(void* ctx, double x0, double y0, double x1, double y1, int parity), void* ctx);

// The shot row a note belongs to, -1 for all shots (no shot has its id).
int NoteShotRow(QilI* scene, int note);
