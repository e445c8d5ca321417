// Test fixture for mesh drawing in a perspective view: an offscreen context
// with a depth buffer, a new scene with a camera, a window-less view and a
// frame set-up whose light gives every face exactly its colour.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "persp/perspect.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/tests/offscreengl.h"

class PerspMeshGLTest : public OffscreenGLTest {
 protected:
  PerspMeshGLTest() : scene(1) {}
  void SetUp() override {
    OffscreenGLTest::SetUp();
    static const NSOpenGLPixelFormatAttribute kDepth[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADepthSize, 32,
                                                          NSOpenGLPFADoubleBuffer, 0};
    GLViewDestroy(view_);
    view_ = GLViewCreate(kDepth, hwnd_);
    ASSERT_NE(view_, nullptr);
    GLViewMakeCurrent(view_);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    ASSERT_GT(depthBits, 0);
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&cam, &scene);
    scene.mondoDepth++;
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    view->lockObject = -1;
    view->clientWidth = w_, view->clientHeight = h_;
    view->showSolid = 1;
  }
  void TearDown() override {
    view->ReleaseMeshTextures();
    view.reset();
    scene.mondoDepth--;
    OffscreenGLTest::TearDown();
  }
  // The view at the origin looking along -z, 90 degrees across.
  void LookAlongMinusZ() {
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::copy(identity, identity + 12, view->viewLocation);
    view->fov = 2 * std::atan(1.0);
  }
  // The view's frame set-up, then full ambient light and no diffuse light,
  // depth test on, cleared to black.
  void BeginLit() {
    view->SetupView(0, nullptr, nullptr);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_DITHER);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    const float one[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, one);
    for (int i = 0; i < 8; ++i) glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, zero), glLightfv(GL_LIGHT0 + i, GL_AMBIENT, zero);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  QilI scene;
  ObjRef cam;
  std::unique_ptr<Perspect> view;
};
