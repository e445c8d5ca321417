// A scene for the FBX export's tests: one camera on shot 0 of frames 0 to 9
// at 24 frames per second (aspect 16:9), standing still at the origin with
// a 60-degree field of view; exports into the test's folder read back by
// the strict reader.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/readerpool.h"
#include "interchange/filmbox.h"
#include "interchange/tests/fbxread.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "testing/testutil.h"

constexpr double kPi = 3.14159265358979323846;

// Row-vector rotation about one axis by degrees.
inline Transform AxisRotation(int axis, double deg) {
  const double a = deg * kPi / 180, c = std::cos(a), s = std::sin(a);
  Transform t{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  t.m[3 * i + i] = c;
  t.m[3 * i + j] = s;
  t.m[3 * j + i] = -s;
  t.m[3 * j + j] = c;
  return t;
}
inline Transform Mul(const Transform& a, const Transform& b) {
  Transform out;
  XformMul(&out, &a, &b);
  return out;
}

class FilmboxTest : public ::testing::Test {
 protected:
  FilmboxTest() : scene(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    InstallShotImages(kShotImagesOfShots);
    cam = NewScene(&scene);
    scene.mondoDepth++;
    dir = TestFolder();
    SetShot(0, 0, 9, 24.0);
    scene.SetDouble(16.0 / 9.0, A_SHOT, 0, ShotF::ImageAspect);
    scene.SetString("Cam", A_OBJ, cam.row, ObjF::Name);
    for (int f = 0; f <= 9; ++f) {
      SetPose(cam, f, Identity());
      scene.SetObjFOV(cam, f, 1, kPi / 3);
    }
  }
  void TearDown() override {
    scene.mondoDepth--;
    ReaderPool::Flush();
  }

  static Transform Identity() { return Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}; }
  void SetShot(int shot, int first, int last, double rate) {
    scene.SetInt(last + 1, A_SHOT, shot, ShotF::FrameCount);
    scene.SetInt(first, A_SHOT, shot, ShotF::Start);
    scene.SetInt(last, A_SHOT, shot, ShotF::Stop);
    scene.SetDouble(rate, A_SHOT, shot, ShotF::Rate);
  }
  void SetPose(ObjRef o, int frame, const Transform& xform) {
    OldTransformKey key{};
    key.xform = xform;
    key.state = 2;
    scene.SetObjPose(o, frame, &key, kPathSolved);
  }
  void SetShotName(int shot, const std::string& name) {
    scene.SetString(name.c_str(), A_SHOT, shot, ShotF::Name);
    scene.ResyncShots();
  }

  // Exports with the options into `name` in the test folder; the path.
  std::string Export(const char* options, const char* name = "out.fbx", int expect = 1) {
    const std::string path = dir + "/" + name;
    EXPECT_EQ(ExportFbx(&scene, path.c_str(), options), expect) << options;
    return path;
  }
  // Exports and reads the binary file back.
  std::vector<FbxRecord> ExportTree(const char* options, int* version = nullptr) {
    const std::string path = Export(options);
    std::vector<FbxRecord> tree;
    int v = 0;
    std::string error;
    EXPECT_TRUE(ReadFbxBinary(ReadFile(path), &tree, &v, &error)) << options << ": " << error;
    if (version) *version = v;
    return tree;
  }

  QilI scene;
  ObjRef cam;
  std::string dir;
};

// The values of a P record from its fifth on, as doubles.
inline std::vector<double> PValues(const FbxRecord* p) {
  std::vector<double> out;
  if (!p) return out;
  for (size_t k = 4; k < p->values.size(); ++k) {
    const FbxValue& v = p->values[k];
    out.push_back(
        v.kind == FbxValue::kDouble || v.kind == FbxValue::kFloat ? v.d : static_cast<double>(v.i));
  }
  return out;
}
