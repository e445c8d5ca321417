// The readers against outside ones on the same files: assimp (Triangulate,
// JoinIdenticalVertices) on an OBJ file, corner by corner after the axis
// change (x, y, z) -> (x, -z, y); Open3D's ReadPointCloud on ".xyz" and
// ".pts" files, positions bit for bit and colours as rint(255 c).
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <open3d/geometry/PointCloud.h>
#include <open3d/io/PointCloudIO.h>

#include <cmath>
#include <cstring>
#include <string>

#include "mesh/lidarread.h"
#include "mesh/objread.h"
#include "mesh/tests/filefixture.h"
#include "mesh/tests/meshfixture.h"
#include "scene/nodetab.h"

namespace {

// Small files are written through the fixture, read once by our reader and once by the outside
// library, and the two results compared element by element. Counts are asserted before any
// indexing, since a mismatch there would send the loops past the end of the shorter result. The
// OBJ test goes through face corners because the two sides may number their vertices differently;
// the cloud test relies on both sides keeping the file's point order.
class OracleTest : public MeshTest {
protected:
  FileAndBoxes files;
};

// Comparing bytes tells -0 from 0, which == would not; the sample line starting with "-0" depends
// on this.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(OracleTest, ObjCornersAgreeWithAssimp) {
  // The quad splits into two triangles, so four faces are expected. Of the ten corners only 4/4/1
  // occurs twice, which leaves nine distinct vertices.
  const std::string path = files.Write("shape.obj",
                                       "v 0 0 0\nv 1.5 0 0.25\nv 1 1 -3\nv 0 1 0.125\nv 2 2 2\n"
                                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0.5 0.75\n"
                                       "vn 0 0 1\nvn 0 1 0\nvn 0.6 0.8 0\n"
                                       "f 1/1/1 2/2/1 3/3/1 4/4/1\nf 2/2/2 5/4/3 3/3/2\nf 4/4/1 3/1/3 5/2/2\n");
  int row = -1;
  ASSERT_TRUE(ReadOBJ(&scene, path.c_str(), &row, 1));
  Assimp::Importer importer;
  const aiScene* theirs = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
  // The file names no groups or materials, so one mesh is expected and mMeshes[0] holds all the
  // faces.
  ASSERT_TRUE(theirs && theirs->mNumMeshes == 1);
  const aiMesh* m = theirs->mMeshes[0];
  ASSERT_EQ(static_cast<int>(m->mNumFaces), scene.GetCount(A_MESH, row, MeshF::Faces));
  for (unsigned f = 0; f < m->mNumFaces; ++f) {
    Face ours;
    scene.Get(DT_FACE, &ours, sizeof ours, A_MESH, row, MeshF::Faces, static_cast<int>(f));
    ASSERT_EQ(m->mFaces[f].mNumIndices, 3u);
    for (int c = 0; c < 3; ++c) {
      const unsigned k = m->mFaces[f].mIndices[c];
      Vector p, n;
      Point uv;
      // Position, normal and texture coordinate are read with the same index: the reader keeps the
      // three lists parallel, one entry per joined vertex.
      scene.Get(DT_VECTOR, &p, sizeof p, A_MESH, row, MeshF::Vertices, ours.v[c]);
      scene.Get(DT_VECTOR, &n, sizeof n, A_MESH, row, MeshF::Normals, ours.v[c]);
      scene.Get(DT_POINT, &uv, sizeof uv, A_MESH, row, MeshF::TexCoords, ours.v[c]);
      const aiVector3D& q = m->mVertices[k];
      EXPECT_FLOAT_EQ(p.x, q.x) << f << "/" << c;
      // The third file vertex, (1, 1, -3), must come out as (1, 3, 1). The comparison is in float
      // because assimp stores floats while ours are doubles.
      EXPECT_FLOAT_EQ(p.y, -q.z) << f << "/" << c;
      EXPECT_FLOAT_EQ(p.z, q.y) << f << "/" << c;
      // Normals turn with the same axis change as positions; texture coordinates are left as they
      // are in the file.
      EXPECT_FLOAT_EQ(n.x, m->mNormals[k].x);
      EXPECT_FLOAT_EQ(n.y, -m->mNormals[k].z);
      EXPECT_FLOAT_EQ(n.z, m->mNormals[k].y);
      EXPECT_FLOAT_EQ(uv.x, m->mTextureCoords[0][k].x);
      EXPECT_FLOAT_EQ(uv.y, m->mTextureCoords[0][k].y);
    }
  }
  // One vertex per distinct corner, as assimp joins them.
  EXPECT_EQ(scene.GetCount(A_MESH, row, MeshF::Vertices), static_cast<int>(m->mNumVertices));
}

TEST_F(OracleTest, PointsAndColoursAgreeWithOpen3D) {
  // The count on the first line of the ".pts" text must match the number of sample lines below.
  std::string xyz, pts = "6\n";
  // The samples cover exponents, a negative zero and more digits than a float can hold, where a
  // shortcut in number parsing would alter the last bits.
  const char* lines[] = {"0.1 -2.5e-3 7", "12345.678901 0.3 -0.7", "1e-5 3.14159265358979 2.718281828459045",
                         "-0 0.1 0.2", "99999.99999 -1.25 0.5", "4 5 6"};
  int i = 0;
  for (const char* l : lines) {
    xyz += std::string(l) + "\n";
    // After the position come intensity, red, green and blue. The last line (i = 5) ends in 200
    // 255 55 35; the colours stay within 0 .. 255 for all six lines.
    pts += std::string(l) + " " + std::to_string(i * 100 - 300) + " " + std::to_string(i * 51 % 256) + " " +
           std::to_string(255 - i * 40) + " " + std::to_string(i * 7) + "\n";
    ++i;
  }
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"cloud.xyz", xyz}, {"cloud.pts", pts}}) {
    const std::string path = files.Write(name, text);
    LidarReadState s;
    ASSERT_TRUE(s.Open(path.c_str()));
    s.estimatedPoints = EstimateLidarPoints(&s);
    s.budget = 1e12;
    // With axis mode 0 the coordinates stay in file order, so they can be compared component by
    // component without the turn used for OBJ.
    s.axisMode = 0;
    s.colorMode = 0;
    LidarReadPoints(&s);
    open3d::geometry::PointCloud cloud;
    // With "auto" Open3D picks the format from the file name's extension, so the names in the loop
    // matter.
    ASSERT_TRUE(open3d::io::ReadPointCloud(path, cloud, {"auto", false, false, false}));
    ASSERT_EQ(static_cast<int64_t>(cloud.points_.size()), s.pointCount) << name;
    for (int64_t k = 0; k < s.pointCount; ++k) {
      const Vector& p = *reinterpret_cast<const Vector*>(s.points->Elem(static_cast<int>(k)));
      EXPECT_TRUE(SameBits(p.x, cloud.points_[k](0)) && SameBits(p.y, cloud.points_[k](1)) &&
                  SameBits(p.z, cloud.points_[k](2)))
          << name << " point " << k;
    }
    if (name == "cloud.pts") {
      ASSERT_TRUE(s.colors);
      ASSERT_EQ(cloud.colors_.size(), cloud.points_.size());
      for (int64_t k = 0; k < s.pointCount; ++k) {
        // Colours are packed with red in the lowest byte, then green, then blue. For the last
        // point the low 24 bits are 0x2337FF: blue 35, green 55, red 255. The top byte is not
        // compared.
        const uint32_t c = *reinterpret_cast<const uint32_t*>(s.colors->Elem(static_cast<int>(k)));
        for (int ch = 0; ch < 3; ++ch)
          EXPECT_EQ(c >> (8 * ch) & 0xFF, static_cast<uint32_t>(std::rint(255 * cloud.colors_[k](ch)))) << k;
      }
    }
  }
}

}  // namespace
