// The erratic-tracker detector over the real scene: database reads go
// straight to the scene, the shots' image sets are the scene's own
// ShotImages seen through ErraticShotImages.
#pragma once

#include <memory>
#include <vector>

#include "core/erratic.h"

class QilI;
class ShotImages;

class ShotErraticImages : public ErraticShotImages {
public:
  explicit ShotErraticImages(ShotImages* images) : images(images) {}
  int GetWidth() override;
  int GetHeight() override;

  ShotImages* images;
};

class QilIErraticView : public ErraticSceneView {
public:
  explicit QilIErraticView(QilI* scene) : scene(scene) {}

  int GetInt(int a0, int a1, int a2, int a3) override;
  void Get(int type, void* dst, int len, int a0, int a1, int a2, int a3) override;
  // Follows the scene's current image sets, one entry per shot row. An
  // entry handed out stays valid while this view lives; after the shots
  // change it shows the image set of its row at the next call.
  Tab<ErraticShotImages*>& ShotAccess() override;

  QilI* scene;

private:
  std::vector<std::unique_ptr<ShotErraticImages>> wrappers;
  Tab<ErraticShotImages*> access;
};
