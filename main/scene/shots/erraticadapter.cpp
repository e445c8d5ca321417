/*
 * Shows the scene and its shots' image sets through the erratic interfaces, wrapping each set in
 * an adapter that forwards its size calls.
 */
#include "scene/shots/erraticadapter.h"

#include "scene/qili.h"
#include "scene/shots/shotimages.h"

int ShotErraticImages::GetWidth() { return images->GetWidth(); }
int ShotErraticImages::GetHeight() { return images->GetHeight(); }

int QilIErraticView::GetInt(int a0, int a1, int a2, int a3) { return scene->GetInt(a0, a1, a2, a3); }

void QilIErraticView::Get(int type, void* dst, int len, int a0, int a1, int a2, int a3) {
  scene->Get(type, dst, len, a0, a1, a2, a3);
}

Tab<ErraticShotImages*>& QilIErraticView::ShotAccess() {
  const Tab<ShotImages*>& sets = scene->shotImages;
  // Wrappers are only added and then reused.
  while (static_cast<int>(wrappers.size()) < sets.Count())
    wrappers.push_back(std::make_unique<ShotErraticImages>(nullptr));
  access.Clear();
  for (int i = 0; i < sets.Count(); i++) {
    // Each call points the wrappers at the current sets, since a resync may have replaced them.
    wrappers[i]->images = sets[i];
    access.Add(wrappers[i].get());
  }
  return access;
}
