// The cache's arrays on an OpenGL context: a mesh drawn from the client
// arrays and from a view's buffer object gives the same pixels; a buffer is
// uploaded once per cache stamp, holds its blocks where the layout says,
// and goes with FreeMeshBuffers.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <vector>

#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/tests/offscreengl.h"

namespace {

class GMCacheGLTest : public OffscreenGLTest {
protected:
  GMCacheGLTest() : scene(1) {}
  void SetUp() override {
    OffscreenGLTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&scene);
    scene.Begin(QM_BEGIN_TAG);
    // A triangle over the view's middle, in pixel coordinates, with normals.
    mesh = CreateMesh(&scene);
    const Vector v[3] = {{20, 20, 0}, {140, 20, 0}, {80, 110, 0}}, n{0, 0, 1};
    for (int i = 0; i < 3; ++i) {
      scene.Set(DT_VECTOR, &v[i], sizeof v[i], A_MESH, mesh, MeshF::Vertices, i);
      scene.Set(DT_VECTOR, &n, sizeof n, A_MESH, mesh, MeshF::Normals, i);
    }
    const Face f{7, {0, 1, 2}};
    scene.Set(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, 0);
  }
  void TearDown() override {
    FreeMeshBuffers(&view, -1);
    FlushMeshGLCaches(&scene);
    scene.Cancel();
    OffscreenGLTest::TearDown();
  }
  // The middle pixel after drawing the triangle red, through the view's
  // buffer when `buffers`.
  uint32_t Draw(GMCache* c, bool buffers) {
    BeginFrame();
    glColor3f(1, 0, 0);
    if (buffers) GMCache::BindBuffer(&view, c);
    c->Bind(GMC_BIND_VTX | GMC_BIND_NRM);
    c->UpdateTriangles();
    glDrawElements(GL_TRIANGLES, 3 * c->faceCount, GL_UNSIGNED_SHORT, c->triangles);
    c->Unbind(-1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return Rgb(ReadBack(), 80, 50);
  }

  QilI scene;
  int mesh = -1;
  GMBufferTable view;
};

TEST_F(GMCacheGLTest, ClientArraysAndTheBufferDrawTheSame) {
  GMCache* c = GetGMCache(&scene, mesh, 0);
  EXPECT_EQ(Draw(c, false), 0xFF0000u);
  EXPECT_EQ(Draw(c, true), 0xFF0000u);
  EXPECT_EQ(c->bound, 0);
  EXPECT_EQ(c->boundBuffer, nullptr);
}

TEST_F(GMCacheGLTest, ABufferIsUploadedOncePerStampWithItsBlocksInPlace) {
  GMCache* c = GetGMCache(&scene, mesh, 0);
  GMCache::BindBuffer(&view, c);
  ASSERT_EQ(view.slots.Count(), 1);
  GMBuffer* first = view.slots[mesh];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->stamp, c->stamp);
  EXPECT_EQ(first->normalOffset, 64);  // 3 vertices of 12 bytes, then the next 64
  std::vector<float> normals(9);
  glGetBufferSubData(GL_ARRAY_BUFFER, first->normalOffset, 36, normals.data());
  EXPECT_EQ(normals[2], 1.0f);
  EXPECT_EQ(normals[8], 1.0f);
  c->Unbind(-1);
  GMCache::BindBuffer(&view, c);
  EXPECT_EQ(view.slots[mesh], first);  // the same stamp: no new upload
  c->Unbind(-1);
  DiscardMeshCache(&scene, mesh);
  c = GetGMCache(&scene, mesh, 0);
  GMCache::BindBuffer(&view, c);
  ASSERT_NE(view.slots[mesh], nullptr);
  EXPECT_EQ(view.slots[mesh]->stamp, c->stamp);
  c->Unbind(-1);
  FreeMeshBuffers(&view, mesh);
  EXPECT_EQ(view.slots[mesh], nullptr);
  FreeMeshBuffers(&view, -1);
  EXPECT_EQ(view.slots.Count(), 0);
}

}  // namespace
