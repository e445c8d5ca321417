// Wavefront OBJ files read into a mesh row: positions, normals, texture
// coordinates and polygon faces (quadrilaterals split in two, corners past
// the fourth dropped). Each distinct combination of position, normal and
// texture coordinate that the faces use is one vertex; positions come first
// in file order, then the extra combinations (aliases). The file's Y-up
// (x, y, z) is stored Z-up as (x, -z, y). Materials and groups are not read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "scene/types/datatypes.h"

class QilI;

// Reads `path` (text mode "r") into *mesh when it holds a row >= 0, else
// into a new row, written back through mesh (may be null). quiet non-zero
// keeps the normals without asking whether to strip them. Lines it does not
// use, and faces read before any position, are counted and reported once
// ("%d unrecognized elements"). False only when the file cannot be opened;
// nothing changes then. Writes belong to the caller's open hold.
bool ReadOBJ(QilI* scene, const char* path, int* mesh, int quiet);

// Lists whose elements sit in fixed blocks of 16384, so they never move
// while the list grows.
template <class T>
class ObjBlockList {
public:
  static constexpr int kBlock = 16384;
  ObjBlockList() = default;
  ObjBlockList(const ObjBlockList&) = delete;
  ObjBlockList& operator=(const ObjBlockList&) = delete;
  ~ObjBlockList() {
    for (T* b : blocks) delete[] b;
  }
  int Count() const { return count; }
  T& operator[](int i) { return blocks[i / kBlock][i % kBlock]; }
  const T& operator[](int i) const { return blocks[i / kBlock][i % kBlock]; }
  int Append(const T& v) {
    if (count == static_cast<int>(blocks.size()) * kBlock) {
      if (blocks.size() == blocks.capacity()) blocks.reserve(blocks.size() + std::max<size_t>(256, 3 * blocks.size() / 8));
      blocks.push_back(new T[kBlock]);
    }
    (*this)[count] = v;
    return count++;
  }
  void Clear() {
    for (T* b : blocks) delete[] b;
    blocks.clear();
    count = 0;
  }

private:
  std::vector<T*> blocks;
  int count = 0;
};

// A position's own attributes and its first alias; an alias's position,
// attributes and the next alias of that position. -1 is none.
struct ObjVertexRecord {
  int32_t position, normal, texture, next;
};

// The working state of one import. A corner value p >= 0 is position p's
// own vertex; ~k is alias k.
struct ObjImportState {
  ObjBlockList<Vector> positions;
  ObjBlockList<ObjVertexRecord> records;  // one per position
  ObjBlockList<Vector> normals;
  ObjBlockList<Point> texCoords;
  ObjBlockList<Face> faces;   // corners as corner values
  ObjBlockList<ObjVertexRecord> aliases;
  ObjBlockList<ObjVertexRecord> reduced;  // the strip-normals numbering
  int normalCount = 0;  // normals written to the mesh: 0 once stripped
};

// The corner value of one face corner text "a", "a/b", "a/b/c" or "a//c"
// (1-based position, texture and normal numbers; negative ones count back
// from what was read so far). A position that does not exist gives 0; a
// texture or normal number that does not exist gives none.
int32_t ResolveFaceCorner(ObjImportState* state, const char* text);
