#include "scene/qili.h"

#include "core/errorlog.h"
#include "platform/kernel.h"
#include "prefs/wfprefs.h"
#include "scene/prefids.h"
#include "scene/shotimages.h"

QilI::QilI(int secondaryFlag) : secondary(secondaryFlag) {
  openTime = MonotonicTicks();
  lastSaveTime = openTime;
  floatPanel = PrefInt(PrefId::FloatPanel);
  autoSaveEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  oglCamera = PrefInt(PrefId::OglCam);
  ogl3d = PrefInt(PrefId::Ogl3d);
  swRender = PrefInt(PrefId::SwRender);
  unsigned flags = 0xC162ED;
  if (PrefInt(PrefId::ShadowEna)) flags |= 0x800;
  if (PrefInt(PrefId::ShowTrails)) flags |= 0x100;
  flags |= static_cast<unsigned>(PrefInt(PrefId::ShowSolid)) & 0x300010u;
  if (PrefInt(PrefId::PrefetchEna)) flags |= 0x8000;
  viewFlags = flags;
  taffyFlags = static_cast<unsigned>(PrefInt(PrefId::TaffyFlags));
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
  if (!secondary) layoutName.Set("Camera");
}

QilI::~QilI() {
  if (autoSaveEvent) CloseHandle(autoSaveEvent);
  // The image sources belong to the image layer, which closes them at
  // shut-down; a scene that is destroyed earlier closes what it still lists.
  for (int i = 0; i < shotImages.Count(); ++i) delete shotImages[i];
  shotImages.SetCount(0);
}

void QilI::UseSplashLayout() { layoutName.Set("Splash"); }

void CloseShotImages(QilI* scene) {
  for (int i = 0; i < scene->shotImages.Count(); ++i) {
    scene->shotImages[i]->Close();
    delete scene->shotImages[i];
  }
  scene->shotImages.SetCount(0);
}

void SelectSplashLayout(QilI* scene) { scene->UseSplashLayout(); }
