// The image preprocessor window: a modal window over one shot whose every
// change is one undo dialog unit of the scene ("Image Preprocessor" on OK,
// all undone on Cancel). PrepUI is the object its pieces share: the outer
// window (holder) with the controls pane, the gutter and the curve pane,
// the controls dialog with its tab strip, the tab dialog shown, and the
// image view. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "camview/camhooks.h"
#include "core/base/tab.h"
#include "core/undo.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"
#include "ui/timescrub.h"

class QilI;
class WarpMap;
class ImgBuffer;

// Templates and controls of the window.
constexpr int kPrepHolderDialog = 251;
constexpr int kPrepControlsDialog = 155;
constexpr int kPrepFrameSpinner = 1394;
constexpr int kPrepMarginSpinner = 1564;
constexpr int kPrepView = 1356;
constexpr int kPrepTabStrip = 1515;
constexpr int kPrepSetList = 1400;
constexpr int kPrepUndo = 1406, kPrepRedo = 1407;
constexpr int kPrepGutterHeight = 4;
constexpr int kPrepMinPane = 120;  // least visible height and width of the view and the curves
constexpr int kPrepLensTab = 6;
constexpr int kPrepTabCount = 10;
// The curve pane's curve control.
constexpr int kZazideCurveControl = 2388;
// The largest frame the window lets a crop or output setting make.
constexpr int64_t kPrepMaxSide = 32768;
constexpr int64_t kPrepMaxPixels = int64_t{1} << 28;

class PrepUI : public TimeScrub {
 public:
  PrepUI(QilI* scene, int shot);
  virtual ~PrepUI();
  PrepUI(const PrepUI&) = delete;
  PrepUI& operator=(const PrepUI&) = delete;

  // The frame spinner's value rounded (ties to even); SetFrame moves the
  // spinner and the scene's current frame.
  int GetFrame() override;
  void SetFrame(int frame) override;
  void Refresh() override;

  // The warp of the frame the window shows (the spinner's with a view, else
  // the scene's current frame) and the aspect the view shows.
  void RebuildWarpMap(HWND viewWindow, int flags);
  // The frame edits key at: 0 with key mode off, else the spinner's frame,
  // halved for interlace modes 1 and 2 when `halve`.
  int KeyFrame(int halve);
  // The view at once, the curve pane, and the other windows unless a live
  // frame drag runs and the update mode is not "Both".
  void RefreshViews(int liveEditArg);
  void RedrawView();

  // The holder's panes (prepuiholder.cpp).
  void LayoutPanes();
  void UpdateMinimumSize();
  // The prep-set drop-down, then the tab and the curve pane refreshed.
  void RefreshPrepSetList();
  // A spinner's notification (code: 1 begin, 2 change, 4 end, 8 cancel).
  void SpinnerChanged(HWND dialog, int id, int code);
  // Commands of the controls dialog and the tabs.
  void HandleCommand(HWND window, int id, int code);

  // Tabs and undo brackets (prepuitabs.cpp).
  void ShowTab(int index);
  void RecordLensTypeChange(int after);
  void RecordValidateShot(int after);
  int HasKeyAtFrame(int wholeFrame, int channelFrame);
  void ApplyEffectiveCentre(HWND tab);

  // The image view (prepuiview*.cpp). Planes: 0 padded,
  // 1 final output, 2 source image, in normalised coordinates (-1..1, y
  // down). The view shows plane 0 or 1 as displayType says, fitted into a
  // box at the client area's top-left corner (ViewBox).
  LRESULT HandleViewMessage(UINT msg, HWND window, WPARAM wParam, LPARAM lParam);
  // The spinner's whole frame; with `halve` the channel frame of an
  // interlace mode 1 or 2 shot.
  int ViewFrame(int halve);
  SIZE ViewBox();
  // A point of the plane to view pixels (margin applied, rounded).
  POINT ToView(int plane, double x, double y);
  // View pixels to the source image.
  void FromView(POINT p, double out[2]);
  // The outline of the rectangle between the corners (in `plane`), 12 mapped
  // pieces an edge in the order top, right, bottom, left.
  void DrawWarpedRect(HDC dc, const double corner0[2], const double corner1[2], int plane);
  // 1 with the code (4 x line + part) of the first check line whose end or
  // segment is at the point.
  int HitCheckLine(POINT p, int* code);
  // How many pieces of the plane-1 outline lie within the pick tolerance.
  int HitRoiOutline(POINT p, const double corner0[2], const double corner1[2]);
  // The tracker row whose marker is at the point (selected ones first), -1.
  int HitTracker(POINT p);
  // Selects the camera's trackers inside lassoPoints (closed by the caller:
  // its last point repeats the first).
  void LassoSelectTrackers();

  // The spinner's value, 0 without the control.
  double SpinnerValue(HWND dialog, int id);
  void SetSpinner(HWND dialog, int id, double value);

  QilI* scene;
  int32_t shot;
  HWND holder = nullptr;
  HWND controls = nullptr;
  HWND tabStrip = nullptr;
  HWND view = nullptr;
  HWND tabPanel = nullptr;
  HWND tooltips = nullptr;
  HWND gutter = nullptr;
  int32_t tabIndex = -1;
  HWND zazidePane = nullptr;
  double gutterFraction = 0.7;
  int32_t minWidth = 400, minHeight = 400;
  int32_t displayType = 1;
  int32_t updateMode = 2;
  double margin = 0;
  int32_t showTrackers = 1;
  int32_t keyMode = 0;
  int32_t lensPage = 0;
  RECT viewRect{0, 0, 0, 0};
  int32_t applyDistortion = 0;
  WarpMap* warp = nullptr;
  double displayAspect = 1;
  int32_t gutterDrag = 0;
  int32_t gutterMoved = 0;
  int32_t liveEdit = 0;
  ImgBuffer* viewImage = nullptr;
  const char* undoLabel = nullptr;
  double gutterFractionAtDrag = 0.7;
  POINT gutterPress{0, 0};
  // The undo steps when the window had opened (its own opening step the
  // last of them): the undo button's tip names nothing below.
  int32_t openedSteps = 0;
  // The view's mouse mode: 0 idle, 1 move the ROI, 2 resize it, 3 drag the
  // POI, 4 a check line, 8 lasso, 55 time scrub.
  int32_t mouseMode = 0;
  double dragRoi[4] = {0, 0, 1, 1};  // centre x, y, half-size x, y
  Tab<Point> lassoPoints;             // view pixels
  POINT pressPoint{0, 0};             // the press; during a lasso the last point added
  POINT dragOrigin{0, 0};             // the press moved along by cursor wraps
  int32_t dragStarted = 0;            // a check-line drag passed its dead zone
};

// The open window's object; null while none is open.
extern PrepUI* CurrentPrepUI;
// The open window's controls dialog, null while none is open.
extern HWND PrepControlsWindow;
// The "Add" toggle: while on, a drag in the view creates a check line.
extern int CreateChecklineMode;
// "Maintain original aspect": a crop centre change keeps the crop's aspect
// (kept with the program's global view-state values).
extern int& MaintainAspect;
// The effects "Apply to Trkers" and "Remove f/Trkers" apply: bit 8 padding,
// 4 distortion, 2 stabilisation (kept with the global view-state values).
extern int& GyroAffect;

// The prep-set manager, modal over `owner`; start-up installs it (null does
// nothing).
extern void (*OpenPrepSetManagerHook)(QilI* scene, HWND owner);

// Runs the window over a shot; returns when it closes. fixAspect: the
// splines follow a change of the shot's image aspect on OK.
void OpenPreprocessor(QilI* scene, HWND parent, int shot, int fixAspect);

// "PrepView" and "PrepGutter".
void RegisterPrepWindowClasses();
LRESULT PrepViewProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT PrepGutterProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR PrepHolderProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR PrepControlsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The curve pane: mode 1 shows it and lays the panes out, 2 shows it
// without layout (the holder's opening), 0 hides it.
void ShowZazide(PrepUI* ui, int mode);
// The image view's messages.
LRESULT HandlePrepViewMessage(PrepUI* ui, UINT msg, HWND window, WPARAM wParam, LPARAM lParam);

// Re-validates a shot's frames after the prep-set manager changed it:
// undo through the record before the change, redo through the one after.
class PSMValidateShot : public IUndo {
 public:
  PSMValidateShot(QilI* scene, int shot, int after) : scene(scene), shot(shot), after(after) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;
  int64_t Size() override { return 24; }

 private:
  QilI* scene;
  int shot, after;
};

// Rebuilds the lens-type tab after the pre-lens type changed under undo,
// when the window is open on the scene with that tab shown.
class ChangePUIAdvLensTypeUndo : public IUndo {
 public:
  ChangePUIAdvLensTypeUndo(QilI* scene, int after) : scene(scene), after(after) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;
  int64_t Size() override { return 24; }

 private:
  QilI* scene;
  int after;
};

// The warp through which a camera view draws the open window's live check
// lines: set only while the window is open on the camera's shot.
struct PrepOverlayMap {
  PrepOverlayMap(QilI* scene, int camera);
  ~PrepOverlayMap();
  PrepOverlayMap(const PrepOverlayMap&) = delete;
  PrepOverlayMap& operator=(const PrepOverlayMap&) = delete;
  QilI* scene;
  WarpMap* map = nullptr;
  int camera;
};

// While the window is open on the shot of camera row `camera`: its check
// lines mapped into the shot's output image at the current frame (an end
// the warp cannot map keeps its position) and its selection code; false
// while it is not. A camera view of that shot draws these.
bool PrepCheckLinesInView(QilI* scene, int camera, std::vector<CamCheckLine>* out, int* selection);

// The shot's warp at the frame (a usable map only for a shot with images);
// the caller deletes it.
WarpMap* NewPrepShotWarp(QilI* scene, int shot, int frame, int flags);
// Whether the shot's settings at the frame make a padded or output frame
// over kPrepMaxSide a side or kPrepMaxPixels in all.
bool PrepFrameTooLarge(QilI* scene, int shot, int frame);

// Puts a record in the scene's open hold, or deletes it when the scene
// takes none (no hold, or a whole-scene change).
void PutPrepRecord(QilI* scene, IUndo* record);

// Evicts the shot's stale frames (when it has images) and drops the views'
// mesh data.
void RevalidatePrepShot(QilI* scene, int shot);
