// A tiny in-memory scene for the tests of the erratic-tracker detector's
// set-up: the objects' shot rows, the shots' fields and one image set per
// shot row. Every read is logged so a test can check what was read, how and
// in which order.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/erratic.h"

// A shot's image set. Without an image source the size is 1920 by 1080, as
// the shots report it.
class FakeErraticImages : public ErraticShotImages {
 public:
  bool hasSource = true;
  int width = 64, height = 48;
  bool throwOnHeight = false;  // stands for a frame read that fails
  std::vector<std::string>* log = nullptr;

  int GetWidth() override {
    if (log) log->push_back("width");
    return hasSource ? width : 1920;
  }
  int GetHeight() override {
    if (log) log->push_back("height");
    if (throwOnHeight) throw std::runtime_error("frame read failed");
    return hasSource ? height : 1080;
  }
};

struct FakeErraticShot {
  double aspect = 1.0;
  int start = 0, stop = 0;
  int vrmode = 0;
};

class FakeErraticScene : public ErraticSceneView {
 public:
  std::vector<int> objectShot;  // ObjF::Shot of each object
  std::vector<FakeErraticShot> shots;
  std::vector<FakeErraticImages> images;  // fill, then call Publish()
  std::vector<std::string> log;

  // Makes the image sets visible through ShotAccess (after `images` stops
  // growing, since the table holds pointers into it).
  void Publish() {
    access.Clear();
    for (FakeErraticImages& im : images) {
      im.log = &log;
      access.Add(&im);
    }
  }

  int GetInt(int a0, int a1, int a2, int a3) override {
    log.push_back("int " + Path(a0, a1, a2, a3));
    if (a0 == A_OBJ && a2 == ObjF::Shot) return objectShot.at(a1);
    if (a0 != A_SHOT) return 0;
    const FakeErraticShot& s = shots.at(a1);
    switch (a2) {
      case ShotF::Start:
        return s.start;
      case ShotF::Stop:
        return s.stop;
      case ShotF::VrMode:
        return s.vrmode;
    }
    return 0;
  }

  void Get(int type, void* dst, int len, int a0, int a1, int a2, int a3) override {
    log.push_back("get " + std::to_string(type) + " " + std::to_string(len) + " " +
                  Path(a0, a1, a2, a3));
    if (a0 == A_SHOT && a2 == ShotF::ImageAspect && type == DT_DBL && len == 8)
      std::memcpy(dst, &shots.at(a1).aspect, 8);
  }

  Tab<ErraticShotImages*>& ShotAccess() override { return access; }

 private:
  static std::string Path(int a0, int a1, int a2, int a3) {
    return std::to_string(a0) + "," + std::to_string(a1) + "," + std::to_string(a2) + "," +
           std::to_string(a3);
  }
  Tab<ErraticShotImages*> access;
};
