/*
 * Sets up and tears down the run-time state of a scene, and makes sure that the scene's presets
 * hold a usable splash layout. The constructor copies preferences into members once, so a later
 * preference change does not reach them through this code. The destructor gives back what the
 * scene owns, partly through release hooks that other code installs. The splash path first looks
 * without creating, and opens a store change only when the layout is missing or unsuitable.
 */
#include "scene/qili.h"

#include <cstdlib>

#include <strings.h>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "platform/kernel.h"
#include "platform/menu.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/prefids.h"
#include "scene/sceneseen.h"
#include "script/text/xmlnode.h"

QilI::QilI(int secondaryFlag) : secondary(secondaryFlag) {
  openTime = MonotonicTicks();
  lastSaveTime = openTime;
  floatPanel = PrefInt(PrefId::FloatPanel);
  // Both events are auto-reset and start unsignalled: one signal lets one wait through, and the
  // first wait blocks until then.
  autoSaveEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  playbackEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  oglCamera = PrefInt(PrefId::OglCam);
  ogl3d = PrefInt(PrefId::Ogl3d);
  swRender = PrefInt(PrefId::SwRender);
  // The base value has every bit that the preferences below control clear, so OR alone is enough.
  // With only ShadowEna on, the result is 0xC16AED.
  unsigned flags = 0xC162ED;
  if (PrefInt(PrefId::ShadowEna)) flags |= 0x800;
  if (PrefInt(PrefId::ShowTrails)) flags |= 0x100;
  // This preference holds bits already at their flag positions, not a yes or no: a value of 1
  // would set nothing here.
  flags |= static_cast<unsigned>(PrefInt(PrefId::ShowSolid)) & 0x300010u;
  if (PrefInt(PrefId::PrefetchEna)) flags |= 0x8000;
  viewFlags = flags;
  taffyFlags = static_cast<unsigned>(PrefInt(PrefId::TaffyFlags));
  // Packs four switches into one mask: camera and preview alone give 4 | 2 = 6.
  burnWhere = (PrefInt(PrefId::BurnCamera) ? 4 : 0) | (PrefInt(PrefId::BurnPerspective) ? 1 : 0) |
              (PrefInt(PrefId::BurnPreview) ? 2 : 0) | (PrefInt(PrefId::BurnSaveSeq) ? 8 : 0);
  burnWhat = PrefInt(PrefId::BurnWhat);
  wholeAffectsMeshes = PrefInt(PrefId::DefaultWam);
  searchFromSolved = PrefInt(PrefId::SrchSolved);
  keyAllPoints[0] = keyAllPoints[1] = PrefInt(PrefId::KeyAllPoints);
  groupByColor = PrefInt(PrefId::GroupColor);
  showPathsFor = PrefInt(PrefId::ShowPath);
  showSeedKeys = PrefInt(PrefId::ShowSeedKeys);
  objectColorPath = PrefInt(PrefId::ObjectColorPath);
  timeBarBackground = PrefInt(PrefId::TbarBkgInit);
  keyAutogen = PrefInt(PrefId::Autogen);
  autoSmooth = PrefInt(PrefId::Autosmooth);
  showViewportSpacing = PrefInt(PrefId::ShowViewportSpacing);
  greenScreenOverlayAlpha = PrefDouble(PrefId::GscreenOverlayAlpha);
  if (!secondary) {
    layoutName.Set("Camera");
    rightClickMenus = LoadMenu(AppInstance, kRightClickMenus);
  }
}

QilI::~QilI() {
  // Null for a secondary scene, which loads no menu.
  if (rightClickMenus) DestroyMenu(rightClickMenus);
  if (autoSaveEvent) CloseHandle(autoSaveEvent);
  if (playbackEvent) CloseHandle(playbackEvent);
  // The hooks take the scene itself, so they run here, while its members still exist. A hook is
  // null until its owner installs it.
  if (releaseSelectionList) releaseSelectionList(this);
  if (releaseCamOverlays) releaseCamOverlays(this);
  if (releaseMeshCaches) releaseMeshCaches(this);
  if (releaseViewFragRenderer) releaseViewFragRenderer(this);
  // The image sources belong to the image layer, which closes them at
  // shut-down; a scene that is destroyed earlier closes what it still lists.
  CloseShotImages(this);
  // The list holds bare malloc'd pointers, so each text is freed one by one.
  for (int i = 0; i < pendingLines.Count(); ++i) std::free(pendingLines[i]);
  for (int i = 0; i < customMeshes.Count(); ++i) std::free(customMeshes[i]);
  DropCamMouseTool();
  if (windowLayout) windowLayout->Release();
  if (clipXml) clipXml->Release();
  ForgetSceneFilesSeen(this);
}

namespace {
constexpr char kSplash[] = "Splash";
constexpr char kSplashPane[] = "splash";  // the stored name of pane type 26

// The layout set of the scene source's "Current"; created where the store
// allows.
WFPreset* SceneLayoutSet(int noCreate) {
  if (!TheWFPStore || TheWFPStore->NSource() <= WFSRC_SCENE) return nullptr;
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_SCENE), "Current", "CompletePreset", noCreate);
  return TheWFPStore->FindChildOfType(current, "Viewport Layouts", "Viewport Layouts", noCreate);
}

// A splash layout whose first pane covers the whole view area.
bool IsWholeSplash(const WFPreset* layout) {
  // Only the first value is examined. Its type is tested before the array is read, and the last
  // four of its eight numbers are ignored.
  if (layout->ValueCount() < 1) return false;
  const WFValue* pane = layout->Value(0);
  if (pane->valuetype != WFVT_octet || !pane->name || AsciiCaseCompare(pane->name, kSplashPane) != 0) return false;
  const double* r = pane->Array();
  return r[0] == 0 && r[1] == 0 && r[2] == 1 && r[3] == 1;
}
}  // namespace

void QilI::UseSplashLayout() {
  WFPreset* set = SceneLayoutSet(1);
  int at = set ? set->FindChildIndexByName(kSplash) : -1;
  // A null set leaves the index at -1, so the test stops before the set is used.
  if (TheWFPStore && (at < 0 || !IsWholeSplash(set->Child(at)))) {
    // Inside the main window's creation the view area gets here while the
    // window's view state holds the store: the layout joins that change.
    WFPStoreUnit unit("Create splash layout", WFP_BEGIN_TAG);
    set = SceneLayoutSet(0);
    if (set) {
      at = set->FindChildIndexByName(kSplash);
      if (at >= 0) set->DeleteChild(at);
      WFPreset* layout = new WFPreset;
      layout->SetName(kSplash);
      layout->SetType("ViewLayout");
      // The first four numbers are those IsWholeSplash tests, so the next call accepts this layout
      // and changes nothing.
      const double whole[8] = {0, 0, 1, 1, 0, 0, 1, 1};
      layout->AppendValue(WFValue::NewArray(WFVT_octet, kSplashPane, whole, 8));
      set->InsertChild(layout, -1);
    }
  }
  // Set even when there is no store or no layout could be made.
  layoutName.Set(kSplash);
}

void SelectSplashLayout(QilI* scene) { scene->UseSplashLayout(); }

void (*TheBatchLog)(QilI* scene, const char* text) = nullptr;
