// The graph editor window (class "Gredit"): the channel tree as a node list
// on the left and, right of it, a canvas that draws the chosen value
// channels as curves over time (graphs mode) or rows of key marks (tracks
// mode). View 0 is the pane of the viewport layout, views 1 to 60 floating
// windows. The window keeps no channel tree between messages: every paint,
// tooltip and command builds one with GetRoot and deletes it. Its settings
// live in its view state (window kind 40268 and the view number), the
// per-node state (exposed, drawn, included) in scene scratches. Main
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/base/str.h"
#include "graph/chanctx.h"
#include "graph/channel.h"
#include "core/base/win32.h"
#include "ui/oglbuttons.h"
#include "ui/oglfont.h"
#include "ui/oglicons.h"
#include "ui/timescrub.h"
#include "ui/panels/tooltip.h"

class ChannelNode;
struct ChannelData;
struct ChannelKeyList;
struct NamedToolTip;
class ChannelRoot;
struct MyGLView;

constexpr char kGreditClass[] = "Gredit";
constexpr int kGreditWindowKind = 40268;  // "Floating Graph Editor", and the view states' kind
constexpr int kGreditRangeIndexes = 43;
constexpr int kGreditFloatingViews = 60;
constexpr int kGreditLineHeight = 18;
// The tooltip text at a client point: wParam the Str to fill, lParam y << 16
// | x; nonzero when a text was set.
constexpr UINT kGreditTipText = 3851;

// The creation parameter: the scene interface and the view number (the
// layout of the viewport panes' creation pair).
struct GreditCreate {
  QilI* scene;
  int view;
};

// The saved time axis of another shot.
struct GreditShotRange {
  int64_t shot;
  double zoom;    // pixels per frame / canvas width
  double offset;  // time offset / pixels per frame
};

// A curve segment near a point (HitCurve).
struct GrHitRecord {
  double value0, value1;  // at the segment's start and end
  double low, high;       // the channel's values at the canvas bottom and top
  double position;        // of the point along the segment, 0 to 1
  ChannelNode* node;
  int nodeNumber;
  int value;
  int frame;  // of the segment's start
};

// Curve hits with the channel tree their nodes belong to: a tree is built
// per query, and a hit's node lives exactly as long as the list holding it.
struct CurveHitList {
  std::unique_ptr<ChannelNode> tree;
  std::vector<GrHitRecord> hits;
};

// One drawn channel's values over a frame range (CollectRanges).
struct ChannelRangeRecord {
  double low, high;  // 1e30 and -1e30 without any value
  ChannelNode* node;
  int value, rangeIndex, offsetIndex;
};

// A zoom and offset that make a band of heights fill the canvas (ZoomIn).
struct DeferredZoom {
  double zoom, offset;
  int rangeIndex, offsetIndex;
};

// How one value channel maps onto normalised heights: h = f + S + (v -
// nominal) x Z / W, the canvas showing h from -0.02 (bottom) to 1.02 (top).
struct ChannelMapping {
  double min, nominal, max, fraction;
  double zoom, offset;
  double Width() const { return max - min; }
  double Height(double v) const { return fraction + offset + (v - nominal) * zoom / Width(); }
  double Value(double h) const { return nominal + (h - fraction - offset) * Width() / zoom; }
};

// A rectangle of 64-bit floats.
struct DRect {
  double x0, y0, x1, y1;
};

// One value channel's frames found by a rectangle query.
struct KeyHitRecord {
  ChannelNode* node = nullptr;
  KeyAddr addr{};
  std::vector<int> frames;
};

// What a tracks-mode pass draws, in canvas pixels with y downwards from the
// canvas top: bars (filled, the enable bars outlined too) and key marks
// (icons of the list set, sx and sy on top of its usual scale).
struct TrackBar {
  double x0, top, x1, bottom;
  int colour;  // colour-list entry
  bool outline;
};
struct TrackMark {
  int icon;
  double x, y, sx, sy;
};

// The rows of tracks mode, built afresh for each paint and query.
struct TrackLayout {
  double rowHeight = 18, top = 0, y = 0, scale = 1;
  double barTop = 6, barBottom = 12;
  int keyLine = 9;
  double left = 0, right = 0;  // the span of plain bars
  int first = 0, last = 0;     // frames
  int height = 0;              // of the canvas
  int allFrames = 0;           // queries: every frame of a taken row
  bool merge = false;          // marks of consecutive frames merge
  std::vector<TrackBar> bars;
  std::vector<TrackMark> marks;
  // Scale, bar top and bottom and key line for a row height / 18.
  void SetScale(double s);
};

// The pending run of key marks of one row.
struct KeyMarkRun {
  int start = 0, end = 0;
  int icon = -1;
  bool merge = false;
  double scale = 1;
  double y = 0;
};

// The settings of the last graph editor destroyed in this process: a new
// window starts like it.
struct GreditLastSettings {
  bool set = false;
  int v[12] = {};
};

class Gredit final : public OGLTip, public TimeScrub, public GreditCore {
 public:
  Gredit(QilI* scene, HWND window, int view);
  ~Gredit() override;
  Gredit(const Gredit&) = delete;
  Gredit& operator=(const Gredit&) = delete;

  // OGLTip: asks the window with WMU_TIPTEXT; a malloc'd copy or null.
  char* GetTipText(HWND wnd, POINT pt) override;
  void RedrawOwner() override;
  // TimeScrub: the scene's frame; a frame set is kept between 15 % and
  // 85 % of the canvas.
  int GetFrame() override;
  void SetFrame(int frame) override;
  void Refresh() override;

  LRESULT WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  // Creation steps 3 to 11 (the view state read and clamped).
  void ReadSettings();
  // WMU_SAVEVIEWSTATE: settings, time axes, zooms and this view's scratches.
  void SaveSettings();
  void CreateGLResources();

  // ---- commands, button strips and right-click menus ----
  // WM_COMMAND: every command of the menus, strips and keys; an unknown id
  // is logged and ignored.
  LRESULT OnCommand(WPARAM wParam);
  // False when the id is not one of the editor's commands.
  bool Command(WPARAM wParam);
  // The three strips for the current mode (cleared first).
  void BuildToolbars();
  // The strips' pressed looks and state icons from the settings; draws them.
  void SyncToolbars();
  OGLGridButton* StripButtonOf(int id);
  // The right-click menu of the node list (inCanvas 0) or the canvas at the
  // client point in lParam; the choice comes back as WM_COMMAND.
  void PopupMenu(HWND window, int inCanvas, LPARAM lParam);
  // The menu PopupMenu shows, its ticks and disabled items set; null
  // without the menu resource.
  HMENU PreparePopup(int inCanvas);
  // The node-list line at the popup point's y, with its value (-1 the
  // node's own row).
  ChannelNode* NodeUnderMenu(ChannelNode* root, int* value);
  // The key clipboard: copy (or cut) the selected keys; paste into a node's
  // value (apply 0 only asks whether the clipboard fits).
  void EditCopy(ChannelNode* root, int cut);
  int EditPaste(ChannelNode* node, int value, int apply);
  // A node-list handler's tooltip, a new heap string: with Shift or Control
  // down the untranslated text.
  static char* GetHandlerTip(const char* key);
  // The thumb's caps as icons in colours 229 and 230 (the context current).
  void BuildKnobIcons();
  void Paint();

  // ---- the channel tree ----
  // A new tree numbered and laid out for this window; the caller deletes it.
  ChannelRoot* GetRoot();
  // Whether the walkers visit the node's children.
  bool VisibleOpen(ChannelNode* node);
  int AssignId(ChannelNode* node, int first);
  int CountLines(ChannelNode* node, int row);
  ChannelNode* FindId(ChannelNode* node, int number);
  // The tooltip of the curves at a client point (y downwards).
  bool CurveTipText(int x, int y, Str* out);
  // The tooltip's lines of curve hits: one per channel, at most 22.
  void CurveTipLines(const std::vector<GrHitRecord>& hits, Str* out);
  // The range read-out of a value channel, and its showing in the status line.
  void RangeText(ChannelNode* node, int value, Str* out);
  void ShowRange(ChannelNode* node, int value);

  // ---- layout, time axis and value mapping ----
  void Layout(HWND window);
  double CanvasWidth() const;  // at least 1
  void ResetHor(int merged);
  // Keeps the visible frames inside first .. last.
  void ClampHor(int first, int last);
  void SetOffsetFP(double frame, double x);
  void SetOffset(int k, double value);
  double PanOffset(int k) const;  // 0 past the array
  void ResetChannelZooms();
  ChannelMapping MappingOf(ChannelNode* node, int value);
  // The value ranges of the drawn channels of the visited subtree over
  // first .. last (rangeFilter -1: every range index).
  void CollectRanges(ChannelNode* node, int first, int last, std::vector<ChannelRangeRecord>* out,
                     int rangeFilter);
  // Fits the zooms and pan offsets to the data: perChannel centres each
  // offset index's data in the band, otherwise each range index's data fills
  // it; flags bit 4 takes every range index, else only the one of (node,
  // value); allFrames every frame, else the visible ones.
  void AutoZoom(ChannelNode* tree, int perChannel, ChannelNode* node, int value, int flags,
                int allFrames);
  // The zoom (drag mode 4) or pan (drag mode 5) drag of a channel at list y.
  void PanZoom(int y, int allFrames);
  void MapArea(const RECT& area, double x0, double y0, double x1, double y1);
  LRESULT Wheel(WPARAM wParam, LPARAM lParam);
  void GetTimeRange(int* first, int* last, int merged);
  double PixelsPerFrame() const;  // the main time bar's with the time lock on
  double FrameToX(double frame) const;
  double XToFrame(double x) const;
  // WM_CONTEXTPOINT: the keyboard's context menu opens on the canvas at the
  // current frame (its middle height), where a right click opens the
  // canvas's menu; at the canvas's middle when that frame is not shown.
  LRESULT ContextPoint(LPARAM lParam);

  // ---- the mouse ----
  // Every mouse message, WM_SETCURSOR, WM_TIMER and the tooltip request:
  // to the drag in progress, else by area (and icon column in the list).
  int MouseDispatch(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  // The cursor in client coordinates and the Alt state.
  void GetCursorInfo(int* x, int* y, int* alt);
  int NodeListMouse(HWND window, UINT msg, WPARAM wParam, LPARAM point, int x, int y, int alt);
  // The channel zoom (4) and pan (5) drags.
  int HandleDrag(int d, UINT msg, int y, int allFrames);
  // The node-list handlers: (window, message, wParam, point, tree, x, y,
  // allFrames, node, value); a handled click refreshes every view; the
  // tooltip request fills the Str in wParam and answers 1.
  int IsDrawnHandler(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, ChannelNode* tree, int x,
                     int y, int allFrames, ChannelNode* node, int value);
  int IsIncludedHandler(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, ChannelNode* tree,
                        int x, int y, int allFrames, ChannelNode* node, int value);
  int ZoomHandler(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, ChannelNode* tree, int x,
                  int y, int allFrames, ChannelNode* node, int value);
  int PanHandler(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, ChannelNode* tree, int x,
                 int y, int allFrames, ChannelNode* node, int value);
  int ExposedHandler(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, ChannelNode* tree, int x,
                     int y, int allFrames, ChannelNode* node, int value);
  int HandlerTip(WPARAM wParam, const char* key);
  void StartHandleDrag(HWND window, int mode, ChannelNode* node, int value, int index,
                       double start, int x, int y);

  // ---- view navigation (greditnav.cpp) ----
  // "Frame %d: ..." for the current frame, or (clearOnly) an empty text, to
  // the status line under the error log's rule.
  void ShowFrameTrackerCounts(int clearOnly);
  // The pointer is on the current-frame line (and, in graphs mode, no curve
  // is under it); client coordinates, y downwards.
  bool HitCurrentFrameLine(int x, int y);
  // The curve hits around a client point (y downwards), in a tree of their
  // own that the list keeps.
  CurveHitList CurveHitsAt(int x, int y);
  // The same in the caller's tree: the hits point into it.
  void CurveHitsIn(ChannelNode* root, int x, int y, std::vector<GrHitRecord>* hits);
  // Entry points by area; each answers 0 but for WM_SETCURSOR.
  int StartViewDrag(HWND window, UINT msg, int x, int y);
  int ZoomTool(HWND window, UINT msg, int x, int y);
  int NodeScrollHandler(HWND window, UINT msg, WPARAM wParam, int x, int y);
  int TimeBarScrollHandler(HWND window, UINT msg, int x, int y);
  int TimeBarSliderHandler(HWND window, UINT msg, int x, int y);
  int GutterHandler(HWND window, UINT msg, int x, int y);
  int ListDividerHandler(HWND window, UINT msg, int x, int y);
  void StartCurrentFrameDrag(HWND window, int x, int y);
  void BeginListPan(HWND window, int x, int y);
  // The navigation drags (modes 2, 3, 6 to 14, 55 and 106).
  int NavDrag(int d, UINT msg, WPARAM wParam, int x, int y);
  static bool IsNavDrag(int d) { return d == 2 || d == 3 || (d >= 6 && d <= 14) || d == 55 || d == 106; }
  // The frame under client x, rounded and kept within the time range.
  int FrameUnder(double x);
  // The node list's row count.
  int ListRows();
  double TimeOffsetInForce() const;
  void SetTimeAxis(double scale, double offset);
  // The value one pixel of the curve area spans for a channel.
  double ValuePerPixel(ChannelNode* node, int channel);

  // ---- tracks mode ----
  // The drawing layout (visible frames within the shots') or the query
  // layout (every visible frame).
  TrackLayout MakeTrackLayout(ChannelNode* root, bool query);
  void DrawAllTracks(ChannelNode* root);
  void DrawTracks(ChannelNode* node, TrackLayout& layout, ChannelKeyList* parentPlain,
                  ChannelKeyList* parentSelected);
  // The included keys of a subtree that is not drawn, into the parent's.
  void GatherTrackKeys(ChannelNode* node, TrackLayout& layout, ChannelKeyList* parentPlain,
                       ChannelKeyList* parentSelected);
  void DrawTrackBar(int value, ChannelNode* node, int thick, int direction,
                    const ChannelKeyList* keys, TrackLayout& layout, int colour);
  void AddBar(TrackLayout& layout, double x0, double x1, int thick, int colour, bool outline);
  void DrawKeyMark(int frame, int icon, KeyMarkRun& run, double y, TrackLayout& layout);
  void FlushKeyMarks(KeyMarkRun& run, double y, TrackLayout& layout);
  // For each row the rectangle takes, its keys inside it (or every frame);
  // the number of records.
  int HitTracks(const DRect& rect, ChannelNode* root, std::vector<KeyHitRecord>* out,
                int allFrames);
  void HitTracksRec(const DRect& rect, ChannelNode* node, TrackLayout& layout,
                    const std::vector<double>& parentLines, std::vector<KeyHitRecord>* out);
  void HitTracksComposite(const DRect& rect, ChannelNode* node, TrackLayout& layout,
                          std::vector<KeyHitRecord>* out);
  // The tooltip of the key marks at a client point (y downwards): a line
  // per channel with its first key there and that key's value, at most 22.
  bool TrackTipText(int x, int y, Str* out);
  bool TrackTipOf(ChannelNode* root, int x, int y, Str* out);
  // The node whose block holds canvas y, value -1 for its own row.
  ChannelNode* HitPlainTrack(ChannelNode* node, int lines, int extra, int y, int* value);

  // ---- the time widget ----
  void DrawTimeWidget();
  void DrawTimeSlider();
  void DrawTimeScrollBar();
  // The active object's held frames of the current shot as [first, end)
  // runs: the whole shot, or only its visible frames.
  void HoldRuns(int wholeShot, std::vector<std::pair<int, int>>* runs);
  void DrawHoldRegions(int wholeShot);
  // Scrolls so that the frame lies between the 15 % and 85 % points of the
  // canvas, within the time range.
  void KeepOnScreen(double frame);
  // Scrolls so that the frame under scroll-bar pixel x comes to the middle
  // of the widget; nothing for a widget without width.
  void TCenterOn(int x);
  // The time range and the visible frames (rounded).
  void TimeSpan(int* first, int* last, int* vFirst, int* vLast);
  double ScrollBarX(double frame, int first, int last) const;

  // ---- drawing ----
  void DrawAll(ChannelNode* root);
  void DrawCurves(ChannelNode* node, int smooth);
  int HitCurve(int x, int y, ChannelNode* node, int first, int last,
               std::vector<GrHitRecord>* hits);
  void ZoomIn(ChannelNode* node, double from, double to, std::vector<DeferredZoom>* out);
  void DrawList(ChannelNode* root);
  void DrawNumberZone(ChannelNode* root);
  // The round caps of the scroll thumb at heights a and b.
  void DrawThumbCaps(int x0, int x1, double a, double b);
  // The node on whose row (value -1) or value row list y falls; the caller
  // sets the cursor (cursorX, cursorY) first.
  ChannelNode* HitNodeInt(ChannelNode* node, int y, int* value);
  // Values listed under an exposed node in the current mode.
  bool ValueListed(ChannelNode* node, int value);

  // ---- identity ----
 private:
  void Redraw();
  void RefreshViews();
  template <typename Work>
  void WithTree(Work work);
  // An undo step with the label around work on a fresh tree, then refresh.
  void HeldOnTree(const char* label, void (*work)(GreditCore*, ChannelNode*, int), int arg);
  void SetSortMode(int mode, bool scene);
  void SelectAllTrackers();
  void ToolCommand(int id, int right);
  bool NodeCommand(int id);
  void DeleteMenuNode();
  void ToggleNumberZone();
  void ScrollToEnd();
  void StepSquish(int backwards);
  void SetMode(int graphs);
  void Exactify();
  void PasteIntoMenuNode();
  void SaveView();
  void RestoreView();
  void BeginNavDrag(HWND window, int mode, int x, int y, bool hide);
  void EndNavDrag(bool returnCursor);
  void WrapDrag(LPARAM point, bool wrapX, bool wrapY);
  // yOffset = wanted, kept between the last page and 0.
  void SetListOffset(int wanted, int barHeight);
  int DividerHandler(HWND window, UINT msg, int mode, int x, int y);
  void PanTimeWith(int x);
  void CurrentFrameMove(int x);
  void AutoScrollTick();
  void StopAutoScroll();
  void ViewZoomMove(int x, int y);
  void ZoomRectEnd();
  void StoreBand(double low, double high);
  void PanValuesBy(double dy);
  void NavCancel(int d, UINT msg, WPARAM wParam, LPARAM point);

 public:
  HWND hwnd;
  int view;
  int floating;
  int displayShift = 0;

  // ---- OpenGL ----
  MyGLView* glView = nullptr;
  int backingW = 0, backingH = 0;
  double backingScale = 1;
  float lineWidth = 1;  // the base line width
  OGLFont* font = nullptr;
  OGLIcons listIcons{};     // the node list's (graph/editor/greditpix.h)
  OGLIcons knobIcons{};     // the scroll thumb's caps, when points are small
  OGLIcons timeIcons{};     // the time widget's toggle pictures
  OGLButtonGrid strips[3];  // view buttons, tools, options
  double maxPointSize = 1;

  // ---- settings ----
  int canvasMode = 1;  // 0 Select .. 7 Deglitch
  int yardMode = 10;   // 10 Select .. 13 Delete Keys
  int showNumberZone = 1;
  int showSelectedNodes = 1;
  int showTimeSlider = 1;
  int squish = 0;
  int colorBkg = 1;
  int snapGrid = 1;
  int toolboxMode = 2;
  int timerangeMode = 0;
  int64_t actShotRuid = 0;
  int gutterX = 306;
  int toolboxHeight = 72;
  int numZoneWid = 100;
  int xOffset = 0, yOffset = 0;
  // The time axis: frame f at x = f x P - O + canvas left.
  double pixPerFrame = 20.0;
  double timeOffset = 0;
  double savedNrmZ = 0, savedNrmO = 0;  // as read from the view state
  double viewWindow[4] = {0, -0.02, 100, 1.02};
  std::vector<GreditShotRange> shotRanges;
  double chanScale[kGreditRangeIndexes];
  std::vector<double> chanOffset;

  // ---- not saved ----
  int timeLock = 0;
  int menuGhosts = 0;
  int clientW = 0, clientH = 0;
  RECT canvas{}, gutter{}, listScroll{}, list{}, numberZone{}, numberSplit{};
  RECT timeWidget{}, timeToggle{}, toolboxButton{}, stripArea[3]{};
  int dragMode = 0;
  int dragNode = -1, dragValue = -1, dragIndex = -1;
  int dragStartY = 0;
  POINT dragStartPoint{0, 0};
  double dragStartValue = 0;
  int dragStartFrame = 0;     // the current-time drag's
  bool cursorHidden = false;  // by a zoom or pan drag
  POINT popupPoint{0, 0};
  HMENU popups[4] = {};
  // The list walkers' drawing cursor.
  int cursorX = 0, cursorY = 0;
  RECT thumb{0, 0, -1, -1};  // left, bottom, right, top; empty until drawn
  bool overThumb = false;
  std::vector<float> vertices;  // the scratch vertex buffer, pairs
  std::vector<double> underlines;
  bool boxActive = false;
  POINT boxFrom{0, 0}, boxTo{0, 0};
  // What the navigation drags restore when cancelled.
  struct NavSaved {
    double scale, offset;
    int frame, gutterX, numZoneWid, xOffset, yOffset;
  } navSaved{};
  bool dragMoved = false;
  bool autoScroll = false;  // timer 25 runs
  double dragAnchor = 0;    // the view zoom's frame
  POINT dragLast{0, 0};     // the last zoom step's or move's point
  POINT dragPoint{0, 0};    // the zoom rectangle's moving corner
  double valuePan = 0;      // the value pan's accumulated pixels
  // The mouse tools' drags (gredittools.h).
  int rowAnchor = -1;          // the clicked tracker's index among its siblings, -1 none
  bool rowWasSelected = false;  // the clicked node was selected at the press
  bool toolHold = false;        // the tool's undo hold is open
};

// Key edits on the window's view (greditkeys.cpp), inside the caller's hold.
// Moves every selected key's value by the drag's pixels; list receives the
// moved keys with their new values. Nothing for 0 pixels.
struct KeyRecord;
void NudgeSelectedKeys(Gredit* editor, ChannelNode* root, Tab<KeyRecord*>* list, double pixels);
// Of consecutive hits on the same channel the one nearer the middle of its
// segment (the later on a tie), appended to kept.
void OneHitPerChannelRun(const std::vector<GrHitRecord>& hits, std::vector<GrHitRecord>* kept);
// One hit per run of the same channel (the one nearer the middle of its
// segment), each moved to its nearer frame.
void SnapCurveHits(std::vector<GrHitRecord>* hits);
// A key holding the curve's value at every snapped hit; they become the
// whole key selection.
void AddKeysAtHits(Gredit* editor, std::vector<GrHitRecord>* hits);
// The value at every snapped hit becomes the mean of its neighbours.
void DeglitchAtHits(Gredit* editor, std::vector<GrHitRecord>* hits);

// The trackers-at-frame text; false (and empty) outside the active shot.
bool FrameTrackerCountsText(QilI* db, Str* out);

// Integer clamps of the view state's settings, by name (tests).
struct GreditIntSetting {
  const char* name;
  int Gredit::*field;
  int low, high, fallback;  // an out-of-range value is clamped, or fallback when fallback >= 0
};
extern const GreditIntSetting kGreditIntSettings[13];

void RegisterGreditClass();
LRESULT GreditWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// The editor of a "Gredit" window; null for any other.
Gredit* GreditOf(HWND window);
// "Floating Graph Editor": opens a floating window, or with "Only one
// floating (other)" closes the open one instead. The window or null.
HWND LaunchFloatingGredit(QilI* scene, int unused = 0);
// Views 1 to 60 in use, bit n for view n.
uint64_t GreditFloatingViews();
// The process-wide memory of the last window: its settings and the frame of
// the last floating one closed (tests reset them).
GreditLastSettings& GreditLast();
RECT& GreditLastFloatingRect();
// Shared by the tile view: a copy of a 32-bit BMP whose rows have their
// left half in leftColour and the rest in rightColour (0x00BBGGRR), each
// pixel keeping its alpha.
std::vector<unsigned char> TintIconStrip(const unsigned char* bmp, size_t size, int rightColour,
                                         int leftColour);

// Pure pieces of the drawing, kept apart for their tests.
// The time grid's minor and major frame steps for a pixels-per-frame.
void TimeGridSteps(double pixelsPerFrame, int64_t* minor, int64_t* major);
// The value grid's divisions n and major interval m for a canvas height.
void ValueGridDivisions(double height, int* n, int* m);
// The node-list scroll thumb's upper and lower edges for a track from
// `top` to `bottom` (y upwards); false when every line is visible.
bool ScrollThumb(int top, int bottom, int totalLines, int yOffset, double* upper, double* lower);
// The line strips of a curve: (frame, value) pairs of consecutive samples;
// a lone sample becomes a one-frame segment.
void CurveStrips(const ChannelData& d, std::vector<std::vector<float>>* strips);
// The number zone's text of a value.
void NumberZoneText(double value, Str* out);
// The time widget's label and tick steps for a number of frames over a
// width (1 and 1 without width or frames).
void TimeWidgetSteps(int64_t frames, double width, int64_t* label, int64_t* tick);
struct TimeTick {
  int64_t frame;
  double x;
  bool big;  // a labelled tick
};
// The ticks of the multiples of the steps from `from` rounded down to the
// label step up to `to` rounded up, inside xMin (inclusive) .. xMax; a
// small tick closer than a pixel to the last one drawn is skipped, and
// nextFrameAfter (the first frame at or after a pixel) lets the walk jump
// over frames that share a pixel.
void TimeWidgetTicks(int64_t from, int64_t to, int64_t label, int64_t tick,
                     const std::function<double(int64_t)>& toX,
                     const std::function<int64_t(double)>& nextFrameAfter, double xMin,
                     double xMax, std::vector<TimeTick>* out);
// A strip button's tooltip with the key of its command appended.
void SetStripTip(OGLButtonGrid* strip, int id, const NamedToolTip* tip);
