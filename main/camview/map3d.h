// Mappings from 3-D points to positions on an image. A mapping is set up
// for one camera at one frame (an optional object transform applied first)
// and then queried many times; queries allocate nothing and only read.
//
//   Map3DCamView   client pixels of a camera view (its zoom and pan)
//   Map3DShotView  pixels of a shot's images, without a view
//   Map3DUV        normalised image coordinates only
//
// Camera coordinates look along -Z, +X right, +Y up. Normalised image
// coordinates run from -1 at the left (top) edge to +1 at the right
// (bottom) edge. A pixel is two int32s; a value outside their range becomes
// INT32_MIN; conversion rounds to nearest, ties to even.
#pragma once

#include <cstdint>

#include "core/transform.h"
#include "scene/objaxs.h"

class QilI;
class CamView;

// The frame value that stands for the scene's current frame.
constexpr int kMap3DCurrentFrame = static_cast<int>(0xDEADBEEFu);

struct Map3DPixel {
  int32_t x = 0, y = 0;
};

// The lens distortion a camera mapping applies after the perspective
// division: the camera's lens through the lens engine; a lens that moves no
// point gives no engine, which is the identity lens.
class Map3DLensEngine {
 public:
  virtual ~Map3DLensEngine() = default;
  virtual bool Distorts() const = 0;
  // Replaces (x, y) by its distorted position for focal factor f; false
  // when the point lies outside the model's valid range (it is still
  // written).
  virtual bool Distort(double* x, double* y, double f) const = 0;
  // The inverse: replaces a distorted (x, y) by its undistorted position.
  virtual bool Undistort(double* x, double* y, double f) const = 0;
};

class Map3D {
 public:
  virtual ~Map3D();
  // objectXform null: identity. `camera` (may be null: the default) is
  // read and receives the camera row actually used (the root host).
  virtual void Setup(const Transform* objectXform, int frame, ObjRef* camera) = 0;
  // Visible: in front of the camera and inside the lens's valid range.
  // `inFront`, when given, gets the in-front value (360-VR leaves it).
  virtual int ProjectPoint(const double p[3], Map3DPixel* out, int* inFront) = 0;
  virtual int ProjectDirection(const double d[3], Map3DPixel* out) = 0;
  virtual void ToCamera(const double p[3], double out[3]) = 0;
  virtual void ToCameraDirection(const double d[3], double out[3]) = 0;
  virtual int ProjectCameraPoint(const double c[3], Map3DPixel* out) = 0;
  virtual int HasCamera() = 0;
  virtual int Is360VR() = 0;
  virtual int GetVRWidth() = 0;
  virtual int GetVRHeight() = 0;
  virtual int GetImageWidth() = 0;
  virtual int GetImageHeight() = 0;
  virtual double GetScaleX() = 0;
  virtual double GetScaleY() = 0;
  virtual double GetOffsetX() = 0;
  virtual double GetOffsetY() = 0;
  virtual double GetNearClip() = 0;
  virtual int GetCamera() = 0;

  Transform P{};  // object coordinates to homogeneous normalised image coordinates
};

// The shared body of the camera mappings. Subclasses say where the scene
// is, which camera is the default and how normalised coordinates become
// pixels.
class Map3DCameraBase : public Map3D {
 public:
  ~Map3DCameraBase() override;
  void Setup(const Transform* objectXform, int frame, ObjRef* camera) override;
  int ProjectPoint(const double p[3], Map3DPixel* out, int* inFront) override;
  int ProjectDirection(const double d[3], Map3DPixel* out) override;
  void ToCamera(const double p[3], double out[3]) override;
  void ToCameraDirection(const double d[3], double out[3]) override;
  int ProjectCameraPoint(const double c[3], Map3DPixel* out) override;
  int HasCamera() override { return 1; }
  int Is360VR() override { return vr; }
  int GetVRWidth() override { return vrWidth; }
  int GetVRHeight() override { return vrHeight; }

  // Normalised image coordinates after the lens; visible as ProjectPoint.
  int WorldToNormalized(const double p[3], double out[2]);

  Transform V{};                      // object to camera coordinates
  Transform K{};                      // camera to homogeneous normalised image coordinates
  Map3DLensEngine* engine = nullptr;  // owned; null: identity lens
  double f = 0;                       // 1 / tan(hfov / 2)
  double aspect = 1;                  // image aspect of the camera's shot
  double anamorphic = 0;
  int vr = 0;
  int32_t vrWidth = 0, vrHeight = 0;

 protected:
  virtual QilI* Scene() = 0;
  virtual ObjRef DefaultCamera() = 0;
  // Normalised (x, y) to the output pixel.
  virtual void ToPixel(double x, double y, Map3DPixel* out) = 0;
  // Equirectangular (u, v) in shot pixels to the output pixel.
  virtual void VrToPixel(double u, double v, Map3DPixel* out) = 0;
  double NearClipOf(ObjRef camera);

 private:
  // Perspective division and lens of homogeneous (x, y, w); 1 when the
  // lens status is valid.
  int Divide(double x, double y, double w, bool anamorphicBranch, double* ox, double* oy,
             int* front);
  void VrAngles(const double c[3], double* u01, double* v01);
};

class Map3DCamView : public Map3DCameraBase {
 public:
  explicit Map3DCamView(CamView* view) : view(view) {}
  int GetImageWidth() override;
  int GetImageHeight() override;
  double GetScaleX() override;
  double GetScaleY() override;
  double GetOffsetX() override;
  double GetOffsetY() override;
  double GetNearClip() override;
  int GetCamera() override;

  CamView* view;

 protected:
  QilI* Scene() override;
  ObjRef DefaultCamera() override;
  void ToPixel(double x, double y, Map3DPixel* out) override;
  void VrToPixel(double u, double v, Map3DPixel* out) override;
};

class Map3DShotView : public Map3DCamView {
 public:
  // scale: output pixels per image pixel (reported by GetScaleX/Y).
  Map3DShotView(QilI* scene, int camera, double scale);
  int GetImageWidth() override { return vrWidth; }
  int GetImageHeight() override { return vrHeight; }
  double GetScaleX() override { return scale; }
  double GetScaleY() override { return scale; }
  double GetOffsetX() override { return 0; }
  double GetOffsetY() override { return 0; }
  double GetNearClip() override;
  int GetCamera() override { return camera; }

  QilI* scene;
  int32_t camera;
  int32_t shot = -1;
  double scale;

 protected:
  QilI* Scene() override { return scene; }
  ObjRef DefaultCamera() override { return ObjRef{camera}; }
  void ToPixel(double x, double y, Map3DPixel* out) override;
  void VrToPixel(double u, double v, Map3DPixel* out) override;
};

// Normalised coordinates only: the pixel projections are programming errors.
class Map3DUV : public Map3DCameraBase {
 public:
  explicit Map3DUV(QilI* scene) : scene(scene) {}
  int ProjectPoint(const double p[3], Map3DPixel* out, int* inFront) override;
  int ProjectDirection(const double d[3], Map3DPixel* out) override;
  int ProjectCameraPoint(const double c[3], Map3DPixel* out) override;
  int GetImageWidth() override { return 0; }
  int GetImageHeight() override { return 0; }
  double GetScaleX() override { return 1.0; }
  double GetScaleY() override { return 1.0; }
  double GetOffsetX() override { return 0; }
  double GetOffsetY() override { return 0; }
  double GetNearClip() override { return 1.0; }
  int GetCamera() override { return -1; }

  QilI* scene;

 protected:
  QilI* Scene() override { return scene; }
  ObjRef DefaultCamera() override;
  void ToPixel(double, double, Map3DPixel*) override {}
  void VrToPixel(double, double, Map3DPixel*) override {}
};

// t to the nearest int32, ties to even; outside the range INT32_MIN.
int32_t Map3DNearest(double t);
