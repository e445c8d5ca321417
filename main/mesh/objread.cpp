/*
 * Turns the text of an OBJ file into the lists of one mesh row in three stages that share an
 * ObjImportState: lines are collected, normals are optionally stripped, and the mesh lists are
 * built and stored. Faces hold corner values throughout, with p for a position's own vertex and ~k
 * for alias k, and become plain vertex numbers in BuildMesh. Stripping therefore has to come after
 * the last line and before the build. Face lines resolve their numbers against what has been read
 * up to that point.
 */
#include "mesh/objread.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/str.h"
#include "mesh/data/meshgeom.h"
#include "mesh/meshimportrow.h"
#include "mesh/meshnormals.h"
#include "mesh/data/meshrow.h"
#include "mesh/texstore.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

constexpr int kMaxWord = 1000;
constexpr int kMaxCorner = 60;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The next blank-separated word of at most `max` characters (the rest of a
// longer word is passed over); false at the end of the line.
bool NextWord(const char** at, char* word, int max) {
  // `word` needs room for max + 1 characters because of the terminator. At the end of the line
  // neither `*at` nor `word` is changed.
  const char* p = *at;
  while (*p && IsBlank(*p)) ++p;
  if (!*p) return false;
  int n = 0;
  for (; *p && !IsBlank(*p); ++p)
    if (n < max) word[n++] = *p;
  word[n] = 0;
  *at = p;
  return true;
}

// Up to n numbers as a scanf of "%lf %lf ..." reads them: the first that
// does not parse ends the list; the missing ones stay 0.
void ReadNumbers(const char* p, double* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = 0;
  for (int i = 0; i < n; ++i) {
    char* end;
    const double v = CStrtod(p, &end);
    // An end pointer that has not moved means that nothing was parsed: "1.5 x 3" gives 1.5, 0, 0.
    if (end == p) return;
    out[i] = v;
    p = end;
  }
}

// atoi's reading of a number, clamped into int range instead of wrapping.
int64_t AtoiClamped(const char* p) {
  errno = 0;
  // Parsing stops at the first character that is not part of the number, so "12/5/7" gives 12, and
  // text without digits gives 0. strtoll itself saturates on huge input, so the clamps below still
  // apply.
  const long long v = strtoll(p, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return v;
}

// A 1-based or relative (<= 0) file number into 0 .. count-1, -1 when it
// names nothing.
int32_t FileIndex(int64_t n, int count) {
  // With 8 entries, 3 gives 2, -1 gives 7 and -8 gives 0, while 0, 9 and -9 fall outside and give
  // -1. The 64-bit sum cannot overflow even for INT_MIN.
  const int64_t i = n > 0 ? n - 1 : n + count;
  return i >= 0 && i < count ? static_cast<int32_t>(i) : -1;
}

// Reads the rest of a line longer than the buffer, so that only its first
// piece is used.
void SkipRestOfLine(FILE* f, const char* buffer) {
  if (std::strchr(buffer, '\n')) return;
  // An int, so that EOF stays distinct from every byte value.
  int c;
  while ((c = fgetc(f)) != EOF && c != '\n') {
  }
}

template <class T>
T* At(ListHdr* list, int i) {
  return ListElemAt<T>(list, i);
}

// Holds the state of one import. The path is kept as a pointer, so the caller's string has to
// outlive the reader.
class ObjReader {
public:
  ObjReader(QilI* scene, const char* path) : scene(scene), path(path) {}

  void ReadLines(FILE* f, int row);
  int Unrecognized() const { return unrecognized; }
  void AskToStripNormals();
  void BuildMesh(int row);

private:
  void Line(const char* text, int row);
  void FaceLine(const char* rest);
  void UseMap(const char* rest, int row);
  // The reduced aliases without normals; map[k] gets alias k's corner value
  // in that numbering. Their count.
  int32_t ReducedNumbering(std::vector<int32_t>* map);
  void StripNormals(const std::vector<int32_t>& map, bool withTextures);

  QilI* scene;
  const char* path;
  ObjImportState s;
  int unrecognized = 0;
};

void ObjReader::ReadLines(FILE* f, int row) {
  char buffer[1024];
  while (fgets(buffer, sizeof buffer, f)) {
    SkipRestOfLine(f, buffer);
    Line(buffer, row);
  }
  // BuildMesh goes by this count and not by the normals list, which lets StripNormals switch the
  // normals off by zeroing it.
  s.normalCount = s.normals.Count();
}

void ObjReader::Line(const char* text, int row) {
  char word[kMaxWord + 1];
  const char* rest = text;
  if (!NextWord(&rest, word, kMaxWord)) return;
  double n[3];
  if (!std::strcmp(word, "v")) {
    ReadNumbers(rest, n, 3);
    // Turns Y-up into Z-up: the file's (1, 2, 3) is stored as (1, -3, 2). Normals get the same
    // turn so that they still fit the surface.
    const int p = s.positions.Append(Vector{n[0], -n[2], n[1]});
    // Every position gets its record at once, so both lists share the same index and records[p] is
    // valid for each p that FileIndex accepts.
    s.records.Append(ObjVertexRecord{p, -1, -1, -1});
  } else if (!std::strcmp(word, "vn")) {
    ReadNumbers(rest, n, 3);
    s.normals.Append(Vector{n[0], -n[2], n[1]});
  } else if (!std::strcmp(word, "vt")) {
    ReadNumbers(rest, n, 2);
    s.texCoords.Append(Point{n[0], n[1]});
  } else if (!std::strcmp(word, "f")) {
    FaceLine(rest);
  } else if (!std::strcmp(word, "o")) {
    if (NextWord(&rest, word, kMaxWord)) scene->SetString(word, A_MESH, row, MeshF::Name);
  } else if (!std::strcmp(word, "usemap")) {
    UseMap(rest, row);
  } else if (word[0] == '#' || !std::strcmp(word, "g") || !std::strcmp(word, "s") || !std::strcmp(word, "usemtl") ||
             !std::strcmp(word, "mtllib") || !std::strcmp(word, "maplib")) {
  } else {
    // Reached by keywords that no branch above names. Blank lines have already returned, and the
    // ignored keywords have an empty branch of their own, so neither is counted.
    ++unrecognized;
  }
}

void ObjReader::FaceLine(const char* rest) {
  char corner[4][kMaxCorner + 1];
  int n = 0;
  while (n < 4 && NextWord(&rest, corner[n], kMaxCorner)) ++n;
  // A face with fewer than three corners is dropped without being counted as unrecognized.
  if (n < 3) return;
  // Every corner would name position 0, which does not exist.
  if (s.positions.Count() == 0) {
    ++unrecognized;
    return;
  }
  // A quad a b c d becomes a b c with flags 3 and a c d with flags 6. The diagonal is the third
  // edge of the first triangle and the first edge of the second, so bit 4 is missing in one and
  // bit 1 in the other.
  Face face{n == 4 ? 3 : 7, {}};
  // Resolving a corner may append an alias, so the order of these calls decides how the extra
  // vertices are numbered.
  for (int i = 0; i < 3; ++i) face.v[i] = ResolveFaceCorner(&s, corner[i]);
  s.faces.Append(face);
  if (n == 4) s.faces.Append(Face{6, {face.v[0], face.v[2], ResolveFaceCorner(&s, corner[3])}});
}

void ObjReader::UseMap(const char* rest, int row) {
  char word[kMaxWord + 1];
  if (!NextWord(&rest, word, kMaxWord)) return;
  Str drive, folder, name, ext, file;
  Str(path).SplitPath(&drive, &folder, &name, &ext);
  file.MakePath(nullptr, folder.Text(), word, nullptr);
  // Opened just to find out whether the file can be read. If it cannot, the row's texture name is
  // left alone.
  FILE* f = fopen(file.Text(), "rbe");
  if (!f) return;
  fclose(f);
  SetMeshTextureFileName(scene, row, file.Text());
}

int32_t ObjReader::ReducedNumbering(std::vector<int32_t>* map) {
  // With normals ignored, an alias falls back on its position when the textures agree, or else on
  // an earlier alias in the chain with the same texture; otherwise it gets a new reduced record.
  // For position 5 with texture 2 and aliases with textures 2, 3 and 3, the map holds 5, ~0 and
  // ~0.
  map->assign(s.aliases.Count(), 0);
  s.reduced.Clear();
  for (int p = 0; p < s.records.Count(); ++p) {
    const int32_t own = s.records[p].texture;
    for (int32_t k = s.records[p].next; k >= 0; k = s.aliases[k].next) {
      const int32_t tex = s.aliases[k].texture;
      if (tex == own) {
        (*map)[k] = p;
        continue;
      }
      bool found = false;
      // The walk stops at k, so each j it meets already has its map entry.
      for (int32_t j = s.records[p].next; j != k; j = s.aliases[j].next)
        if (s.aliases[j].texture == tex) {
          (*map)[k] = (*map)[j];
          found = true;
          break;
        }
      if (!found) (*map)[k] = ~s.reduced.Append(ObjVertexRecord{p, -1, tex, -1});
    }
  }
  return s.reduced.Count();
}

void ObjReader::AskToStripNormals() {
  const int P = s.positions.Count(), A = s.aliases.Count();
  if (A == 0 || s.normals.Count() == 0) return;
  const bool withTextures = s.texCoords.Count() > 0;
  std::vector<int32_t> map;
  Str question;
  if (withTextures) {
    const int R = ReducedNumbering(&map);
    // Stripping would not save a single vertex, so the question is not asked.
    if (R == A) return;
    question.Printf(
        "Do you want to strip the normals from this object? That will reduce the number of generated vertices "
        "from %d to %d (%d in input).",
        P + A, P + R, P);
  } else {
    map.resize(A);
    // Without texture coordinates an alias differs from its position in the normal alone, so every
    // alias collapses onto its position.
    for (int k = 0; k < A; ++k) map[k] = s.aliases[k].position;
    question.Printf(
        "Do you want to strip the normals from this object? That will reduce the number of generated vertices "
        "from %d to %d.",
        P + A, P);
  }
  // IDNO is the one answer that keeps the normals; any other result strips them.
  if (ImportMessage(scene, question.Text(), MB_YESNO | MB_ICONQUESTION) == IDNO) return;
  StripNormals(map, withTextures);
}

void ObjReader::StripNormals(const std::vector<int32_t>& map, bool withTextures) {
  // Corners >= 0 already name a position and stay. Negative ones are looked up by their old alias
  // number, and the map gives the value in the new numbering.
  for (int i = 0; i < s.faces.Count(); ++i)
    for (int32_t& c : s.faces[i].v)
      if (c < 0) c = map[~c];
  for (int p = 0; p < s.records.Count(); ++p) {
    s.records[p].normal = -1;
    // The old links are indices into the alias list that is about to be cleared, so they must be
    // cut before the chains are built again.
    s.records[p].next = -1;
  }
  s.aliases.Clear();
  if (withTextures) {
    for (int k = 0; k < s.reduced.Count(); ++k) {
      ObjVertexRecord r = s.reduced[k];
      // Each record is put at the head of its position's chain. Appending in order to the emptied
      // list gives record k index k again, which is what the ~k values now in the faces rely on.
      r.next = s.records[r.position].next;
      s.records[r.position].next = s.aliases.Append(r);
    }
  }
  s.normalCount = 0;
}

void ObjReader::BuildMesh(int row) {
  // Vertex i below P is position i's own; alias k becomes vertex P + k.
  const int P = s.positions.Count(), A = s.aliases.Count(), V = P + A;
  const bool normals = s.normalCount > 0, textures = s.texCoords.Count() > 0;
  const Vector zero{0, 0, 0}, xAxis{1, 0, 0};
  const Point origin{0, 0};
  const int32_t none = -1;
  ListHdr* vertices = FilledList(DT_VECTOR, zero, V);
  ListHdr* sourceVertices = FilledList(DT_INT, none, V);
  ListHdr* normalList = normals ? FilledList(DT_VECTOR, xAxis, V) : nullptr;
  ListHdr* sourceNormals = normals ? FilledList(DT_INT, none, V) : nullptr;
  ListHdr* texList = textures ? FilledList(DT_POINT, origin, V) : nullptr;
  ListHdr* sourceTex = textures ? FilledList(DT_INT, none, V) : nullptr;
  for (int i = 0; i < V; ++i) {
    // Both kinds of record name their position, so one loop fills all lists. A vertex without a
    // normal gets the zero vector, and one without a texture coordinate gets the origin, each with
    // -1 as its source number.
    const ObjVertexRecord& r = i < P ? s.records[i] : s.aliases[i - P];
    *At<Vector>(vertices, i) = s.positions[r.position];
    *At<int32_t>(sourceVertices, i) = r.position;
    if (normals) {
      *At<Vector>(normalList, i) = r.normal >= 0 ? s.normals[r.normal] : zero;
      *At<int32_t>(sourceNormals, i) = r.normal;
    }
    if (textures) {
      *At<Point>(texList, i) = r.texture >= 0 ? s.texCoords[r.texture] : origin;
      *At<int32_t>(sourceTex, i) = r.texture;
    }
  }
  const Face noFace{0, {-1, -1, -1}};
  ListHdr* faces = FilledList(DT_FACE, noFace, s.faces.Count());
  for (int i = 0; i < s.faces.Count(); ++i) {
    Face f = s.faces[i];
    for (int32_t& c : f.v)
      if (c < 0) c = P + ~c;
    *At<Face>(faces, i) = f;
  }
  scene->PutNode(vertices, A_MESH, row, MeshF::Vertices);
  if (normals) scene->PutNode(normalList, A_MESH, row, MeshF::Normals);
  if (textures) scene->PutNode(texList, A_MESH, row, MeshF::TexCoords);
  scene->PutNode(sourceVertices, A_MESH, row, MeshF::SourceVertices);
  if (normals) scene->PutNode(sourceNormals, A_MESH, row, MeshF::SourceNormals);
  if (textures) scene->PutNode(sourceTex, A_MESH, row, MeshF::SourceTexCoords);
  scene->PutNode(faces, A_MESH, row, MeshF::Faces);
  // The bounds and the smooth normals are worked out for the row, so these calls have to follow
  // the PutNode calls that fill it.
  UpdateMeshBoundingBox(scene, row);
  UpdateMeshTexCoordBounds(scene, row);
  // Also applies after stripping, since that zeroes the normal count: with the preference set, the
  // mesh then gets smooth normals in place of the file's.
  if (!normals && PrefInt(kPrefEnsureNormals)) CreateSmoothNormals(scene, row);
}

}  // namespace

int32_t ResolveFaceCorner(ObjImportState* state, const char* text) {
  const int P = state->positions.Count();
  const int32_t p = FileIndex(AtoiClamped(text), P);
  // Gives position 0 without looking at the attributes. This needs at least one position to exist,
  // which FaceLine checks before it calls.
  if (p < 0) return 0;
  int32_t texture = -1, normal = -1;
  if (const char* slash = std::strchr(text, '/')) {
    const char* second = std::strchr(slash + 1, '/');
    // In "a//c" the second slash follows the first directly, so the texture stays none. In "a/b"
    // there is no second slash and b is read.
    if (second != slash + 1) texture = FileIndex(AtoiClamped(slash + 1), state->texCoords.Count());
    if (second && second[1]) normal = FileIndex(AtoiClamped(second + 1), state->normals.Count());
  }
  ObjVertexRecord& own = state->records[p];
  if (own.normal == normal && own.texture == texture) return p;
  // The first corner that brings attributes takes over the position's own vertex; later, different
  // combinations become aliases. After "1/1/1" has returned 0, the first "1/2/1" appends alias 0
  // and returns ~0, which is -1.
  if (own.normal < 0 && own.texture < 0) {
    own.normal = normal;
    own.texture = texture;
    return p;
  }
  for (int32_t k = own.next; k >= 0; k = state->aliases[k].next)
    if (state->aliases[k].normal == normal && state->aliases[k].texture == texture) return ~k;
  // The new alias goes in at the head of the chain: it takes over the old head as its next before
  // the record is pointed at it.
  const int32_t k = state->aliases.Append(ObjVertexRecord{p, normal, texture, own.next});
  state->records[p].next = k;
  return ~k;
}

bool ReadOBJ(QilI* scene, const char* path, int* mesh, int quiet) {
  // Read whole before the mesh row is made or cleared: a failed read keeps
  // the mesh as it was.
  std::string bytes;
  FILE* f = path ? OpenReadWhole(path, &bytes, "the mesh was not imported") : nullptr;
  if (!f) return false;
  // Done before parsing because "o" and "usemap" lines write straight into this row.
  const int row = PrepareImportRow(scene, path, mesh, ImportRowKind{});
  ObjReader reader(scene, path);
  reader.ReadLines(f, row);
  if (reader.Unrecognized() > 0) {
    Str text;
    text.Printf("%d unrecognized elements", reader.Unrecognized());
    ImportMessage(scene, text.Text(), MB_OK);
  }
  if (!quiet) reader.AskToStripNormals();
  reader.BuildMesh(row);
  fclose(f);
  Str texture;
  scene->GetString(&texture, A_MESH, row, MeshF::TextureFile);
  // Loads the image when the row holds a texture name at this point, for example one stored by a
  // "usemap" line.
  if (texture.Len() > 0) ReadTextureFromFile(scene, row, 0);
  if (mesh) *mesh = row;
  return true;
}
