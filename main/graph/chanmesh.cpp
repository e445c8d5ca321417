// The mesh node: see chanmesh.h.
#include "graph/chanmesh.h"

#include <algorithm>

#include "graph/chanobj_pvt.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// One row per channel value; the row's position is the value, so the order has to match what
// IllumField and Fetch take values 0 to 3 to mean.
struct MeshValue {
  const char* name;
  const char* id;
  int colour;
  int range;
};

// Colour is an index that ChannelColor looks up in the preferences unless the channel has its own
// stored colour. Range is a row of kNomRanges in channel.cpp: row 17 runs from 0 to 1 and is
// compatible with every unit class.
const MeshValue kMeshValues[4] = {
    {"Texture Enable", "mshtexena", 176, 0},
    {"Red", "meshr", 333, 17},
    {"Green", "meshg", 334, 17},
    {"Blue", "meshb", 335, 17},
};

// The illumination list of value 1 to 3, -1 for the others.
int IllumField(int value) { return value >= 1 && value <= 3 ? MeshF::IllumRed + value - 1 : -1; }

}  // namespace

ChannelMesh::ChannelMesh(GreditCore* context, int mesh) : ChannelNode(context), mesh(mesh) {}

void ChannelMesh::GetName(Str* out) { RowName(scene, A_MESH, mesh, out); }
int ChannelMesh::SetName(const char* name) { return SetRowName(scene, A_MESH, mesh, name); }

int ChannelMesh::DeleteUnderlying() {
  DeleteMesh(scene, mesh);
  return 1;
}

int ChannelMesh::GetColor() { return scene->GetInt(A_MESH, mesh, MeshF::Color); }
void ChannelMesh::SetColor(int colour) { SetOnSelection(MeshF::Color, colour); }
bool ChannelMesh::IsSelected() { return IsMeshSelected(scene, mesh); }

void ChannelMesh::SetSelected(bool on, bool keepOthers) {
  if (!keepOthers) scene->DeselectAll();
  SetMeshSelectedState(scene, mesh, on);
}

bool ChannelMesh::IsVisible() { return scene->GetInt(A_MESH, mesh, MeshF::Show) != 0; }
void ChannelMesh::SetVisible(bool on) { SetOnSelection(MeshF::Show, on ? 1 : 0); }

// An edit on an unselected mesh first makes it the sole selection, so meshes selected earlier are
// not changed by it.
void ChannelMesh::SetOnSelection(int field, int v) {
  if (!IsMeshSelected(scene, mesh)) {
    scene->DeselectAll();
    SetMeshSelectedState(scene, mesh, true);
  }
  // The mesh may be the single selection item rather than on the list.
  scene->SetInt(v, A_MESH, mesh, field);
  // This mesh may be written a second time here, which changes nothing because the value is the
  // same. List entries outside the current mesh rows are skipped.
  const int n = scene->GetSafeCount(A_SCENE, ScnF::MultiSelection);
  for (int i = 0; i < n; ++i) {
    const int m = scene->GetInt(A_SCENE, ScnF::MultiSelection, i);
    if (m >= 0 && m < scene->GetSafeCount(A_MESH)) scene->SetInt(v, A_MESH, m, field);
  }
}

bool ChannelMesh::IsEnabled(int frame) { return InRange(frame) && GetTrackEnable(0, frame); }

// Frames outside FrameRange are ignored, and so are negative ones even if the range would admit
// them.
void ChannelMesh::SetEnable(int frame, bool on) {
  if (!InRange(frame) || frame < 0) return;
  // The keys attach to a list, so a mesh whose field is not one yet gets a list holding a single
  // zero word first.
  if (scene->GetSafeType(A_MESH, mesh, MeshF::TexEnable) != DT_LIS) {
    const uint32_t off = 0;
    scene->NewList(DT_ENABLE, &off, sizeof off, A_MESH, mesh, MeshF::TexEnable);
  }
  BinKeys keys;
  keys.Attach(scene, A_MESH, mesh, MeshF::TexEnable);
  keys.SetState(frame, on, false);
}

bool ChannelMesh::GetTrackEnable(int, int frame) {
  BinKeys keys;
  AttachTrack(scene, &keys, A_MESH, mesh, MeshF::TexEnable);
  return TrackOnAt(keys, frame);
}

// Kind and the last address are left alone; Binding has already preset them to 255 and -1.
bool ChannelMesh::ScratchInfo(int*, int* a0, int* a1, int*) {
  *a0 = A_MESH;
  *a1 = mesh;
  return true;
}

void ChannelMesh::ChannelName(int value, Str* out) { *out = value >= 0 && value < 4 ? kMeshValues[value].name : "???"; }
int ChannelMesh::GetChannelColorIndex(int value) { return value >= 0 && value < 4 ? kMeshValues[value].colour : 0; }
int ChannelMesh::GetChannelRangeIndex(int value) { return value >= 0 && value < 4 ? kMeshValues[value].range : 0; }
// Meshes share offset class 13 with a block of four numbers, so value has to stay within 0 to 3 to
// keep out of the next block.
int ChannelMesh::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(13, 4, value); }

bool ChannelMesh::Illuminated() { return AnyKeyIn(scene, A_MESH, mesh, MeshF::IllumRed, 3); }

bool ChannelMesh::IsChannelPresent(int value) {
  if (value == 0) {
    BinKeys keys;
    AttachTrack(scene, &keys, A_MESH, mesh, MeshF::TexEnable);
    // Two or more words, or a single word at a later frame, make the channel present.
    return !(keys.WordCount() == 1 && EnableFrame(keys.Words()[0]) == 0);
  }
  return value >= 1 && value <= 3 && Illuminated();
}

int ChannelMesh::GetShot() {
  const int lit = ShotOfIdField(scene, A_MESH, mesh, MeshF::IllumShot);
  if (lit >= 0) return lit;
  const int textured = scene->GetInt(A_MESH, mesh, MeshF::TexShot);
  return textured >= 0 ? textured : scene->activeShot;
}

// The result is cached, with a negative firstFrame meaning not yet computed. Both shots are joined
// into one span, gaps included: shots of 10 to 50 and 70 to 90 give 10 to 90.
void ChannelMesh::FrameRange(int* first, int* last) {
  if (firstFrame < 0) {
    firstFrame = 1000000000;
    lastFrame = -1000000000;
    const int shots = scene->GetSafeCount(A_SHOT);
    for (int s : {ShotOfIdField(scene, A_MESH, mesh, MeshF::IllumShot), scene->GetInt(A_MESH, mesh, MeshF::TexShot)}) {
      if (s < 0 || s >= shots) continue;
      firstFrame = std::min(firstFrame, scene->GetInt(A_SHOT, s, ShotF::Start));
      lastFrame = std::max(lastFrame, scene->GetInt(A_SHOT, s, ShotF::Stop));
    }
    // The extreme starting values are still inverted when neither shot was valid, which is how the
    // fallback is recognised.
    if (lastFrame < firstFrame) {
      firstFrame = 0;
      lastFrame = 0;
      for (int s = 0; s < shots; ++s) lastFrame = std::max(lastFrame, scene->GetInt(A_SHOT, s, ShotF::Stop));
    }
  }
  *first = firstFrame;
  *last = lastFrame;
}

int ChannelMesh::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(4);
  for (int v = 0; v < 4; ++v) (*out)[v] = nullptr;
  // The curves follow the frames of the node's shot.
  const int s = GetShot();
  // The requested frames are clipped to the shot: asking for 0 to 100 with a shot of 20 to 60
  // gives start 20 and count 41. If the two do not overlap, count is zero or less and the loop
  // below does not run.
  int start = a, end = b;
  if (s >= 0 && s < scene->GetSafeCount(A_SHOT)) {
    start = std::max(a, scene->GetInt(A_SHOT, s, ShotF::Start));
    end = std::min(b, scene->GetInt(A_SHOT, s, ShotF::Stop));
  }
  const int count = end - start + 1;
  ChannelData* enable = NewCurve(this, 0, kMeshValues[0].id, start, count);
  BinKeys keys;
  AttachTrack(scene, &keys, A_MESH, mesh, MeshF::TexEnable);
  for (int i = 0; i < count; ++i) {
    enable->values[i] = TrackOnAt(keys, start + i) ? 1.0f : 0.0f;
    // Status 2 is what FetchKeys collects as a key frame; the value above is the state in force at
    // the frame, whether or not a word sits there.
    enable->status[i] = TrackWordOn(keys, start + i) ? 2 : 1;
  }
  (*out)[0] = enable;
  if (Illuminated())
    for (int v = 1; v <= 3; ++v) {
      (*out)[v] = NewCurve(this, v, kMeshValues[v].id, start, count);
      SampleKeys((*out)[v], scene, A_MESH, mesh, IllumField(v), 1);
    }
  // Without illumination only the enable curve remains, so callers must read a curve's value field
  // rather than rely on its position.
  return CompactChannelData(out);
}

void ChannelMesh::SetValue(int value, int frame, double v) {
  if (!InRange(frame)) return;
  changeMask |= 1 << (value & 31);
  if (value == 0) {
    // The curve is continuous to the caller but the track is on or off, so 0.5 and above counts as
    // on.
    SetEnable(frame, v >= 0.5);
  } else if (const int field = IllumField(value); field >= 0) {
    KeyCursor(scene, A_MESH, mesh, field).Key(frame, v);
  }
}

// Only the colours have key types; the enable track and frames out of range give -1.
int ChannelMesh::GetKeyType(int value, int frame) {
  const int field = IllumField(value);
  return InRange(frame) && field >= 0 ? KeyCursor(scene, A_MESH, mesh, field).KeyType(frame) : -1;
}

void ChannelMesh::SetKeyType(int value, int frame, bool linear) {
  const int field = IllumField(value);
  if (InRange(frame) && field >= 0) KeyCursor(scene, A_MESH, mesh, field).SetKeyType(frame, linear ? 1 : 0);
}

void ChannelMesh::DeleteKey(int value, int frame) {
  if (!InRange(frame)) return;
  changeMask |= 1 << (value & 31);
  if (value == 0) {
    // With no list there is no key to remove, and deleting must not create one as SetEnable would.
    if (scene->GetSafeType(A_MESH, mesh, MeshF::TexEnable) != DT_LIS) return;
    BinKeys keys;
    keys.Attach(scene, A_MESH, mesh, MeshF::TexEnable);
    keys.DeleteKeys(frame, 0, false);
  } else if (const int field = IllumField(value); field >= 0) {
    KeyCursor(scene, A_MESH, mesh, field).Unkey(frame);
  }
}
