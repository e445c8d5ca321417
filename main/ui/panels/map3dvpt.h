// The orthographic mapping of a viewport: 3-D points to the client pixels of
// a "Viewport" window, through its view transform, centre and zoom. It has
// no camera: the camera-space queries answer zeros.
#pragma once

#include "camview/map3d.h"

class Viewport;

class Map3DVpt : public Map3D {
public:
  explicit Map3DVpt(Viewport* view) : view(view) {}
  // Copies the object transform (null: identity) into P; frame and camera
  // are not used.
  void Setup(const Transform* objectXform, int frame, ObjRef* camera) override;
  int ProjectPoint(const double p[3], Map3DPixel* out, int* inFront) override;
  int ProjectDirection(const double d[3], Map3DPixel* out) override;
  void ToCamera(const double p[3], double out[3]) override;
  void ToCameraDirection(const double d[3], double out[3]) override;
  int ProjectCameraPoint(const double c[3], Map3DPixel* out) override;
  int HasCamera() override { return 0; }
  int Is360VR() override { return 0; }
  int GetVRWidth() override { return 0; }
  int GetVRHeight() override { return 0; }
  int GetImageWidth() override { return 0; }
  int GetImageHeight() override { return 0; }
  double GetScaleX() override { return 1.0; }
  double GetScaleY() override { return 1.0; }
  double GetOffsetX() override { return 0.0; }
  double GetOffsetY() override { return 0.0; }
  double GetNearClip() override { return 1.0; }
  int GetCamera() override { return -1; }

  Viewport* view;

private:
  int Project(const double q[3], Map3DPixel* out);
};
