/*
 * Moves mesh geometry between the scene and binary .qbm files, so that a scene can name a file
 * instead of holding the geometry. DeDupeMeshes settles on a mode and then, mesh by mesh, leaves
 * the geometry out or keeps it. ReloadDeDupedMeshes brings it back from the .qbm file or the
 * import file and, failing both, puts a box in its place. BuildQbmHeader decides what a file
 * holds; writing and verifying build on it and must filter the lists the same way. A mesh's state
 * and file are kept both in its row and in an attached record.
 */
#include "scene/qbmfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/replacing.h"
#include "core/base/userfolderenv.h"
#include "mesh/data/meshgeom.h"
#include "mesh/data/meshrow.h"
#include "platform/dialog.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/meshlists.h"
#include "scene/meshrowcheck.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "scene/meshimport.h"

namespace {

constexpr int kFolderDeDupeArea = 10;  // entry of the folder-list preference
// A count beyond this is no mesh anyone made (and would overflow the lists'
// capacity arithmetic).
constexpr int32_t kMaxQbmCount = 1 << 28;

// Binary mesh files hold the elements as the scene does: these sizes are
// the file format.
static_assert(sizeof(Vector) == 24 && sizeof(Face) == 16 && sizeof(Point) == 16, "element sizes of the file");

// The header count of a geometry list: its place in the file.
int CountIndex(const MeshGeometryList& s) { return static_cast<int>(&s - kMeshGeometryLists); }

// Treats the eight counts that start at nv as one array, so they must stay adjacent in the header
// and in the order of kMeshGeometryLists.
int32_t* Counts(QbmHeader* h) { return &h->nv; }
const int32_t* Counts(const QbmHeader* h) { return &h->nv; }

// The header takes 64 bytes and the sections follow without gaps. A box of 8 vertices and 12 faces
// gives 64 + 8 * 24 + 12 * 16 = 448. The sum is 64-bit because a single list at the count limit
// can pass 4 GB.
int64_t SizeOf(const QbmHeader& h) {
  int64_t size = 64;
  const int32_t* c = Counts(&h);
  for (const MeshGeometryList& s : kMeshGeometryLists) size += static_cast<int64_t>(s.len) * c[CountIndex(s)];
  return size;
}

// The list at a mesh field, or null when the slot holds none; *bad when it
// holds something else than a list of that section's elements.
ListHdr* SectionList(QilI* scene, int mesh, const MeshGeometryList& s, bool* bad) {
  NodeHdr* n = scene->GetSafeType(A_MESH, mesh, s.field) == DT_NUL ? nullptr
                                                                  : scene->GetNode(A_MESH, mesh, s.field);
  if (!n) return nullptr;
  if (n->Type() != DT_LIS) {
    *bad = true;
    return nullptr;
  }
  ListHdr* l = static_cast<ListHdr*>(n);
  // An empty list of another type is accepted, since it adds no bytes to the file. `*bad` is only
  // ever set, never cleared, so one flag can gather the result of several calls.
  if (l->Count() > 0 && (l->Elem_Type() != s.type || l->Elem_Len() != s.len)) *bad = true;
  return l;
}

// The faces a file keeps: those whose three vertices lie in the vertex
// list (a script may store others; a file holding them would not read
// back). Null when every face is kept, else the kept ones in *kept.
const Face* KeptFaces(ListHdr* faces, int vertices, std::vector<Face>* kept) {
  const int n = faces ? faces->Count() : 0;
  const auto* f = n ? reinterpret_cast<const Face*>(faces->Elem(0)) : nullptr;
  auto usable = [vertices](const Face& x) {
    return x.v[0] >= 0 && x.v[0] < vertices && x.v[1] >= 0 && x.v[1] < vertices && x.v[2] >= 0 && x.v[2] < vertices;
  };
  // The usual case of no bad face ends here without a copy, and the caller goes on using the
  // scene's own list.
  int i = 0;
  while (i < n && usable(f[i])) ++i;
  if (i == n) return nullptr;
  // The faces already checked are copied in one go. If the fifth is the first bad one, four are
  // copied here and testing resumes at the fifth.
  kept->assign(f, f + i);
  for (; i < n; ++i)
    if (usable(f[i])) kept->push_back(f[i]);
  return kept->data();
}

// The bytes of a section as the file holds them.
const uint8_t* SectionBytes(const MeshGeometryList& s, ListHdr* l, int vertices, std::vector<Face>* kept) {
  // Only faces are filtered. The filter must be the one BuildQbmHeader counted with, or the
  // section's length would not match the header.
  if (s.field == MeshF::Faces)
    if (const Face* f = KeptFaces(l, vertices, kept)) return reinterpret_cast<const uint8_t*>(f);
  return l->Elem(0);
}

// Reads at a given offset and leaves the file position alone. A call may return less than asked,
// so it loops, in pieces of at most 16 MiB. An interrupted call is repeated; reaching the end of
// the file early is a failure.
bool ReadFull(int fd, void* dst, int64_t n, int64_t at) {
  auto* p = static_cast<uint8_t*>(dst);
  while (n > 0) {
    ssize_t got = pread(fd, p, static_cast<size_t>(n < (1 << 24) ? n : (1 << 24)), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= got;
    at += got;
  }
  return true;
}

// Writes at the current file position, so successive calls lay the sections one after another.
bool WriteFull(int fd, const void* src, int64_t n) {
  const auto* p = static_cast<const uint8_t*>(src);
  while (n > 0) {
    ssize_t put = write(fd, p, static_cast<size_t>(n < (1 << 24) ? n : (1 << 24)));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= put;
  }
  return true;
}

// Closes the descriptor on every way out of a function. Code that closes it by itself must set fd
// back to -1, or it would be closed twice.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Checks a file's header against its size; the header in *h.
bool ValidQbm(int fd, int64_t fileSize, QbmHeader* h) {
  // The order matters: the header must be read before its counts are looked at, and the counts
  // must be within limits before SizeOf uses them. Sections after the faces are either absent or
  // have one element per vertex. The size must match exactly, so both a cut-off file and one with
  // extra bytes are refused.
  if (fileSize < 64 || !ReadFull(fd, h, 64, 0)) return false;
  if (h->magic != kQbmMagic || h->version != kQbmVersion) return false;
  const int32_t* c = Counts(h);
  for (int i = 0; i < 8; i++)
    if (c[i] < 0 || c[i] > kMaxQbmCount) return false;
  for (int i = 2; i < 8; i++)
    if (c[i] != 0 && c[i] != h->nv) return false;
  return SizeOf(*h) == fileSize;
}

// Makes a name fit for a file name: "Big Box.01-a" becomes "Big_Box_01a". The result can be empty,
// and different names can give the same one; the id in the file name tells such meshes apart.
void MeshNamePart(const char* name, Str* out) {
  out->Empty();
  for (const char* p = name; *p; p++) {
    const char c = *p;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
      out->AppendChar(c);
    else if (c == ' ' || c == '.')
      out->AppendChar('_');
  }
}

// Keeps the last separator, so "a/b/c.qbm" gives "a/b/" and a name can be appended directly. A
// path without a separator gives an empty folder.
void FolderOf(const char* path, Str* out) {
  Str p(path);
  int cut = -1;
  for (int i = 0; i < p.Len(); i++)
    if (p[i] == '/' || p[i] == '\\') cut = i;
  out->SetMidC(p.Text(), 0, cut + 1);
}

bool FileHasBytes(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 1;
}

// Left empty when there are no preferences or the entry is not set, which callers take as having
// no such folder.
void DeDupeArea(Str* out) {
  out->Empty();
  if (TheWFPrefs && TheWFPrefs->GetListCount(PREF_FOLDERS) > kFolderDeDupeArea)
    TheWFPrefs->GetListString(out, PREF_FOLDERS, kFolderDeDupeArea);
  if (!out->IsEmpty() && !out->EndsWith("/")) out->AppendChar('/');
}

int MeshCount(QilI* scene) { return scene->GetSafeCount(A_MESH); }

bool IsUnrestored(QilI* scene, int mesh) {
  return scene->FindScratch(kUnrestoredScratchId, A_MESH, mesh) != nullptr;
}

void Unmark(QilI* scene, int mesh) {
  if (NodeScratch* s = scene->FindScratch(kUnrestoredScratchId, A_MESH, mesh)) {
    scene->RemoveScratch(s, A_MESH, mesh);  // deletes it
  }
}

}  // namespace

// The record attached to a mesh row: its state and file.
class DeDupeScratch : public NodeScratch {
public:
  DeDupeScratch(int state, const char* file) : NodeScratch(kDeDupeScratchId, state), name(file) {}
  // The copy carries both the state and the file name.
  NodeScratch* Clone() const override { return new DeDupeScratch(value, name.Text()); }
  int64_t MemSize() const override { return name.IsEmpty() ? 32 : name.Len() + 32; }
  Str name;
};

void FileBaseName(const char* path, Str* out) {
  Str p(path ? path : "");
  int start = 0;
  if (p.Len() >= 2 && p[1] == ':') start = 2;
  for (int i = start; i < p.Len(); i++)
    if (p[i] == '/' || p[i] == '\\') start = i + 1;
  int dot = -1;
  for (int i = start; i < p.Len(); i++)
    if (p[i] == '.') dot = i;
  int end = p.Len();
  if (dot >= 0) {
    // An ending of digits only belongs to the name: "car.obj" gives "car", but "car.001" stays
    // "car.001". With several dots only the last ending goes, so "car.body.obj" gives "car.body".
    bool digits = dot + 1 < p.Len();
    for (int i = dot + 1; i < p.Len(); i++)
      if (p[i] < '0' || p[i] > '9') digits = false;
    if (!digits) end = dot;
  }
  out->SetMidC(p.Text(), start, end - start);
}

// Fills the header for the mesh as it is now and returns the file's size, or -1 when the lists
// cannot be written as a file.
int64_t BuildQbmHeader(QilI* scene, const int* mesh, QbmHeader* h) {
  // Bytes without a value must be zero, because VerifyQbmFile compares the whole 64-byte header.
  std::memset(h, 0, sizeof *h);
  h->magic = kQbmMagic;
  h->version = kQbmVersion;
  int32_t* c = Counts(h);
  bool bad = false;
  int have[8];
  for (const MeshGeometryList& s : kMeshGeometryLists) {
    ListHdr* l = SectionList(scene, *mesh, s, &bad);
    have[CountIndex(s)] = l ? l->Count() : 0;
  }
  if (bad) return -1;
  c[0] = have[0];
  c[1] = have[1];
  // The header must count the faces that will be written, not those in the scene, so the filter
  // runs here once and again when the bytes are taken.
  if (c[1] > 0) {
    std::vector<Face> kept;
    ListHdr* faces = SectionList(scene, *mesh, kMeshGeometryLists[1], &bad);
    if (KeptFaces(faces, c[0], &kept)) c[1] = static_cast<int32_t>(kept.size());
  }
  // Normals, texture coordinates and colours must be absent or match the vertices: 6 normals for 8
  // vertices make the mesh unwritable. The three lists after them are merely dropped on a
  // mismatch.
  for (int i = 2; i < 5; i++) {
    if (have[i] != 0 && have[i] != c[0]) return -1;  // never pad or read past a list's end
    c[i] = have[i] ? c[0] : 0;
  }
  // Source numbers are only kept when there is one per vertex.
  for (int i = 5; i < 8; i++) c[i] = have[i] == c[0] ? c[0] : 0;
  return SizeOf(*h);
}

bool WriteQbmFile(QilI* scene, const int* mesh, const char* path) {
  QbmHeader h;
  const int64_t size = BuildQbmHeader(scene, mesh, &h);
  if (size < 0 || !path || !*path) return false;
  struct stat st;
  if (lstat(path, &st) == 0) return false;  // never over an existing file
  // Written under a temporary name and linked into place only when
  // complete: a full disk leaves no half file that a later open would take
  // for the mesh. link() fails when the name exists, keeping the exclusive
  // create of the target.
  Str temp;
  temp.Printf("%s.tmp-%d", path, static_cast<int>(getpid()));
  // A file left by an earlier process with the same id would make the exclusive open fail.
  unlink(temp.Text());
  Fd f;
  const int mode = NewFileModeIn(path, 0644);
  f.fd = open(temp.Text(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (f.fd < 0) return false;
  bool ok = GiveNewFileMode(f.fd, mode, path) && WriteFull(f.fd, &h, 64);
  int64_t written = 64;
  const int32_t* c = Counts(&h);
  for (const MeshGeometryList& s : kMeshGeometryLists) {
    // The lists are fetched again here, so the scene must not change after the header was built.
    // The byte count comes from the header, not from the list.
    if (!ok || c[CountIndex(s)] == 0) continue;
    bool bad = false;
    ListHdr* l = SectionList(scene, *mesh, s, &bad);
    const int64_t bytes = static_cast<int64_t>(c[CountIndex(s)]) * s.len;
    std::vector<Face> kept;
    ok = l && WriteFull(f.fd, SectionBytes(s, l, c[0], &kept), bytes);
    written += bytes;
  }
  if (ok && written != size) AssertFail("secptr == ((unsigned char*)hdr) + qbmsize");
  // The data is forced to disk before the final name appears. close comes first in its expression
  // so that it runs even after a failure, and its own error counts too.
  ok = ok && fsync(f.fd) == 0;
  ok = close(f.fd) == 0 && ok;
  f.fd = -1;
  ok = ok && link(temp.Text(), path) == 0;
  // The temporary name goes in either case. After a successful link the contents live on under the
  // target name.
  unlink(temp.Text());
  return ok;
}

// True means the file holds exactly the bytes WriteQbmFile would write for this mesh. The size and
// header are compared first, so most differing files are told apart without reading their
// geometry.
bool VerifyQbmFile(QilI* scene, const int* mesh, const char* path) {
  QbmHeader h;
  const int64_t size = BuildQbmHeader(scene, mesh, &h);
  if (size < 0 || !path || !*path) return false;
  Fd f;
  f.fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (f.fd < 0 || fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != size) return false;
  QbmHeader onDisk;
  if (!ReadFull(f.fd, &onDisk, 64, 0) || std::memcmp(&onDisk, &h, 64) != 0) return false;
  int64_t at = 64;
  const int32_t* c = Counts(&h);
  // The file is compared through a 1 MiB buffer, so a large mesh is never loaded a second time in
  // full.
  std::unique_ptr<uint8_t[]> buf(new uint8_t[1 << 20]);
  for (const MeshGeometryList& s : kMeshGeometryLists) {
    if (c[CountIndex(s)] == 0) continue;
    bool bad = false;
    ListHdr* l = SectionList(scene, *mesh, s, &bad);
    if (!l) return false;
    // Must outlive the loop below, because the bytes compared may lie in it.
    std::vector<Face> kept;
    const uint8_t* mine = SectionBytes(s, l, c[0], &kept);
    int64_t left = static_cast<int64_t>(c[CountIndex(s)]) * s.len;
    while (left > 0) {
      const int64_t n = left < (1 << 20) ? left : (1 << 20);
      if (!ReadFull(f.fd, buf.get(), n, at) || std::memcmp(buf.get(), mine, static_cast<size_t>(n)) != 0)
        return false;
      mine += n;
      at += n;
      left -= n;
    }
  }
  if (at != size) AssertFail("secptr == ((unsigned char*)hdr) + qbmsize");
  return true;
}

// With a row in *mesh its geometry is replaced; with a null pointer or a negative row a new mesh
// is made. On success *mesh receives the row. On failure neither it nor the scene is changed.
bool ReadQbmFile(QilI* scene, const char* path, int* mesh) {
  if (!path || !*path) return false;
  Fd f;
  f.fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (f.fd < 0 || fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  QbmHeader h;
  if (!ValidQbm(f.fd, st.st_size, &h)) return false;
  // Every section is read before the row is touched, so an I/O error half
  // way leaves the mesh as it was.
  std::unique_ptr<ListHdr> lists[8];
  int64_t at = 64;
  const int32_t* c = Counts(&h);
  for (const MeshGeometryList& s : kMeshGeometryLists) {
    const int32_t n = c[CountIndex(s)];
    if (n == 0) continue;
    auto* l = new ListHdr(s.type, s.def, s.len);
    // Owned from here on, so a failed read frees this list and the earlier ones.
    lists[CountIndex(s)].reset(l);
    l->ReserveElems(n);
    // The elements must exist before the file's bytes are read straight into them.
    l->PadToCount(n);
    const int64_t bytes = static_cast<int64_t>(n) * s.len;
    if (!ReadFull(f.fd, l->Elem(0), bytes, at)) return false;
    at += bytes;
  }
  if (at != st.st_size) AssertFail("secptr == ((unsigned char*)hdr) + qbmsize");
  // Well formed is not yet usable: a face may name a vertex the file does
  // not hold.
  MeshGeometryView view;
  view.vertexCount = c[0];
  view.faceCount = c[1];
  view.faces = lists[1] ? reinterpret_cast<const Face*>(lists[1]->Elem(0)) : nullptr;
  view.normalCount = c[2], view.texCoordCount = c[3], view.colorCount = c[4];
  Str why;
  if (!CheckMeshGeometry(view, &why)) {
    Str text;
    text.Printf("The mesh file %s was not read: %s.", path, why.Text());
    if (TheErrorLog) ErrorLog::Log(TheErrorLog, text.Text());
    return false;
  }

  int row = mesh && *mesh >= 0 ? *mesh : -1;
  if (row >= 0) {
    ClearMeshGeometry(scene, row);
  } else {
    row = CreateMesh(scene);
    Str name;
    FileBaseName(path, &name);
    scene->SetString(name.Text(), A_MESH, row, MeshF::Name);
    // The new mesh belongs to the active object, except when that is out of range or is its own
    // host; then the parent is -1.
    const int obj = scene->activeObject.row;
    const bool camera = obj < 0 || obj >= scene->GetSafeCount(A_OBJ) ||
                        scene->GetInt(A_OBJ, obj, ObjF::Host) == obj;
    scene->SetInt(camera ? -1 : obj, A_MESH, row, MeshF::Parent);
    scene->SetInt(static_cast<int>(MonotonicTicks() & 0xFFFFFF), A_MESH, row, MeshF::Color);
  }
  // Records the .qbm file itself as the import file. ReloadDeDupedMeshes puts the earlier name and
  // time back afterwards.
  SetMeshImportFile(scene, row, path, nullptr);
  for (const MeshGeometryList& s : kMeshGeometryLists)
    if (lists[CountIndex(s)]) scene->PutNode(lists[CountIndex(s)].release(), A_MESH, row, s.field);
  // The bounds are worked out only now, as they depend on the lists just placed in the row.
  UpdateMeshBoundingBox(scene, row);
  UpdateMeshTexCoordBounds(scene, row);
  if (mesh) *mesh = row;
  return true;
}

// The attached record takes precedence over the row's fields. With neither, the state is 0 and the
// file empty, meaning the geometry is in the scene.
int GetMeshDeDupe(QilI* scene, const int* mesh, Str* file) {
  if (NodeScratch* s = scene->FindScratch(kDeDupeScratchId, A_MESH, *mesh)) {
    if (file) *file = static_cast<DeDupeScratch*>(s)->name;
    return s->value;
  }
  if (file) {
    file->Empty();
    if (scene->GetSafeType(A_MESH, *mesh, MeshF::DedupeFile) == DT_STR)
      scene->GetString(file, A_MESH, *mesh, MeshF::DedupeFile);
  }
  return scene->GetSafeType(A_MESH, *mesh, MeshF::DedupeState) == DT_INT
             ? scene->GetInt(A_MESH, *mesh, MeshF::DedupeState)
             : 0;
}

// Writes the state to the row and to a fresh record, so that both agree. It also removes the
// unrestored mark, so a caller that wants the mark must add it after this call.
void SetMeshDeDupe(QilI* scene, const int* mesh, const char* file, int state) {
  scene->SetInt(state, A_MESH, *mesh, MeshF::DedupeState);
  scene->SetString(file ? file : "", A_MESH, *mesh, MeshF::DedupeFile);
  if (NodeScratch* s = scene->FindScratch(kDeDupeScratchId, A_MESH, *mesh)) {
    scene->RemoveScratch(s, A_MESH, *mesh);  // deletes it
  }
  scene->AddScratch(new DeDupeScratch(state, file), A_MESH, *mesh);
  Unmark(scene, *mesh);
}

namespace {

// Leaves the mesh out of the scene: its geometry is in `file`.
void LeaveOut(QilI* scene, int mesh, const char* file, int* count) {
  ClearMeshGeometry(scene, mesh);
  SetMeshDeDupe(scene, &mesh, file, 1);
  ++*count;
}

// Asks which mode to use; -1 when cancelled.
int AskDeDupeMode(QilI* scene) {
  const int answer = MessageBox(
      scene->mainWindow,
      "Change mesh de-duplication mode to 'Scene, Versioned'(YES)? Or leave it at 'Never'(NO)?\r"
      "There are several other modes available via the preferences.\r"
      "Read 'Mesh De-Duplication' in the manual for details.",
      "Quillmere File Save", MB_YESNOCANCEL);
  if (answer == IDCANCEL) return -1;
  // The answer is stored as the preference, so the question is not asked again while that value
  // stays: yes gives mode 5, no gives mode 0.
  const int mode = answer == IDYES ? 5 : 0;
  if (TheWFPStore && TheWFPrefs) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(mode, kPrefMeshDeDupeMode);
    TheWFPStore->Accept("Set mesh dedupe mode");
  }
  return mode;
}

void KeepInScene(QilI* scene, int mesh) { SetMeshDeDupe(scene, &mesh, "", 0); }

void DeDupeFromImport(QilI* scene, int mode, int mesh, int* count) {
  Str import;
  if (scene->GetSafeType(A_MESH, mesh, MeshF::ImportFile) == DT_STR)
    scene->GetString(&import, A_MESH, mesh, MeshF::ImportFile);
  // Without a usable import file there is nothing to reload from, so the geometry stays in the
  // scene.
  if (!FileHasBytes(import.Text())) return KeepInScene(scene, mesh);
  // Mode 1 writes no file. The empty name makes the reload go straight to the import file.
  if (mode == 1) return LeaveOut(scene, mesh, "", count);
  Str folder, base, target;
  FileBaseName(import.Text(), &base);
  if (mode == 2) {
    FolderOf(import.Text(), &folder);
  } else {
    DeDupeArea(&folder);
    if (folder.IsEmpty()) return KeepInScene(scene, mesh);
  }
  // Mode 2 puts the file beside the import file, mode 3 in the common folder. There, imports with
  // the same base name share a target.
  target.Printf("%s%s.qbm", folder.Text(), base.Text());
  // An existing file is used only when its contents match. Otherwise the write refuses to replace
  // it and the geometry stays in the scene, so a name clash loses nothing.
  if (VerifyQbmFile(scene, &mesh, target.Text()) || WriteQbmFile(scene, &mesh, target.Text()))
    return LeaveOut(scene, mesh, target.Text(), count);
  KeepInScene(scene, mesh);
}

void DeDupeLarge(QilI* scene, int mode, int mesh, int64_t threshold, int* count) {
  QbmHeader h;
  const int64_t size = BuildQbmHeader(scene, &mesh, &h);
  Str file;
  const int state = GetMeshDeDupe(scene, &mesh, &file);
  // A mesh that cannot be written (-1) or is too small stays in the scene. A record from an
  // earlier save is reset, as it would point to a file no longer in use.
  if (size < 0 || size < threshold) {
    if (state != 0) KeepInScene(scene, mesh);
    return;
  }
  // The recorded file is kept while it still matches, even if the mode or the names have changed
  // since, which saves writing a second copy.
  if (state != 0 && !file.IsEmpty() && VerifyQbmFile(scene, &mesh, file.Text()))
    return LeaveOut(scene, mesh, file.Text(), count);
  Str folder, sceneName, meshName, rawName, target;
  if ((mode == 4 || mode == 5) && !scene->fileName.IsEmpty())
    FolderOf(scene->fileName.Text(), &folder);
  else
    DeDupeArea(&folder);
  // With a scene name that has no folder part, modes 4 and 5 may go on with an empty folder, which
  // means the current directory. The other cases need the common folder.
  if (folder.IsEmpty() && (mode == 6 || mode == 7 || scene->fileName.IsEmpty())) {
    if (state != 0) KeepInScene(scene, mesh);
    return;
  }
  if (scene->fileName.IsEmpty())
    sceneName = "untitled";
  else
    FileBaseName(scene->fileName.Text(), &sceneName);
  if (scene->GetSafeType(A_MESH, mesh, MeshF::Name) == DT_STR)
    scene->GetString(&rawName, A_MESH, mesh, MeshF::Name);
  MeshNamePart(rawName.Text(), &meshName);
  int64_t uid = 0;
  if (scene->GetSafeType(A_MESH, mesh, MeshF::UniqueId) == DT_LONG)
    scene->Get(DT_LONG, &uid, sizeof uid, A_MESH, mesh, MeshF::UniqueId);
  // Modes 5 and 7 put the scene's name in front, such as "shot1_Car_1a2b.qbm", so a scene saved
  // under a new name gets its own files. Modes 4 and 6 give "Car_1a2b.qbm".
  if (mode == 5 || mode == 7)
    target.Printf("%s%s_%s_%llx.qbm", folder.Text(), sceneName.Text(), meshName.Text(),
                  static_cast<unsigned long long>(uid));
  else
    target.Printf("%s%s_%llx.qbm", folder.Text(), meshName.Text(), static_cast<unsigned long long>(uid));
  if (VerifyQbmFile(scene, &mesh, target.Text()) || WriteQbmFile(scene, &mesh, target.Text()))
    return LeaveOut(scene, mesh, target.Text(), count);
  if (state != 0) KeepInScene(scene, mesh);
}

}  // namespace

// Returns the number of meshes left out, or -1 when the user cancels. The scene's own mode comes
// first, then the preference; -1 in both means ask.
int DeDupeMeshes(QilI* scene) {
  // The preference is in MiB: 2 gives 2097152 bytes.
  const int64_t threshold = static_cast<int64_t>(PrefDouble(kPrefMeshDeDupeMin) * 1024 * 1024);
  int mode = scene->GetSafeType(A_SCENE, ScnF::MeshDeDupeMode) == DT_INT
                 ? scene->GetInt(A_SCENE, ScnF::MeshDeDupeMode)
                 : -1;
  if (mode == -1) mode = TheWFPrefs ? PrefInt(kPrefMeshDeDupeMode) : 0;
  const int n = MeshCount(scene);
  int count = 0;
  // A mesh whose geometry never came back keeps its record, so that its
  // file is tried again at the next open; the stand-in box is left out.
  auto unrestored = [&](int m) {
    if (!IsUnrestored(scene, m)) return false;
    Str file;
    const int state = GetMeshDeDupe(scene, &m, &file);
    ClearMeshGeometry(scene, m);
    // Written directly rather than through SetMeshDeDupe, which would remove the unrestored mark.
    scene->SetInt(state, A_MESH, m, MeshF::DedupeState);
    scene->SetString(file.Text(), A_MESH, m, MeshF::DedupeFile);
    count++;
    return true;
  };
  // The question is asked only if some mesh reaches the threshold. Cancelling returns before any
  // mesh is changed. With no large mesh, mode 0 serves this call and the preference stays unset.
  if (mode == -1) {
    bool large = false;
    for (int m = 0; m < n && !large; m++) {
      QbmHeader h;
      large = !IsUnrestored(scene, m) && BuildQbmHeader(scene, &m, &h) >= threshold;
    }
    if (large) mode = AskDeDupeMode(scene);
    if (mode == -1 && large) return -1;
    if (mode == -1) mode = 0;
  }
  for (int m = 0; m < n; m++) {
    if (unrestored(m)) continue;
    if (mode == 1 || mode == 2 || mode == 3)
      DeDupeFromImport(scene, mode, m, &count);
    else if (mode >= 4 && mode <= 7)
      DeDupeLarge(scene, mode, m, threshold, &count);
    else
      KeepInScene(scene, m);
  }
  return count;
}

namespace {

void MakeBox(QilI* scene, int mesh) {
  // A cube of side 10 about the origin, used when the row has no stored bounds or they are
  // inverted. Stored bounds are read before the geometry is cleared.
  Vector l{-5, -5, -5}, h{5, 5, 5};
  if (scene->GetSafeType(A_MESH, mesh, MeshF::BoxLow) == DT_VECTOR &&
      scene->GetSafeType(A_MESH, mesh, MeshF::BoxHigh) == DT_VECTOR) {
    Vector a, b;
    scene->Get(DT_VECTOR, &a, sizeof a, A_MESH, mesh, MeshF::BoxLow);
    scene->Get(DT_VECTOR, &b, sizeof b, A_MESH, mesh, MeshF::BoxHigh);
    if (!(a.x > b.x || a.y > b.y || a.z > b.z)) l = a, h = b;
  }
  ClearMeshGeometry(scene, mesh);
  for (int i = 0; i < 8; i++) {
    // The bits of i choose low or high for x, y and z: corner 5 (binary 101) is high in x, low in
    // y and high in z. The face table relies on this numbering, with two triangles for each side.
    Vector v{i & 1 ? h.x : l.x, i & 2 ? h.y : l.y, i & 4 ? h.z : l.z};
    scene->Set(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
  }
  static const int kFaces[12][3] = {{0, 1, 5}, {5, 4, 0}, {1, 3, 7}, {7, 5, 1}, {3, 2, 6}, {6, 7, 3},
                                    {2, 0, 4}, {4, 6, 2}, {4, 5, 7}, {7, 6, 4}, {1, 0, 2}, {2, 3, 1}};
  for (int i = 0; i < 12; i++) {
    Face f{3, {kFaces[i][0], kFaces[i][1], kFaces[i][2]}};
    scene->Set(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, i);
  }
}

}  // namespace

int ReloadDeDupedMeshes(QilI* scene) {
  int boxes = 0;
  for (int m = 0; m < MeshCount(scene); m++) {
    Str file, import, stamp;
    const int state = GetMeshDeDupe(scene, &m, &file);
    if (state == 0) continue;
    if (scene->GetSafeType(A_MESH, m, MeshF::ImportFile) == DT_STR)
      scene->GetString(&import, A_MESH, m, MeshF::ImportFile);
    if (scene->GetSafeType(A_MESH, m, MeshF::ImportTime) == DT_STR)
      scene->GetString(&stamp, A_MESH, m, MeshF::ImportTime);
    int row = m;
    if (!file.IsEmpty() && ReadQbmFile(scene, file.Text(), &row)) {
      // Reading the .qbm file made it the import file, so the original name and time are put back
      // here. They were read before the attempt for this reason.
      SetMeshImportFile(scene, m, import.Text(), stamp.Text());
      SetMeshDeDupe(scene, &m, file.Text(), state);
      continue;
    }
    row = m;
    // The import counts only if it filled this same row. The record keeps its old file name,
    // although the geometry came from elsewhere.
    if (!import.IsEmpty() && ImportMeshFile(scene, import.Text(), &row, 0) && row == m) {
      SetMeshDeDupe(scene, &m, file.Text(), state);
      continue;
    }
    MakeBox(scene, m);
    SetMeshDeDupe(scene, &m, file.Text(), state);
    // Added last, since SetMeshDeDupe removes the mark. Without it the next DeDupeMeshes would
    // treat the box as the real geometry.
    scene->AddScratch(new NodeScratch(kUnrestoredScratchId, 1), A_MESH, m);
    boxes++;
  }
  return boxes;
}

// Gives one name per line, ended by a carriage return; a mesh without a name gives an empty line.
void UnrestoredMeshNames(QilI* scene, Str* out) {
  out->Empty();
  for (int m = 0; m < MeshCount(scene); m++) {
    if (!IsUnrestored(scene, m)) continue;
    Str name;
    if (scene->GetSafeType(A_MESH, m, MeshF::Name) == DT_STR) scene->GetString(&name, A_MESH, m, MeshF::Name);
    out->AppendPrintf("%s\r", name.Text());
  }
}
