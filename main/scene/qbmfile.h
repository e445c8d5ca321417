// Binary mesh files (".qbm") and the mesh de-duplication of scene saves.
//
// A file is a 64-byte header (magic "QmBM" as the little-endian int32
// 0x516D424D, version 1, ten counts, reserved zeros) followed, with no gaps,
// by the raw elements of the mesh row's geometry lists: vertices (3 doubles),
// faces (4 int32), normals (3 doubles), texture coordinates (2 doubles),
// vertex colours and the three source-number lists (int32 each). Every count
// but the vertex and face counts is 0 or the vertex count, and the file is
// exactly as long as the counts say.
//
// De-duplication keeps large meshes out of scene files: a save writes them to
// ".qbm" files (or relies on the file they were imported from) and saves the
// mesh with empty geometry and a record (mesh fields 62 and 63: file, state
// 1) of where it lives; opening the scene brings the geometry back. The
// record is also attached to the row as a scratch object, which outlives the
// save's cancelled change and tells the next save which file holds the mesh.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/base/str.h"

class QilI;

constexpr int32_t kQbmMagic = 0x516D424D;
constexpr int32_t kQbmVersion = 1;
constexpr int32_t kDeDupeScratchId = 0x4D444469;
// Marks a mesh whose geometry could not be brought back when its scene was
// opened: its record is kept, and its stand-in box never saved, until the
// mesh gets a record of its own (SetMeshDeDupe, as a new import does,
// clears the mark; saves leave it).
constexpr int32_t kUnrestoredScratchId = 0x4D444475;

struct QbmHeader {
  int32_t magic, version;
  int32_t nv, nf, nn, nt, nc, no, nq, nu;
  int32_t reserved[6];
};
static_assert(sizeof(QbmHeader) == 64, "the header is 64 bytes");

// The header a write of the mesh would have and the file size it implies;
// -1 when the mesh cannot be written as it stands (a geometry list of the
// wrong element type, or normals, texture coordinates or colours present
// but not one per vertex), so it stays in the scene.
int64_t BuildQbmHeader(QilI* scene, const int* mesh, QbmHeader* header);
// Writes the mesh into a new file (never over an existing one), mode 0644,
// through a temporary: a failed write leaves no file. False on any failure.
// Faces naming a vertex outside the vertex list are left out.
bool WriteQbmFile(QilI* scene, const int* mesh, const char* path);
// True when the file holds exactly what WriteQbmFile would write now.
bool VerifyQbmFile(QilI* scene, const int* mesh, const char* path);
// Reads a file into a mesh row: *mesh >= 0 refills that row, otherwise (or
// with mesh null) a new row is made; on success *mesh is the row. The file
// is checked in full before any row is touched: a missing, short, malformed
// or wrongly sized file gives false with the scene unchanged.
bool ReadQbmFile(QilI* scene, const char* path, int* mesh);

// The record: from the attached scratch when there is one, else fields 62
// and 63; returns the state, the file in *file (may be null).
int GetMeshDeDupe(QilI* scene, const int* mesh, Str* file);
void SetMeshDeDupe(QilI* scene, const int* mesh, const char* file, int state);

// Save-time de-duplication of every mesh row, inside the save's change;
// the number of meshes left out of the scene, or -1 when the user cancelled
// the question (the save is then abandoned).
int DeDupeMeshes(QilI* scene);
// After opening: brings back every mesh whose state is not 0, from its
// file or else from its import file; a mesh restored from neither becomes a
// box over its old bounds, marked unrestored. Returns how many.
int ReloadDeDupedMeshes(QilI* scene);
// The names of the meshes marked unrestored, one a line.
void UnrestoredMeshNames(QilI* scene, Str* out);

// The base name of a path: after its last '/' or '\' (or a drive "C:"), up
// to its last '.', unless only digits follow that dot.
void FileBaseName(const char* path, Str* out);
