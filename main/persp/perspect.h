// The perspective (3-D) view: a window of class "Perspect" holding one
// Perspect, as a pane of a view layout (creation kinds 13-16) or as a
// floating "Perspective Window" (kinds 17-20). The view keeps its mode,
// lock, camera, zoom, grid and display switches in its window's view state.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "core/transform.h"
#include "persp/pickhit.h"
#include "core/base/win32.h"
#include "ui/timescrub.h"

class QilI;
struct Vector;
class PerspectMode;
class Thing;
class VuState;
class WFPreset;
class OGLMovableBars;
class ParallelPool;
struct MyGLView;
struct OGLFont;
struct OGLIcons;
struct MeshTexture;
struct PerspMeshBuffers;

// The creation parameters of a "Perspect" window.
struct PerspectCreate {
  QilI* scene;
  int kind;  // 13-16 panes perspect .. perspD, 17-20 floating windows
};

constexpr int kPerspectMenuId = 40376;  // the view states' MenuID, the "Floating Perspective" command
constexpr UINT WMU_PERSPWHEEL = 3840;
constexpr UINT WMU_DROPGLMESHES = 3849;
constexpr UINT WMU_RELOADVIEWSTATE = 3868;  // the main window's "load view state"
constexpr UINT WMU_PREPAREVIEWMENU = 3872;
constexpr UINT kModifierTimer = 29;
constexpr int kPanButton = 40367, kLookButton = 40368, kOrbitButton = 40369, kDollyButton = 40370;
constexpr int kPan2DButton = 40371, kShowMeshButton = 1116;

// One axis arrow of the manipulator handles, in the handles' frame, and
// its handle code (0x6000000 + 4 (mesh + 1) for a mesh, + the axis).
struct HandleArrow {
  double base[3] = {0, 0, 0}, tip[3] = {0, 0, 0};
  int code = 0;
};
// The handles of one item: the item's frame and box, the frame and box the
// arrows are laid out in (the grid's axes unless local), the arrows and
// their head size; mesh -1 for an item that is no mesh.
struct HandleLayout {
  Transform itemFrame{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  double itemLo[3] = {0, 0, 0}, itemHi[3] = {0, 0, 0};
  Transform frame{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  HandleArrow arrows[3];
  double head = 0;
  int mesh = -1;
};

class Perspect : public TimeScrub {
 public:
  // A window's view (window and kind given) or a window-less copy of
  // `source` (window null), which only reads an existing view state.
  Perspect(HWND window, QilI* scene, int kind, Perspect* source);
  virtual ~Perspect();
  Perspect(const Perspect&) = delete;
  Perspect& operator=(const Perspect&) = delete;

  // TimeScrub: the view's frame (the freeze frame, else the scene's).
  int GetFrame() override;
  void SetFrame(int frame) override;
  void Refresh() override;

  void LoadSettings(VuState* viewState);
  void SaveSettings(VuState* viewState);
  // The previous mode. A change writes one "PerspectMode" usage record.
  PerspectMode* SetMode(PerspectMode* mode);
  void SetLockObject(int object);
  int ViewFrame();

  // The scene's values at the frame plus the sample's sub-frame offset
  // (perspsample.h); the results are the frame's own validity.
  int GetSubframeFOV(int object, int frame, double* fov);
  int GetSubframePose(int object, int frame, Transform* pose);
  void GetSubframeMeshTransform(int mesh, int frame, Transform* out);

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  // Prepares drawing or picking at the frame (perspview.cpp): with a window
  // its sizes are measured first, without one the members' sizes are used.
  // Loads the projection (with the pick matrix when picking at a point),
  // the model-view matrix of `viewLocation` and the lights.
  void SetupView(int frame, HWND hwnd, const POINT* pickPoint);
  void SetupLights(int frame);
  // The stereo left eye: `viewLocation` turned and moved from the right eye.
  void TurnToLeftEye();

  // The view's camera C and field of view at the frame, free or locked,
  // with the client size refreshed from the window. With projOut: out =
  // C inverse (world to camera) and projOut = diag(1 / tan(fov / 2),
  // -(W / H) / tan(fov / 2), -1); without: out = C inverse then that diagonal.
  void ViewProjection(int frame, Transform* out, Transform* projOut);

  // The locked camera: the host chain of lockObject followed until an
  // object hosts itself (a valid lockObject is required).
  int LockedCamera();
  // Navigation (perspnav.cpp). A locked view's own camera made equal to
  // the locked camera at the view's frame.
  void SyncToLockedCamera();
  // The view's camera stored as the locked render camera's seed key at the
  // view's frame (inside the caller's hold); nothing for any other lock.
  void WriteViewToCamera();
  // The wheel message: 2-D zoom, dolly, or frame stepping when locked.
  void OnWheel(WPARAM wParam, LPARAM lParam);
  // The latched navigation modifier; code 0 (a click) also chooses navigation.
  void SetNavModifier(int value, int code);
  // The navigation words ("Pan", "Look", "Orbit", "Dolly in/out",
  // "2D Panning", " slowly", after "Middle: " or "Maya: ").
  void NavigationText(std::string* text);
  // A mode chosen from the menu; choosing the active one again returns to
  // navigation or stays, as the preference says (asked once). SetMode's result.
  PerspectMode* ToggleMode(PerspectMode* mode);

  // The view menu and its commands (perspcmd.cpp): the states set before
  // the menu pops up (message 3872), the camera and object list, and the one
  // handler of every menu item, toolbar click (code 0), shortcut (code 1)
  // and toolbar double click (code 170), with its closing refresh.
  void PrepareViewMenu();
  void AddObjectMenuItems(HMENU menu);
  void OnCommand(int id, int code);
  void ResetView2D();
  void LockToCurrentCamera();
  void PreviewMovie();
  // The mesh, texture and link items (perspmeshcmd.cpp); false for other ids.
  bool MeshCommand(int id);
  void AddLinkAndAlign();
  // The link items (persplinkcmd.cpp); false for other ids. The meshes a
  // link item works on: the edit mesh, else the selected meshes, else all.
  // The trackers linked to a mesh (in one shot, or -1 all) added once each
  // to the list; only those of selected vertices on an edit mesh with some.
  bool LinkCommand(int id);
  // "Align Via Links dialog": the dialog, then the alignment of the edit
  // mesh or of the selected meshes in one step, undone when it fails.
  void AlignViaLinks();
  std::vector<int> MeshSet();
  void FlashLinkedTrackers(int mesh, int shot, std::vector<int>* list);
  // The edit mesh, or -1; the edit mesh, else the selected mesh item, or -1.
  int EditMesh();
  int EditOrSelectedMesh();
  // The view's camera: the locked object when it names a row, else the active one.
  int ViewCameraObject();
  void DropMeshGLData(int mesh);
  // "Convert to Mesh" inside the caller's hold (persptrkmesh.cpp): the mesh
  // that got the vertices, or -1 when none could be made.
  int ConvertTrackersToMesh();
  // "Frame On Selected" (perspframe.cpp): the selection's world box at the
  // frame (a tracker selection also gives its points); the locked view's
  // new zoom and offset; the free view's new camera pose. False: no change.
  bool SelectionBox(int frame, double lo[3], double hi[3], std::vector<double>* trackerPoints);
  bool FrameSelectedLocked(double* zoom, double offset[2]);
  bool FrameSelectedFree(double pose[12]);
  void FrameOnSelected();
  // The vertex of the edit mesh under the client pixel, nearest the eye; -1
  // none (perspvtxpick.cpp).
  int PickEditMeshVertex(int frame, const int mouse[2]);
  // The handle drags (perspdrag.cpp), inside the drag's hold: one step to
  // the client point from the press (dragStartX, dragStartY) with the
  // pressed handleCode; the edge drag's set-up at the press.
  void DragMove(int x, int y);
  void DragRotate(int x, int y);
  void BeginEdgeDrag(int x, int y, int code, int keyFlags);
  void DragScaleEdge(int x, int y);
  // The manipulator handles (persphandles.cpp): the layout for the item
  // (or mesh row, else -1) at the frame, false when it shows none; one
  // arrow; the handles of one item; those of the selection (each selected
  // mesh, else the selection item); the handle code under a client point,
  // or -1. Drawn, or hit-tested while `picking`.
  bool HandleLayoutOf(int frame, Thing* item, int mesh, HandleLayout* out);
  // With "Path-relative handles" on: the axes of a (non-GeoH) object's path
  // around the frame, at the object's position `pose` places it; false when
  // the switch is off or the path has no entry there.
  bool PathHandleFrame(int row, int frame, const Transform& pose, Transform* out);
  void DrawHandleArrow(const HandleArrow& arrow, const double rgb[3], const Transform& inverseFrame, double head);
  void DrawHandles(int frame, Thing* item, int mesh);
  void DrawSelectionHandles(int frame);
  int PickHandle(int frame, POINT point);
  // p moved `pixels` client points farther from q on the screen (both in
  // the frame mapped to camera space by toCamera); false leaves it as it is.
  bool ClampHandlePoint(double out[3], const double p[3], const double q[3], const Transform& toCamera, double pixels);
  // The view's camera pose and field of view at the frame, free or locked;
  // the ray through a client point.
  void ViewCamera(int frame, Transform* out);
  double ViewFov(int frame);
  bool MouseRay(int frame, int x, int y, double origin[3], double dir[3]);

  // The reference grid at the grid's transform (perspgrid.cpp).
  void DrawGrid();
  // The camera's projection screen (perspscreen.cpp) in the opaque (0) or
  // transparent (1) pass: 0 nothing drawn, 1 drawn, 2 (pass 0) left for the
  // transparent pass.
  int DrawProjectionScreen(int frame, int objectRow, int pass);
  // The time burn-in at the bottom right: on screen (offscreen 0) or in a
  // preview-movie frame (1), each when its destination is on.
  void DrawBurnIn(int frame, int offscreen);

  // The scene pass of one eye for the frame, after the camera set-up
  // (perspscene.cpp; offscreen 1 for a preview movie frame), and its marks:
  // the paths with their seed keys (every object but the locked camera),
  // the frustums, the locked camera's image frame, the axes triad, the
  // place flag, the horizon. The anti-aliasing brackets (only with a
  // smoothing width) and the translucent marks' blending (mono, unsmoothed).
  void DrawScene(int frame, int offscreen);
  void DrawObjectPaths(int rootCamera);
  void DrawFrustums(int frame);
  void DrawLockedImageFrame(int frame, int camera);
  void DrawAxesTriad();
  void DrawPlaceFlag();
  void DrawHorizon();
  void AntiAlias(bool on);
  void TranslucentMarks(bool on);
  // Camera and object glyphs (perspglyph.cpp), drawn or hit-tested: one
  // object at its pose for the frame; every shown object but the locked
  // camera and GeoH-tracked ones.
  void DrawObjectGlyph(int frame, int object);
  void DrawObjectGlyphs(int frame, int rootCamera);
  // An item's rigid transform made current for the following primitives:
  // the model-view pushed and multiplied, or while picking the pick
  // transform composed with it; the pop undoes it. Pushes do not nest.
  void PushItemTransform(const Transform& xf);
  void PopItemTransform();
  Transform savedPickXform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  // The locked camera's shot image behind the scene at the frame, with
  // "Show Image" on (perspbackground.cpp); the buffer a converted frame
  // lands in, kept for the next.
  void DrawBackgroundImage(int frame);
  std::vector<uint8_t> imagePixels;
  // The view's following at each set-up (perspfollow.cpp): a lock kept on
  // the scene's active object while "Stay Locked to Host" is on; "Pan To
  // Follow"'s offset onto the selection at the frame (false: unchanged).
  void FollowHost();
  bool PanToFollow(int frame);
  // One frame (perspstereo.cpp; offscreen 1 for a preview movie frame):
  // mono, or with "Stereo Display" the two eyes combined by the stereo
  // display mode (false: no eye arrays, render mono); one eye's pass, the
  // reduced one for a preview frame without all viewport items.
  void GrittyDraw(int offscreen, int frame);
  bool StereoApplies();
  bool RenderStereo(int offscreen, int frame);
  void RenderEye(int offscreen, int frame);
  std::vector<uint8_t> leftEyePixels, rightEyePixels;  // RGBA read-backs, kept between frames
  size_t eyePixelCount = 0;
  struct PreviewOptions* previewOptions = nullptr;  // while a preview movie is written
  // The frame the scene pass is drawing (a preview movie's own), -1 outside it.
  int drawFrame = -1;

  // Grid kinds (perspgridkind.cpp): the grid's transform at the frame
  // being drawn (else the view's); the object grids of kinds 8-13 (a
  // selected mesh makes a custom grid at its place instead); the custom
  // grid fitted to the edit mesh's face or vertices or the selected solved
  // trackers; the whole solution moved so that the grid is the floor
  // (false when the grid cannot be inverted); the "Grid" popup's items
  // (false for other ids).
  void GridTransform(Transform* out);
  void SetObjectGrid(int kind);
  void FitCustomGrid();
  bool MakeGridTheGround();
  bool GridCommand(int id);

  // OpenGL (perspgl.cpp).
  void CreateGLResources(HWND hwnd);
  void Paint();
  void ReleaseMeshTextures();
  void ReleaseMeshGLData(int meshRow);
  void ReleaseGLResources();
  // The toolbars' button states from the view and the scene.
  void UpdateToolbarStates();
  // The toolbar set from the presets, else "pertool14.xml" (perspbars.cpp),
  // with its buttons bound to their mouse modes.
  void LoadToolbars();
  void SaveToolbarsAsDefaults();
  void RestoreFactoryToolbars();
  // The navigation button (40367 pan .. 40371 2-D pan) a drag would press
  // now; Ctrl or Command held clears the latched modifier.
  int NavigationButton();

  // Identity and owner.
  QilI* scene = nullptr;
  int paneInstance = 0;
  int isFloating = 0;
  int hiResLevel = 0;
  Perspect* sourceView = nullptr;
  int64_t modeSwitchTime = 0;
  HWND window = nullptr;

  // Mode, freeze and lock.
  PerspectMode* activeMode = nullptr;
  int freezeFrame = -1;
  int lockObject = -1;
  int64_t restoreLockRuid = 0;
  int lockToHost = 0;

  // View camera: right, up and backward axes, then the position.
  double viewLocation[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, -100, 10};
  double fov = 0;
  double offset2D[2] = {0, 0};
  double zoom2D = 1;

  // Grid.
  int gridMode = 0;
  double gridPos = 0;
  int gridObject = -1;

  // Display switches.
  int showGrid = 1, showPinsAsLines = 0, showHandles = 1, showBones = 1, showWedge = 1, showRotoMask = 0;
  int showOnlyLocked = 0, isolateLayer = 0, isolateRGB = 0, showSolid = 0, outlineSolid = 0, toonView = 0;
  int lightWire = 0, occludeWire = 0, showImage = 0, showHorizon = 0, lockPosOnly = 0, navModifier = 0;
  int panToFollow = 0, showStereo = 0;
  WFPreset* toolbarSettings = nullptr;  // owned detached "Movable Toolbar Settings"

  // Derived view values.
  double worldSize = 100, nearClip = 1, farClip = 500;
  double jitterX = 0, jitterY = 0;
  double subframeOffset = 0;  // the preview sample's time past the frame, in frames
  int stereoEye = 0;
  float aaLineWidth = 0, wireLineWidth = 1;
  int clientWidth = 0, clientHeight = 0, backingWidth = 0, backingHeight = 0;
  double pixelScale = 1;
  float pixelScaleF = 1;
  double aspectScale = 1;

  // Overlay state.
  int placeFlag = 0;
  double placePoint[3] = {}, placeDirection[3] = {};
  std::vector<double> lassoPoints;  // x, y pairs
  // "Add Card" while it drags: the card's four corners on the lasso plane,
  // drawn dashed like the lasso so the card shows even edge-on or hidden.
  std::vector<double> cardOutline;
  // The alpha brush under the cursor: world position and facet normal.
  int paintMarkShown = 0;
  double paintMarkPos[3] = {}, paintMarkNormal[3] = {};

  // Picking: the pass's local-to-camera transform and projection diagonal
  // kept on the CPU for the batch hit tests, the pick point and the nearest
  // hit so far.
  int picking = 0;
  Transform pickXform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  double pickDiag[3] = {1, -1, -1};
  POINT pickPoint{0, 0};
  PickRecord pickRecord;

  // The passes' scratch arrays (persppass.cpp), emptied by each pass and
  // kept for the next: 3 floats per vertex and one tag per vertex (a colour
  // word when drawing, an item row when picking).
  std::vector<float> scratchVertices;
  std::vector<int> pickTags;
  // Appends one vertex and its tag, growing both by the passes' rule.
  void AddTaggedVertex(const double* position, int tag);
  void ClearScratch();
  // Hands vertices first .. first + count - 1 of the scratch array to the
  // batch hit test with the pick point and record (index -999999: the tags).
  void HitTestScratch(int mode, int first, int count, int kind, int index, double depthFactor, int subIndex);
  // Draws the tagged runs (one colour and one draw call per run) or hit-tests them.
  void TaggedRuns(unsigned primitive, int hitMode, int kind);

  // Two-button navigation (perspmaya.cpp): 1 when it took the mouse message.
  int TwoButtonNavigate(UINT msg, int x, int y, WPARAM wParam, int alt);
  void ChangeTwoButtonKind(int kind, int x, int y);
  void EndTwoButtonNavigation(bool cancel, bool fromCaptureChange);
  void TwoButtonStatus(bool empty);

  // The nearest item under the client point at the frame, a new item for
  // the caller, or null; a handle hit gives its code instead. Level 0 tests
  // everything, 1 leaves out the meshes and their handles, 2 the meshes.
  Thing* PickThing(int frame, POINT point, int* handleCode, int level);
  void PickMeshes(int frame);
  // The viewport note (table 15) under the client point at the frame, the
  // last row first, or -1; only while View > Show Notes is on.
  int HitTestNotes(int frame, int x, int y);

  // The trackers: symbols at solved and seed positions, link lines, and in
  // a locked view the shot's unsolved trackers on their image rays (persptrk.cpp).
  void DrawTrackers(int frame);
  void DrawPlanarOutlines(int frame);
  bool TrackerVisible(int t);
  // The same rule with the row's owner and selection already read.
  bool TrackerVisible(int owner, bool selected) const;
  // The point just beyond the near plane on the view's ray through the
  // normalised image point (u, v) of a shot of the aspect.
  void ImageRayPoint(double u, double v, double aspect, double out[3]);
  // The point three times the near distance from the eye towards a
  // 360-degree image position (u longitude, v latitude) about the camera's
  // axes at the frame.
  void VrRayPoint(int camera, int frame, double u, double v, double out[3]);

  // The flexes: line strips, the selected unsolved flex's control points
  // and the end points as squares (perspflex.cpp).
  void DrawFlexes(int frame);
  // Inserts a seed point into the flex at the curve position nearest the
  // client point and selects it (inside the caller's undo hold); the alert
  // sound when no part of the curve lies in front of the eye.
  void AddFlexPoint(int flex, int frame, POINT point);
  void DrawFlexPointSquare(const Vector* centre, const Vector* up, const Vector* right, int flex, int sub,
                           double factor);

  // The extra points as view-facing crosses; one light as a view-facing
  // disc and its rays through their two trackers. Draw or pick (persppass.cpp).
  void DrawExtraPoints();
  void DrawLight(int light, int frame);
  // The selected meshes' pins at the frame while the pin mode is active in
  // a locked view (perspmeshpins.cpp); picked as kind -3, mesh, pin.
  void DrawMeshPins(int frame);
  int pickedFace = -1, pickedVertex = -1, pickedPin = -1;

  // OpenGL and UI resources.
  MyGLView* glView = nullptr;
  int npotTextures = 0;
  std::vector<MeshTexture*> meshTextures;  // per mesh row, owned (persp/pertexture.h)
  std::vector<PerspMeshBuffers*> meshBuffers;  // per mesh row, owned (persp/permeshbuf.h)
  OGLFont* font = nullptr;
  OGLIcons* icons = nullptr;
  OGLIcons* burnStrip = nullptr;         // made on first use
  OGLIcons* previewBurnStrip = nullptr;  // the preview movie's, set while it renders
  OGLMovableBars* toolbars = nullptr;
  void* tipHolder = nullptr;  // made and freed with the GL resources (persptiphook.h)
  void* barHost = nullptr;  // the toolbars' drag-mode adapters (perspbars.cpp)
  std::vector<uint32_t> lineIndexBuffer;
  HMENU viewMenu = nullptr;
  uint32_t shadowFbo = 0;
  // Shadow maps (perspshadow.cpp): the last map read back, its edge, the
  // frame buffer's render buffers and the binding to restore.
  std::vector<uint8_t> shadowMap;
  int shadowMapSize = 0;
  uint32_t shadowColorRb = 0, shadowDepthRb = 0, savedFbo = 0;

  // Mouse drag.
  int dragKind = 0;
  int dragStartX = 0, dragStartY = 0;
  int dragMoved = 0;
  HCURSOR savedCursor = nullptr;
  int handleCode = 0;
  double savedZoom = 1;
  int edgeFlags = 0;
  double edgeStartAngle = 0;
  int modifierState = 0;
  int modeOwnsStatus = 0;
  int64_t noteRuid = 0;            // the note a note move drags
  double noteStart[2] = {0, 0};    // its location at the press

 private:
  void RunCommand(int id, int code);
  void StepFrozenFrame(int id);
  void AnimationStep();
  bool DragFrames(int frame, Transform* item, Transform* basis, bool* local);
  bool DragAxis(int f, int x, int y, Transform* t, Transform* basis, bool* local, double a[3], double* l0, double* l1);
  bool AxisParameter(int frame, int x, int y, const double o[3], const double a[3], double* lambda);
  bool EdgePlaneHit(int frame, int x, int y, double* hx, double* hy);
  void OnCreate(HWND hwnd);
  void OnDestroy(HWND hwnd);
  void PaintWithoutGL();
  LRESULT OnMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void LeftDown(WPARAM wParam);
  void LeftUp(WPARAM wParam, bool fromCaptureChange);
  void RightDown(WPARAM wParam, LPARAM lParam, bool fromCaptureChange);
  void RightUp(LPARAM lParam);
  void MouseMove(WPARAM wParam, LPARAM lParam);
  // The pointer's grid point, the selection, the mode and the navigation
  // words on the main window's status line.
  void MouseStatus(int x, int y);
  void ClickSelect(WPARAM wParam, bool alt);
  // The click's undo step: its name, "" when the click already let its hold
  // go, null when it is refused (the alert, no step).
  const char* SelectClicked(Thing* hit, POINT at, bool shift, bool alt, WPARAM wParam);
  const char* SelectClickedTracker(int t, bool shift, bool alt, WPARAM wParam);
 public:
  // Exactly one tracker is selected, it is not t, and the coordinate-system
  // panel is open or t's object is the stereo partner of the selected one's.
  int CanLinkTo(int t);
 private:
  void EndModeDrag(bool releaseCapture);
  bool StartNoteMove(int x, int y);
  bool StartHandleDrag(int x, int y, WPARAM wParam);
  void EndHandleDrag(bool keep);
  bool SetHandleCursor();
  void MoveNote(int x, int y);
  void EndNoteMove(bool keep);
  void ModifierWatch();
  void Redraw();
};

// The "Align Via Links" dialog's choices, kept between runs.
extern int TheAlignViaLinksOptions;
// The message boxes of the view's mesh and link commands (MessageBox);
// tests see the flags here.
extern int (*ThePerspMessageBox)(HWND owner, const char* text, const char* title, UINT flags);
// The scene's axis mode (0 Z up, 1 Y up, 2 Y up left-handed); any other
// stored value is read as 0 and logged once.
int PerspAxisMode(QilI* scene);
// The part of a W x H shot image (of the aspect) the view's 2-D zoom and
// pan window shows: first column and row (rows from the bottom), their
// counts, the raster position in device coordinates and the pixel zoom;
// false when none of it is visible. The drawing of such bottom-up
// blue-green-red pixels (rows padded to 4 bytes), which makes no GL call
// for an invisible image.
struct PerspBackgroundRect {
  int c0 = 0, r0 = 0, nc = 0, nr = 0;
  double rx = 0, ry = 0, zoomX = 1, zoomY = 1;
};
bool PerspBackgroundWindow(const Perspect* view, int W, int H, double aspect, PerspBackgroundRect* out);
void PerspDrawBackgroundPixels(Perspect* view, const uint8_t* bgr, int W, int H, double aspect);
// The grey anaglyph over rows of RGBA eye pictures: the right eye's red,
// green, blue become the left eye's grey (sum / 4) where channel bit 0x08,
// 0x10, 0x20 is set, else its own grey; alpha stays.
class LumaCombineTask : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;
  const uint8_t* left = nullptr;
  uint8_t* right = nullptr;
  int width = 0, channels = 0;
};
// The two kernels over n pixels: LumaCombineTask picks the AVX2 one when
// the processor has it; both give the same bytes.
void LumaCombinePlain(const uint8_t* left, uint8_t* right, size_t n, int channels);
void LumaCombineAVX2(const uint8_t* left, uint8_t* right, size_t n, int channels);
// Combines two w x h RGBA eye pictures (rows from the bottom) into `right`
// by the stereo display mode: interlace (0x100 even rows, 0x200 odd rows
// from the left eye), over/under (0x400), grey anaglyph (0x40, on the pool
// when it has workers) or colour anaglyph (bits 0x01-0x04 from the right
// eye, 0x08-0x20 from the left).
void PerspCombineStereo(int mode, const uint8_t* left, uint8_t* right, int w, int h, ParallelPool* pool);
// The grid's transform of the view: Perspect::GridTransform.
void PerspectGridTransform(Perspect* view, Transform* out);
// The size of a camera's (or a moving object's) glyph: the scene's setting,
// else its preference times the view's world size.
double PerspGlyphSize(Perspect* view, bool camera);
// A tracker's 3-D position at the frame: solved, else its seed when it has
// one; false when it has neither.
bool PerspTrackerPoint(QilI* scene, int t, int frame, double out[3]);
// The edge handle's outline: the rectangle lo-hi at the height lo.z, split
// by the primitive's segments (12 x 12 for other meshes), closed: 2 (nx +
// ny) + 1 points, three doubles each.
void EdgeHandleOutline(QilI* scene, int mesh, const double lo[3], const double hi[3], std::vector<double>* points);
// The first "TrkMesh%02d" name from 1 up that no mesh has.
std::string PerspTrackerMeshName(QilI* scene);
// A new mesh for trackers turned into vertices: that name, the kind
// "TrackerMesh", back faces shown, a colour from the clock, parented to the
// active object when that is a moving object. -1 without a mesh maker.
int PerspNewTrackerMesh(QilI* scene);

// Monotonic clock ticks (nanoseconds) and the seconds between two of them.
int64_t PerspClockNow();
double PerspClockSeconds(int64_t from, int64_t to);

// The window class "Perspect", registered once at start-up.
void RegisterPerspectClass();
LRESULT PerspectWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The main menu's "Floating Perspective": toggles the floating view when only
// one is allowed, else opens another; the window or null.
HWND OpenFloatingPerspective(QilI* scene);
// The process-wide count of open floating perspective windows.
int FloatingPerspectiveCount();
// The view of a "Perspect" window, or null.
Perspect* PerspectOf(HWND hwnd);
// The mode a held key put in place for one click or drag, or null.
PerspectMode* PerspTemporaryMode();
// The point the view orbits, pans and dollies about, in world coordinates.
void NavigationPivot(Perspect* view, double out[3]);
// Moves the view's camera sideways and up by a mouse motion in pixels.
void NavigatePan(PerspectMode* mode, Perspect* view, int dx, int dy, int slowly);
// The camera filming the object: the host chain followed until an object
// hosts itself. A cyclic chain stops after as many steps as there are
// objects, and the walk's last row is taken.
int PerspFilmingCamera(QilI* scene, int object);
// A tracker's colour word in the perspective view: flashing, selected,
// linked across objects to the selection (flagged in `opposite`), its own
// colour, or for the no-colour word the colour of its kind.
int PerspTrackerColour(QilI* scene, int t, bool planar, const Tab<uint8_t>* opposite = nullptr);
// Ray `ray` of the light's two tracker lists: false past the shorter list,
// for -1 or a row outside the tracker table.
bool LightRayTrackers(QilI* scene, int light, int ray, int* a, int* b);
// Shows the lock button (40100) released in every toolbar of the view.
void ReleasePerspectLockButton(Perspect* view);

// The answer to the Maya-style navigation question, preference mayaNav:
// -1 ask, 0 no, 1 yes. Read where it is used, so it follows every change.
int PerspMayaNav();

// The mesh floor's services, installed at start-up: drops a mesh row's GL
// cache entry; a mesh's selection state. Unset: nothing is dropped, no mesh
// is selected and a toggle does nothing.
extern void (*ThePerspMeshCacheDrop)(QilI* scene, int meshRow);
struct PerspMeshSelection {
  bool (*isSelected)(QilI* scene, int mesh) = nullptr;
  void (*setSelected)(QilI* scene, int mesh, bool on) = nullptr;
};
extern PerspMeshSelection ThePerspMeshSelection;
// Spinal editing around the 3-D move (mode 1) and rotate (mode 2) drags,
// installed at start-up; unset members do nothing.
struct PerspSpinal {
  void (*begin)(QilI* scene, int mode) = nullptr;
  void (*drag)(QilI* scene) = nullptr;
  void (*release)(QilI* scene) = nullptr;
  void (*abandon)(QilI* scene) = nullptr;
};
extern PerspSpinal ThePerspSpinal;
// Deletes one texture when its name is not 0 (the view's context current).
void DeleteGLTexture(uint32_t name);
// Whether the space-separated list holds the word exactly.
bool HasExtensionWord(const char* list, const char* word);
