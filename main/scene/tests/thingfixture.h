// A new scene (one camera) with record suppression on, and row makers for
// the tables the selection items read.
#pragma once

#include <gtest/gtest.h>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

class ThingFixture : public ::testing::Test {
 protected:
  ThingFixture() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;  // the tests write outside a hold
  }
  void TearDown() override { scene.mondoDepth--; }

  int NewRow(int table, const char* name, int nameField = 0) {
    int r = scene.GetSafeCount(table);
    scene.NewNodeTab(table, r);
    scene.SetString(name, table, r, nameField);
    return r;
  }
  int NewTracker(const char* name, int owner) {
    int r = NewRow(A_TRACKER, name);
    scene.SetInt(0, A_TRACKER, r, TrkF::Selected);
    scene.SetInt(owner, A_TRACKER, r, TrkF::Owner);
    // Every tracker is listed by its host object.
    scene.SetInt(r, A_OBJ, owner, ObjF::Trackers, scene.GetSafeCount(A_OBJ, owner, ObjF::Trackers));
    return r;
  }
  void SetAxisMode(int mode) { scene.SetInt(mode, A_SCENE, ScnF::AxisMode); }

  QilI scene;
  ObjRef cam;
};
