// A new scene (one camera, record suppression on) with row makers for every
// kind of row the hierarchy tree shows, and the tree's rows as texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/types/uid.h"
#include "tracker/hiertree.h"

using Texts = std::vector<std::string>;

class HierFixture : public ::testing::Test {
 protected:
  HierFixture() : scene(1), root(&scene, nullptr, nullptr, -1, 0) {}
  void SetUp() override {
    cam = NewScene(&scene).row;
    scene.mondoDepth++;  // the tests write outside a hold
    scene.SetString("Cam", A_OBJ, cam, ObjF::Name);
  }
  void TearDown() override { scene.mondoDepth--; }

  int NewRow(int table, const char* name, int nameField = 0) {
    int r = scene.GetSafeCount(table);
    scene.NewNodeTab(table, r);
    scene.SetString(name, table, r, nameField);
    return r;
  }
  int64_t Uid(int table, int row, int field) {
    int64_t v = 0;
    scene.Get(DT_LONG, &v, 8, table, row, field);
    return v;
  }
  int NewTracker(const char* name, int owner) {
    int r = scene.CreateTracker(owner);
    scene.SetString(name, A_TRACKER, r, TrkF::Name);
    return r;
  }
  int NewMesh(const char* name, int parent) {
    int r = NewRow(A_MESH, name);
    int64_t uid = 1000 + r;
    scene.Set(DT_LONG, &uid, 8, A_MESH, r, MeshF::UniqueId);
    scene.SetInt(-1, A_MESH, r, MeshF::Parent);
    scene.SetInt(1, A_MESH, r, MeshF::Show);
    if (parent >= 0) SetMeshParent(&scene, r, parent);
    return r;
  }
  // A moving object on the camera; with a GeoH parent it becomes a GeoH
  // child of that object.
  int NewObject(const char* name, int geohParent = -1, int host = -1) {
    ObjRef o = scene.NewObject(0);
    scene.SetInt(host < 0 ? cam : host, A_OBJ, o.row, ObjF::Host);
    scene.SetString(name, A_OBJ, o.row, ObjF::Name);
    if (geohParent >= 0) scene.SetGeoHParent(o, ObjRef{geohParent});
    return o.row;
  }
  int NewSpline(const char* name, int object) {
    // A plain spline (not the full-frame rectangle), on the shot's list.
    int s = scene.CreateSpline(scene.GetInt(A_OBJ, cam, ObjF::Shot), SplineShape::Plain());
    scene.SetString(name, A_SPLINE, s, SplF::Name);
    scene.SetInt(object, A_SPLINE, s, SplF::Object);
    scene.SetInt(1, A_SPLINE, s, SplF::Show);
    return s;
  }
  void AppendShotSpline(int s) {
    int shot = scene.GetInt(A_OBJ, cam, ObjF::Shot);
    if (scene.GetSafeType(A_SHOT, shot, ShotF::Splines) != DT_LIS) {
      int zero = 0;
      scene.NewList(DT_INT, &zero, 4, A_SHOT, shot, ShotF::Splines);
    }
    scene.SetInt(s, A_SHOT, shot, ShotF::Splines, scene.GetCount(A_SHOT, shot, ShotF::Splines));
  }
  void ClearShotSplines() {
    int shot = scene.GetInt(A_OBJ, cam, ObjF::Shot);
    int n = scene.GetSafeCount(A_SHOT, shot, ShotF::Splines);
    if (n > 0) scene.Delete(n, A_SHOT, shot, ShotF::Splines, 0);
  }

  // "depth:text" per row, annotated as the floating window shows them.
  std::vector<std::string> Rows(bool annotate = false) {
    BuildHierTree(&scene, &root);
    std::vector<std::string> out;
    for (int i = 0; i < root.rows.Count(); ++i) {
      Str t;
      root.rows[i]->GetText(&t, annotate);
      out.push_back(std::to_string(root.rows[i]->depth) + ":" + t.Text());
    }
    return out;
  }
  HierNode* RowNamed(const char* text) {
    BuildHierTree(&scene, &root);
    for (int i = 0; i < root.rows.Count(); ++i) {
      Str t;
      root.rows[i]->GetText(&t, false);
      if (std::string(t.Text()) == text) return root.rows[i];
    }
    return nullptr;
  }

  QilI scene;
  HierNode root;
  int cam = 0;
};
