// QilI: the scene interface object (TheSceneInterface). It is the scene
// database (its Scene part) together with the accessor families over the
// tables and the run-time working state of a scene: file name, active
// object, current frame, play range, view and panel settings and the
// window handles of the main window.
//
// One main object lives from start-up to shut-down (made after the preset
// store, before the main window). File Merge makes a secondary one for the
// other scene and destroys it after the merge. Used on the main thread and,
// while the user interface waits, by the solver and batch threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "curves/access/flexaxs.h"
#include "core/base/win32.h"
#include "roto/access/rotoaccess.h"
#include "scene/camdrag.h"
#include "scene/types/datatypes.h"
#include "scene/objaxs.h"
#include "scene/scene.h"
#include "scene/sceneaxs.h"
#include "scene/shotaxs.h"
#include "scene/viewstate.h"
#include "tracker/access/trackeraxs.h"

// Accessor families without data of their own; their owners add functions.
class XmlNode;
class Thing;
class GMCache;  // mesh/data/gmcache.h
class FragRenderer;  // camview/fragrender.h
// GeoH questions about a mesh (geoh/access/geohlinks.cpp): deformed when its
// parent object has a GeoH child without meshes of its own; a GeoH mesh
// also when that parent is itself a GeoH object.
class MeshAccess {
public:
  static int IsDeformed(QilI* scene, int mesh);
  static int IsGeoHMesh(QilI* scene, int mesh);
};
class LightAccess {};
// The shot's per-frame blip lists in table 7 (defined in tracker/blipaxs.cpp).
// Every change goes through the scene's undoable operations and so belongs
// to the caller's hold.
class BlipAccess {
public:
  // frame < 0: the shot's row becomes an empty table; otherwise the frame's
  // list, when it has one, is emptied (the list stays).
  void ClearBlips(int shot, int frame);
  // Appends blip to the frame's list (made first when missing); its index.
  int AddBlip(int shot, int frame, const Blip& blip);
  // A new locked tracker of `object` from the trail through blip `index`
  // of `frame`; its row, or -1 (one log line) when the shot's channel or
  // the trail's links are out of range.
  int TrackerFromBlips(int object, int frame, int index);
  // TrackerFromBlips for each of `count` trails in order (blip indexes[k]
  // of frames[k]): the same trackers in the same rows.
  void TrackersFromBlips(int object, int count, const int* frames, const int* indexes);
};
class PhaseAccess {};
class NoteAccess {};

class CamMouseOverlay;   // camview/cammouseoverlay.h
class CamOverlayPoints;  // camview/overlaypoints.h

// The camera view's current mouse tool (owned by the scene interface).
class CamMouseTool {
public:
  virtual ~CamMouseTool() = default;
};

constexpr int kPanelCount = 16;

class QilScene : public SceneAccess,
                 public Scene,
                 public ShotAccess,
                 public TrackerAccess,
                 public ObjectAccess,
                 public MeshAccess,
                 public LightAccess,
                 public BlipAccess,
                 public RotoAccess,
                 public FlexAccess,
                 public PhaseAccess,
                 public NoteAccess {
public:
  QilScene() = default;
};

// The views' right-click menus and the positions of their popups.
constexpr int kRightClickMenus = 152;
enum RightClickPopup : int {
  kPopupPerspect = 0,
  kPopupCamView = 1,
  kPopupViewport = 2,
  kPopupCheckline = 3,
  kPopupGreditHierGraff = 4,
  kPopupGreditCanvas = 5,
  kPopupGreditHierTrax = 6,
  kPopupGreditYard = 7,
  kPopupGreditDummy = 8,
  kPopupPaneTypes = 9,
  kPopupRivadAduro = 11,
  kPopupTopTabber = 12,
  kPopupPhaserHit = 13,
  kPopupPhaserMiss = 14,
  kPopupSolverView = 15,
  kPopupParlune = 16,
  kPopupUndoRedoList = 17,
  kPopupGeoHAdvanced = 18,
  kPopupTimeBar = 19,
  kPopupCamDummy = 20,
  kPopupAxisControl = 21,
  kPopupKurveCorrector = 22,
  kPopupPresetManager = 23,
  kRightClickPopupCount = 24,
};

class QilI : public QilScene {
public:
  // A secondary object (File Merge) has no DrawDib handle, button images or
  // menu, and an empty viewport layout name.
  explicit QilI(int secondary);
  ~QilI();
  QilI(const QilI&) = delete;
  QilI& operator=(const QilI&) = delete;

  QilI* Qil() override { return this; }
  const QilI* Qil() const override { return this; }

  // Makes the "Splash" viewport layout current, creating it in the scene's
  // presets when it is missing or not a single splash pane.
  void UseSplashLayout();

  int secondary = 0;
  // Window handles, assigned by the window layer: the main window, the
  // status line, the play bar (carrying the frame field 1067), and the tool,
  // control and panel windows in the remaining slots.
  HWND mainWindow = nullptr;
  HWND statusWindow = nullptr;
  HWND playBar = nullptr;
  HWND windowSlots[89] = {};
  Tab<HWND> viewWindows;        // every open view window
  // The views floating in windows of their own, in order of registration,
  // each at most once (ui/viewrefresh.h).
  Tab<HWND> floatingViewList;
  HWND errorView = nullptr;
  HWND holdToolWindow = nullptr;  // the hold-region tool (panels/holdtoolui.h)
  // The main window's bars: the room tab bar ("TopTabber") and the four tool
  // bars; null while they do not exist.
  HWND roomTabBar = nullptr;
  HBITMAP panelIcons = nullptr;  // 16 x 16 cells with alpha, by the rooms' icon_id; not owned
  HWND mainToolbar = nullptr, unredoBar = nullptr, supportBar = nullptr, selectorBar = nullptr;
  // The main window's tracker flash (timer 3): ticks so far and the state
  // the views read, 1 on, 0 off, -1 ended.
  int flashTicks = 0;
  int flashState = -1;
  uint64_t lastSceneStartTime = 0;  // MonotonicTicks when a scene was opened or started
  // The parsed window layout document (ui/winlayout.h), or null; the scene
  // holds one reference.
  XmlNode* windowLayout = nullptr;  // released with the scene
  uint64_t windowLayoutStamp = 0;  // of the layout file tried last
  uint64_t windowLayoutRefused = 0;  // of the user's layout file refused last: told once, not read again
  int windowLayoutFaultSaid = 0;  // a layout that cannot be applied was logged
  int documentEdited = 0;       // the main window's edited mark, as last set
  int viewCounter = 0;
  Str fileName;                 // empty for a new scene
  int refreshCounter = 0;       // read by UpdateAllViews
  uint64_t openTime = 0;        // MonotonicTicks (core/base/errorlog.h)
  uint64_t lastSaveTime = 0;     // when the file name last advanced to a new version
  // When auto-save last saved, found nothing to save or was answered; the
  // later of this and lastSaveTime starts its interval (ui/panels/autosave.h).
  uint64_t autoSaveTime = 0;
  // The file name advanced to a new version whose older versions are to be
  // pruned once the new file has been written.
  int pruneVersionsDue = 0;
  int panelPair[2] = {9, -1};
  int floatPanel = 0;           // preference 66: 0 docked, 1 one floating carrier, 2 many
  // The control panels, kept consistent by the panel carrier: each panel's
  // window while it is open (its dialog sets and clears the slot), the
  // current panel (-1 none) and its window, and where each panel's floating
  // carrier goes when its view state has no placement ((0, 0): (100, 100)).
  HWND contentWindow = nullptr;  // the main window's view area
  HWND panelWindows[kPanelCount] = {};
  int currentPanel = -1;
  HWND currentPanelWindow = nullptr;
  POINT floatPositions[kPanelCount] = {};
  // 1 while playback runs; 2 asks it to stop. The playback thread reads it
  // at every step and clears it at the end.
  std::atomic<int> playState{0};
  // What the playback thread paces by, published by the main thread when
  // playback starts and at every step (ui/panels/playstep.h), so that the thread
  // never reads the scene: the speed (ui.pbRate: negative backwards, 0.001
  // frame by frame), the active shot's frame rate, and whether a tracking
  // panel is open.
  std::atomic<double> playSpeed{1.0};
  // GeoH scroll tracking: a locked perspective view's wheel tracks the GeoH
  // objects frame by frame; on while the GeoHTrack panel is open.
  int geohScrollTracking = 0;
  std::atomic<double> playFrameRate{24.0};
  std::atomic<int> playTracking{0};
  // Supervised tracking: on while a tracker panel is open (playback and
  // frame steps then track). The panel's Edit Offset button is ui.editOffsets.
  int trackingMode = 0;
  CamMouseTool* camMouseTool = nullptr;
  void DropCamMouseTool() {
    delete camMouseTool;
    camMouseTool = nullptr;
  }
  // The camera views' mouse overlays, asked first the script one, then the
  // tool one, and the script graphics groups; owned, released by the
  // camera view's code through the hook it installs.
  CamMouseOverlay* scriptOverlay = nullptr;
  CamMouseOverlay* toolOverlay = nullptr;
  CamOverlayPoints* overlayPoints = nullptr;
  void (*releaseCamOverlays)(QilI* scene) = nullptr;
  // The meshes' drawing caches by mesh row (mesh/data/gmcache.h), null where
  // none; owned, released by the mesh code through the hook it installs.
  Tab<GMCache*> meshCaches;
  void (*releaseMeshCaches)(QilI* scene) = nullptr;
  // The renderer the views draw meshes with in software (camview/
  // fragrender.h); owned, released by its code through the hook it installs.
  FragRenderer* viewFragRenderer = nullptr;
  void (*releaseViewFragRenderer)(QilI* scene) = nullptr;
  int currentFrame = 0;         // within the active shot
  ObjRef activeObject{0};       // row of the objects table
  int activeShot = 0;           // always the active object's shot
  int playStart = 0, playStop = 0;
  // Views that drag the current frame hold the prefetch demon off while the
  // mouse is down (image/fdemon.h).
  int32_t prefetch_disable_count = 0;
  HWND timeBar = nullptr;
  // The time bar's scale, ranges and drag (ui/panels/tbar.h): frame f begins at
  // pixel nearest(f x tbarPixelsPerFrame) + tbarOffset of the bar.
  double tbarPixelsPerFrame = 1.0;
  int tbarOffset = 0;
  int tbarWidth = 0;             // the bar's client width when the scale was set
  int tbarSavedStart[5] = {0, 0, 0, 0, 0};  // #1 to #4, then the previous range
  int tbarSavedEnd[5] = {10000000, 10000000, 10000000, 10000000, 10000000};
  int tbarDragMode = 0;
  int tbarClickX = 0;            // client x of the right-click that opened the bar's menu
  POINT tbarDragStart{0, 0};
  HCURSOR tbarSavedCursor = nullptr;
  HDC tbarBackDC = nullptr;      // the back buffer, when double buffering
  HBITMAP tbarBackBitmap = nullptr;
  HWND texturePanel = nullptr;   // the texture control panel, while open
  HWND advLensPanel = nullptr;   // the open advanced lens panel (one at a time)
  HWND lensPanelTips = nullptr;  // the Lens panel's tooltip window
  int addLineMode = 0;           // clicks in the camera view add alignment lines
  int lensDragSpinner = 0;       // the Lens panel's spinner under a drag, 0 none
  HWND lightPanelTips = nullptr; // the light panel's tooltip window
  HWND coordPanelTips = nullptr; // the coordinate panel's tooltip window
  int lightDragSpinner = 0;      // the light panel's spinner under a drag, 0 none
  HWND solverPanelTips = nullptr;  // the Solver panel's tooltip window
  int solverDragSpinner = 0;     // the Solver panel's spinner under a drag, 0 none
  HWND xyzPanelTips = nullptr;   // the 3-D object panel's tooltip window
  int xyzDragSpinner = 0;        // the 3-D object panel's spinner under a drag, 0 none
  HWND advSolverWindow = nullptr;  // the Advanced Solver Settings window, while open
  HWND pathFilterWindow = nullptr;  // the Path Filtering Control window, while open
  HWND lockControlsWindow = nullptr;  // the Hard and Soft Lock Controls window while it is open
  HWND vertexCacheDialog = nullptr;  // the vertex-cache dialog, while open
  HWND fineTunePanel = nullptr;     // the Fine-Tune Trackers panel, while open
  HWND stereoPanel = nullptr;       // the stereo geometry panel, while open
  HWND stereoPanelTips = nullptr;   // its tooltip window
  int fineTuneEditControl = 0;      // its value control under an edit, 0 none
  int largeInterface = 0;        // large fonts and marker glyphs
  int offsetKeyDisplay = 0;      // the time bar shows only offset keys
  // Playback (ui/panels/playstep.h): the event the playback thread waits on after
  // each step.
  HANDLE playbackEvent = nullptr;
  // The selection bar's list (ui/panels/toolbar.h), owned: its filler installs the
  // release, so the scene interface needs no selection items of its own.
  Tab<Thing*> selectionList;
  void (*releaseSelectionList)(QilI* scene) = nullptr;
  int playValue0 = 0;
  double playValue1 = 0.001;
  int playValue2 = 0;
  HANDLE autoSaveEvent = nullptr;

  // Interface settings copied from the preferences at construction.
  int oglCamera = 0;            // 62
  int ogl3d = 0;                // 63
  int swRender = 0;             // 199
  unsigned viewFlags = 0;       // display flags
  // Trackers the user asked to find: they flash in the views while
  // flashState is not negative.
  Tab<int> flashTrackers;
  // Set while a worker changes the scene under a modal dialog: views draw
  // nothing of the scene and UpdateAllViews reads none of it; whoever clears
  // it refreshes the views.
  std::atomic<int> viewSuspended{0};
  CamDragState camDrag;         // the camera views' mouse drag
  // The trackers' appearance ("taffy_flags", preference 77): names, dots,
  // radar, alternate colours, ...; the views read it as trackerViewFlags.
  unsigned taffyFlags = 0;
  unsigned& trackerViewFlags = taffyFlags;
  int burnWhere = 0;            // bit 4 camera, 1 perspective, 2 preview, 8 sequences
  int burnWhat = 0;             // 476
  int wholeAffectsMeshes = 0;   // 298
  int searchFromSolved = 0;     // 82
  int keyAllPoints[2] = {0, 0}; // 345
  int groupByColor = 0;         // 75
  int showPathsFor = 0;         // 338
  int showSeedKeys = 0;         // 365
  int objectColorPath = 0;      // 423
  int timeBarBackground = 0;    // 315
  int keyAutogen = 0;           // 73
  int autoSmooth = 0;           // 74
  int showViewportSpacing = 0;  // 447
  // Clicks so far of an object creation under way in a 3-D view (0: none).
  int creationClickCount = 0;
  // Full paths of the custom meshes (malloc'd), sorted, at most 100.
  Tab<char*> customMeshes;
  double greenScreenOverlayAlpha = 0;  // 490
  int showSeedPath = 0;         // the solver locking panel's "Show" toggle
  int wholePath = 0;            // "3D/Whole Path", "Persp/Affect whole path"
  int useAlternateColors = 0;   // trackers show their alternate colour
  ViewStateMembers ui;          // the rest of the settings the view state keeps

  int trackerSortMode = 2;
  Str layoutName;               // current viewport layout
  int roomIndex = -1;
  // Batch processing: 1 while the scanning thread is inside an operation
  // of a job (operations then log instead of asking), the cancel request
  // of "Stop Now" that long operations watch, and the open batch window
  // (none outside a batch run). The flags are shared with the scanning
  // thread, hence atomic.
  std::atomic<int> batchJob{0};
  std::atomic<int> batchCancelFlag{0};
  std::atomic<HWND> batchWindow{nullptr};
  std::recursive_mutex mutex;
  // The clip description scripts hand over ("clipXML"), one reference
  // held, released with the scene; and the source file name scripts set.
  XmlNode* clipXml = nullptr;
  Str sourceFileName;

  // Title and play-bar caches kept by SyncActiveObject.
  Str activeObjectName;
  Str activeShotName;
  int activeShotVrMode = 0;
  int activeShotStart = 0, activeShotStop = 0;
  // Solver output (solver/solverlog.h): the open solver dialog, the output
  // mutex over the pending lines and the scene's output text, when pending
  // lines last went to the dialog, and an optional listener for every line.
  HWND solverDialog = nullptr;
  // The solve the caller asks for and its state (solver dialog, batch,
  // scripts): the phase row to run (-1 the root phase), the run scope (2
  // every phase again, 1 only the target), the automatic-run flag (read as
  // the autoplace step), the stop request (0 running, 1 stopped by a check,
  // 2 stop asked by the user; the Crank's stop flag) and whether a dialog
  // solve is running.
  int solveTargetPhase = -1;
  int solveRunScope = 2;
  int solveAutoRun = 0;
  int solveStop = 0;
  int solving = 0;
  // The running solve's progress, 0 to 1 (solver/solveprogress.h); written
  // by the solve thread.
  std::atomic<float> solveProgress{0};
  std::recursive_mutex outputMutex;
  Tab<char*> pendingLines;  // malloc'd texts
  uint64_t lastFlushTime = 0;
  std::function<void(const char*)> outputListener;
  // The undo record that saved the output text's old value in the open hold,
  // and where it sits in the hold, so the text is recorded once per hold.
  const void* outputUndoRecord = nullptr;
  int outputUndoIndex = -1;

  // Save Sequence's progress: the frame being written, the percentage done
  // and the cancel flag. Written by the writer threads and read by the
  // dialog, so atomic.
  std::atomic<int> outputFrame{0};
  std::atomic<float> outputPercent{0};
  std::atomic<int> outputCancel{0};

  // Long automatic operations (the blip search): the frame in work, the
  // offset added to it when shown, the fraction done, and the stop request
  // the user interface sets. Written by workers, read without locks.
  std::atomic<int> stopFlag{0};
  std::atomic<int> progressFrame{0};
  std::atomic<int> progressFrameOffset{0};
  std::atomic<float> progressFraction{0};
  // Views paint only their background while it is set: a worker replaces
  // the lists they would read (the blip run).
  std::atomic<int> drawingSuspended{0};

  // Per history-menu item, the steps from the current state through it
  // (filled when the undo and redo menus are built).
  Tab<int> undoMenuSteps;
  // The views' right-click menus (menu resource 152), loaded unless
  // secondary; the views take their popups from it by position.
  HMENU rightClickMenus = nullptr;
};

void SelectSplashLayout(QilI* scene);
// The log of the batch window, where operations of a batch job write the
// messages they would otherwise show; start-up installs it, null logs
// nowhere.
extern void (*TheBatchLog)(QilI* scene, const char* text);
// Closes every shot image set of the scene and empties the list.
void CloseShotImages(QilI* scene);

#include "scene/master.h"
