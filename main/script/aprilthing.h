// Script objects that find AprilTag fiducials in images: a detector made
// for one tag family, with its settings and Analyze, and one result object
// per tag found, with its code, centre, corners, quality and pose.
// Detection, homographies and poses come from the apriltag library.
#pragma once

#include <cstdint>
#include <vector>

#include "script/tmsref.h"

struct apriltag_detector;
struct apriltag_family;
struct apriltag_detection;
class ImgBuffer;

// One detector and its family, shared by a detector object and its copies.
struct AprilDetectorCore {
  // `number` 0..7 picks the family; any other gets tagStandard41h12.
  static AprilDetectorCore* Init(int number);
  ~AprilDetectorCore();
  // Appends one new record per tag found; the number of entries in `out`.
  int Detect(ImgBuffer* image, std::vector<struct AprilDetection*>* out);

  apriltag_family* family = nullptr;
  apriltag_detector* detector = nullptr;
  int familyNumber = 0;   // as asked, before the fallback
  int familyIndex = 0;    // the family actually made
  int references = 0;
};

// The name of the family a number makes, and how many bits its detector
// corrects.
const char* AprilFamilyName(int number);
int AprilCorrectableBits(int number);

// One tag found, shared by a result object and its copies.
struct AprilDetection {
  ~AprilDetection();
  apriltag_detection* detection = nullptr;
  int references = 0;
  int imageWidth = 0, imageHeight = 0;
  double fov = 0;      // horizontal, radians
  double tagSize = 0;  // of the black square, in the script's units
};

// Converts rows of 8-bit colour to grey, (R + 2G + B) / 4, into rows of the
// given stride; over the pool when there is one.
void AprilGreyRows(ImgBuffer* image, uint8_t* grey, int stride);

class QilAprilDetThing : public TmsRef {
public:
  QilAprilDetThing(Tamsel* interp, int line, AprilDetectorCore* core);  // shares it
  ~QilAprilDetThing() override;
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  double Compare(TmsRef* other) override;
  const char* TypeName() override { return "QilAprilTagDetector"; }
  void Describe(char* buf) override;
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
  AprilDetectorCore* core;
};

class QilAprilResThing : public TmsRef {
public:
  QilAprilResThing(Tamsel* interp, int line, AprilDetection* record);  // shares it
  ~QilAprilResThing() override;
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  double Compare(TmsRef* other) override;
  const char* TypeName() override { return "QilAprilTagResults"; }
  void Describe(char* buf) override;
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
  AprilDetection* record;
};

// The scene object's method: a detector for script family number n (1..8),
// with reference count 0.
QilAprilDetThing* AprilTagDetector(Tamsel* interp, double n, int line);

// A detector object for the scripts' family number: 1 16h5, 2 25h9, 3
// 36h11, 4 Circle21h7, 5 Circle49h12, 6 Custom48h12, 7 Standard41h12, 8
// Standard52h13; any other number Standard41h12.
TmsRef* NewAprilDetectorThing(Tamsel* interp, int family, int line);
