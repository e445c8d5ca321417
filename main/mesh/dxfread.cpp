/*
 * Turns the group pairs of a DXF stream into vertices and faces of one mesh row. ReadDXF prepares
 * the row and runs a DxfReader, whose Run loop looks at the current group and hands vertex and
 * face entities to their own methods. Those methods read on until the next group with code 0 and
 * leave it current, so Run must not advance after them. The vertex vector mirrors what was written
 * to the scene: its size numbers the next vertex, and DxfVertexTable compares candidates against
 * it.
 */
#include "mesh/dxfread.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/str.h"
#include "mesh/data/meshgeom.h"
#include "mesh/meshimportrow.h"
#include "core/base/win32.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

constexpr int kFirstBuckets = 1229;
constexpr int kListGrowth = 2040;

// The bits of a coordinate, -0.0 taken as 0.0 so that equal values hash
// alike, mixed so that every bit moves the bucket (whole numbers and
// halves differ only in their high bits).
uint64_t CoordinateBits(double d) {
  if (d == 0) d = 0;
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  b ^= b >> 33;
  b *= 0xff51afd7ed558ccdull;
  b ^= b >> 33;
  return b;
}

// Agrees with the hash on -0.0 and 0.0. A NaN equals nothing, so a corner holding one gets a new
// vertex each time.
bool Same(const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Text without digits gives 0, and a number beyond int stops at the nearest limit instead of
// wrapping.
int AtoiClamped(const char* p) {
  const long long v = strtoll(p, nullptr, 10);
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// Holds one group at a time in code and value. Both the polyface and the 3DFACE path append to the
// same vertex and face lists.
class DxfReader {
public:
  DxfReader(QilI* scene, FILE* f, int row) : scene(scene), f(f), row(row) {}
  void Run();
  int Unrecognized() const { return unrecognized; }

private:
  bool ReadLine(char* out);
  void NextGroup();
  void VertexEntity();
  void FaceEntity();
  void WriteVertex(const Vector& p);
  void WriteFace(const int32_t v[3]);
  int FindOrAddVertex(const Vector& p);

  QilI* scene;
  FILE* f;
  int row;
  int code = -1;
  char value[1024] = {};
  bool atEnd = false;
  double corner[4][3] = {};
  std::vector<Vector> vertices;  // the mesh's vertices as written
  int faces = 0;
  int polyBase = -1;  // the mesh vertex of the current polyface's vertex 1, -1 before its first
  int unrecognized = 0;
  DxfVertexTable table;
};

// One line without its line end (CR, LF or both); the rest of a line longer
// than the buffer is passed over.
bool DxfReader::ReadLine(char* out) {
  if (!fgets(out, 1024, f)) return false;
  size_t n = std::strlen(out);
  if (n > 0 && out[n - 1] != '\n') {
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n') {
    }
  }
  while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r')) out[--n] = 0;
  return true;
}

// A group is two lines, code and then value. A code line without a value line counts as the end.
// The code -1 set there stops Run and both entity loops, and so does a negative code in the file.
void DxfReader::NextGroup() {
  char line[1024];
  if (!ReadLine(line) || !ReadLine(value)) {
    atEnd = true;
    code = -1;
    value[0] = 0;
    return;
  }
  code = AtoiClamped(line);
}

void DxfReader::Run() {
  NextGroup();
  while (code >= 0) {
    if (code == 0 && !std::strcmp(value, "POLYLINE")) {
      // Face records number vertices from 1 within their own polyline, so the base is dropped here
      // and set again by the next vertex.
      polyBase = -1;
      NextGroup();
    } else if ((code == 0 && !std::strcmp(value, "VERTEX")) ||
               (code == 100 && (!std::strcmp(value, "AcDbPolyFaceMeshVertex") || !std::strcmp(value, "AcDbFaceRecord")))) {
      VertexEntity();
    } else if (code == 0 && !std::strcmp(value, "3DFACE")) {
      FaceEntity();
    } else {
      NextGroup();
    }
  }
}

// Reads one entity as either a position or a face record: three coordinates without indices make a
// vertex, three coordinates with three indices make a face. Other combinations write nothing.
void DxfReader::VertexEntity() {
  int coordinates = 0, indexCount = 0;
  int index[3] = {};
  for (NextGroup(); code > 0; NextGroup()) {
    if (code == 8 || code == 70) continue;
    if (code == 10 || code == 20 || code == 30) {
      corner[0][code / 10 - 1] = CAtof(value);
      ++coordinates;
    } else if (code >= 71 && code <= 73) {
      // Hidden edges carry a minus sign.
      const int n = AtoiClamped(value);
      // The absolute value of INT_MIN does not fit an int, hence the special case. The result
      // counts from 0: "-3" becomes 2, and 0 becomes -1, which is rejected below.
      index[code - 71] = (n == INT_MIN ? INT_MAX : std::abs(n)) - 1;
      ++indexCount;
    } else {
      ++unrecognized;
    }
  }
  if (coordinates != 3) return;
  if (indexCount == 0) {
    if (polyBase < 0) polyBase = static_cast<int>(vertices.size());
    WriteVertex(Vector{corner[0][0], corner[0][1], corner[0][2]});
  } else if (indexCount == 3) {
    int32_t v[3];
    for (int i = 0; i < 3; ++i) {
      // A number 0 names no vertex; one past the vertices read does not
      // exist either.
      const int64_t at = static_cast<int64_t>(polyBase < 0 ? 0 : polyBase) + index[i];
      if (index[i] < 0 || polyBase < 0 || at >= static_cast<int64_t>(vertices.size())) {
        ++unrecognized;
        return;
      }
      v[i] = static_cast<int32_t>(at);
    }
    WriteFace(v);
  }
}

// The units digit of the code picks the corner and the tens digit the axis: 21 is y of corner 1.
// All twelve values must be present, though the face is built from the first three corners.
void DxfReader::FaceEntity() {
  int coordinates = 0;
  for (NextGroup(); code > 0; NextGroup()) {
    if (code == 8 || code == 62) continue;
    if (code >= 10 && code <= 33 && code % 10 <= 3) {
      corner[code % 10][code / 10 - 1] = CAtof(value);
      ++coordinates;
    } else {
      ++unrecognized;
    }
  }
  if (coordinates != 12) return;
  int32_t v[3];
  for (int i = 0; i < 3; ++i) v[i] = FindOrAddVertex(Vector{corner[i][0], corner[i][1], corner[i][2]});
  WriteFace(v);
}

// The vector's size is the index written to, so the push has to follow the Set.
void DxfReader::WriteVertex(const Vector& p) {
  scene->Set(DT_VECTOR, &p, sizeof p, A_MESH, row, MeshF::Vertices, static_cast<int>(vertices.size()));
  vertices.push_back(p);
}

void DxfReader::WriteFace(const int32_t v[3]) {
  const Face face{7, {v[0], v[1], v[2]}};
  scene->Set(DT_FACE, &face, sizeof face, A_MESH, row, MeshF::Faces, faces++);
}

// Only vertices added here enter the table. Polyface vertices share the numbering but are never
// found, so a 3DFACE corner does not join them. The vertex must be written before Add, because Add
// may rehash and then reads vertices[index].
int DxfReader::FindOrAddVertex(const Vector& p) {
  const int found = table.Find(p, vertices);
  if (found >= 0) return found;
  const int index = static_cast<int>(vertices.size());
  WriteVertex(p);
  table.Add(p, index, vertices);
  return index;
}

}  // namespace

DxfVertexTable::DxfVertexTable() : heads(kFirstBuckets, -1) {}

// Each axis has its own multiplier, so swapping two coordinates changes the hash. The upper half
// is folded in before the cut to 32 bits, and callers reduce the result to a bucket.
uint32_t DxfVertexTable::Hash(const Vector& p) {
  const uint64_t h = CoordinateBits(p.x) * 0x9E3779B97F4A7C15ull ^ CoordinateBits(p.y) * 0xC2B2AE3D27D4EB4Full ^
                     CoordinateBits(p.z) * 0x165667B19E3779F9ull;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

int DxfVertexTable::Find(const Vector& p, const std::vector<Vector>& vertices) const {
  for (int32_t v = heads[Hash(p) % heads.size()]; v >= 0; v = links[v])
    if (Same(vertices[v], p)) return v;
  return -1;
}

void DxfVertexTable::Add(const Vector& p, int index, const std::vector<Vector>& vertices) {
  // The links are indexed by mesh vertex, so vertices that never joined leave gaps of -1. If eight
  // polyface vertices came first, adding vertex 8 makes nine links.
  if (links.size() <= static_cast<size_t>(index)) links.resize(index + 1, -1);
  int32_t& head = heads[Hash(p) % heads.size()];
  links[index] = head;
  head = index;
  // Growth comes after linking, so the new entry is rehashed too. With 1229 buckets the 2459th
  // entry triggers it and leaves 4916.
  if (++entries > 2 * static_cast<int>(heads.size())) Grow(vertices);
}

// Rehashes the entries into four times the buckets, keeping chains short.
void DxfVertexTable::Grow(const std::vector<Vector>& vertices) {
  // The members are collected first because relinking overwrites the links that the old chains are
  // walked by.
  std::vector<int32_t> members;
  members.reserve(entries);
  for (int32_t head : heads)
    for (int32_t v = head; v >= 0; v = links[v]) members.push_back(v);
  heads.assign(heads.size() * 4, -1);
  for (int32_t v : members) {
    int32_t& head = heads[Hash(vertices[v]) % heads.size()];
    links[v] = head;
    head = v;
  }
}

int ReadDXF(QilI* scene, const char* path, int* mesh) {
  // Read whole before the mesh row is made or cleared: a failed read keeps
  // the mesh as it was.
  std::string bytes;
  FILE* f = path ? OpenReadWhole(path, &bytes, "the mesh was not imported") : nullptr;
  if (!f) return 0;
  const int row = PrepareImportRow(scene, path, mesh, ImportRowKind{"Custom", 1, 0});
  if (mesh) *mesh = row;
  for (int field : {MeshF::Vertices, MeshF::Normals, MeshF::TexCoords, MeshF::Faces})
    scene->SetGrowth(kListGrowth, A_MESH, row, field);
  DxfReader reader(scene, f, row);
  reader.Run();
  if (reader.Unrecognized() > 0) {
    Str text;
    text.Printf("%d unrecognized elements", reader.Unrecognized());
    ImportMessage(scene, text.Text(), MB_OK);
  }
  UpdateMeshBoundingBox(scene, row);
  fclose(f);
  return 1;
}
