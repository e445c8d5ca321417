// The Alembic layer over Ogawa files: archives of objects, each with a
// compound of properties; scalar and array properties hold samples on a
// time sampling. Writing gives every sample a 128-bit key, stores equal
// samples once in the file, and stores a property's leading and trailing
// repeats not at all (the header's first and last changed index say which
// samples were stored). The transform, camera and polygon-mesh schemas are
// at the end; their property names and metadata are the format's own.
//
// Layout of an archive: the root group holds the archive version, the
// writer's version, the top object, the archive metadata, the time
// samplings and the table of short metadata strings. An object group holds
// its property compound, its child objects and then one data block of the
// children's headers. A compound holds one group per property and then the
// properties' headers. A scalar property holds one data block per stored
// sample, an array property two (the values, then the dimensions, empty for
// a plain list). Every sample block starts with its 16-byte key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "interchange/ogawa.h"

// Plain data types of the format.
enum AbcPod : int {
  kAbcBool = 0,
  kAbcUint8 = 1,
  kAbcUint32 = 5,
  kAbcInt32 = 6,
  kAbcUint64 = 7,
  kAbcFloat32 = 10,
  kAbcFloat64 = 11,
  kAbcString = 12,
};
// Bytes of one value of the type; 0 for a type not listed above.
int AbcPodSize(int pod);

enum AbcPropertyKind : int { kAbcCompound = 0, kAbcScalar = 1, kAbcArray = 2 };

// What the writer reports failures with.
struct AbcError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct AbcKey {
  uint64_t h[2] = {0, 0};
  uint64_t size = 0;
  bool operator==(const AbcKey& o) const { return h[0] == o.h[0] && h[1] == o.h[1] && size == o.size; }
  bool operator<(const AbcKey& o) const {
    return h[0] != o.h[0] ? h[0] < o.h[0] : h[1] != o.h[1] ? h[1] < o.h[1] : size < o.size;
  }
};
// The 128-bit MurmurHash3 (x64 variant, seed 0) of the bytes.
AbcKey AbcHash(const void* bytes, size_t n);

// ---------------------------------------------------------------- writing

class AbcOArchive;

class AbcOProperty {
public:
  // One sample: a scalar's extent values, or an array of whole elements.
  // Throws AbcError when the bytes do not fit the property.
  void Set(const void* bytes, size_t n);

  std::string name, meta;
  int kind = kAbcScalar, pod = kAbcFloat64, extent = 1;
  uint32_t timeSampling = 0;
  uint32_t next = 0, first = 0, last = 0;
  bool homogenous = true;
  std::vector<uint64_t> children;  // stored samples' references
  std::vector<std::unique_ptr<AbcOProperty>> members;  // a compound's

  AbcOProperty* AddScalar(const std::string& name, int pod, int extent, uint32_t ts, const std::string& meta = "");
  AbcOProperty* AddArray(const std::string& name, int pod, int extent, uint32_t ts, const std::string& meta = "");
  AbcOProperty* AddCompound(const std::string& name, const std::string& meta = "");

private:
  friend class AbcOArchive;
  friend class AbcOObject;
  AbcOProperty* Add(const std::string& name, int kind, int pod, int extent, uint32_t ts, const std::string& meta);
  AbcOArchive* archive = nullptr;
  AbcKey lastKey;
  std::vector<uint64_t> lastRefs;
  uint64_t lastCount = 0;
};

class AbcOObject {
public:
  AbcOObject() { properties.kind = kAbcCompound; }
  AbcOObject* AddChild(const std::string& name, const std::string& meta);
  AbcOProperty* Properties() { return &properties; }

  std::string name, meta;
  std::vector<std::unique_ptr<AbcOObject>> children;

private:
  friend class AbcOArchive;
  AbcOProperty properties;  // the compound
  AbcOArchive* archive = nullptr;
};

class AbcOArchive {
public:
  AbcOArchive();
  ~AbcOArchive();  // abandons an archive that was not closed
  AbcOArchive(const AbcOArchive&) = delete;
  AbcOArchive& operator=(const AbcOArchive&) = delete;

  // Creates the file; metadata is the archive's "key=value;..." text.
  // Throws AbcError when the file cannot be created.
  void Open(const char* path, const std::string& metadata);
  // A uniform sampling: one sample every timePerCycle seconds from start.
  // Index 0 is the archive's own (1 second from 0). Throws for a time per
  // cycle that is not positive and finite.
  uint32_t AddTimeSampling(double timePerCycle, double start);
  AbcOObject* Top() { return &top; }
  // Writes the groups and headers and freezes the file; throws AbcError
  // when anything failed to be written.
  void Close();

private:
  friend class AbcOProperty;
  std::vector<uint64_t> StoreSample(const void* bytes, size_t n, bool array, AbcKey* key);
  uint64_t WriteObject(AbcOObject* o);
  uint64_t WriteCompound(AbcOProperty* c);
  int MetaIndex(const std::string& meta);
  void NoteSamples(const AbcOProperty* p);

  OgawaWriter writer;
  std::string metadata;
  AbcOObject top;
  std::vector<std::pair<double, double>> samplings;  // time per cycle, start
  std::vector<uint32_t> maxSamples;
  std::map<AbcKey, uint64_t> stored;
  std::vector<std::string> metaTable;
  bool open = false;
};

// ---------------------------------------------------------------- reading

struct AbcTimeSampling {
  uint32_t maxSamples = 0;
  double timePerCycle = 1.0;
  std::vector<double> times;  // of one cycle
};

struct AbcPropertyHeader {
  int kind = 0, pod = 0, extent = 0;
  uint32_t next = 0, first = 0, last = 0, timeSampling = 0;
  std::string name, meta;
  uint64_t ref = 0;  // the property's group
};

struct AbcObjectHeader {
  std::string name, meta;
  uint64_t ref = 0;  // the object's group
};

// Reads what AbcOArchive writes (and archives of other writers of the same
// layout). Every call checks what it reads and returns false on a breach.
class AbcIArchive {
public:
  bool Open(const char* path);
  bool OpenBytes(const uint8_t* bytes, size_t n);

  const std::string& Metadata() const { return metadata; }
  const std::vector<AbcTimeSampling>& TimeSamplings() const { return samplings; }
  uint64_t Top() const { return top; }

  bool Children(uint64_t object, std::vector<AbcObjectHeader>* out) const;
  // The object's property compound (its first child).
  bool PropertiesOf(uint64_t object, uint64_t* compound) const;
  bool Properties(uint64_t compound, std::vector<AbcPropertyHeader>* out) const;
  // Sample i's values (key left off), i mapped onto the stored samples.
  bool Sample(const AbcPropertyHeader& p, uint32_t i, const uint8_t** bytes, uint64_t* n) const;
  // The number of values of the property's type in a sample of n bytes.
  static uint64_t Count(const AbcPropertyHeader& p, uint64_t n);

  const OgawaReader& File() const { return file; }

private:
  bool Load();
  OgawaReader file;
  std::string metadata;
  std::vector<AbcTimeSampling> samplings;
  std::vector<std::string> metaTable;
  uint64_t top = 0;
};

// The value of key in a "key=value;..." text, empty when absent.
std::string AbcMetaValue(const std::string& meta, const std::string& key);
// The property of that name among the headers, or null.
const AbcPropertyHeader* AbcFindProperty(const std::vector<AbcPropertyHeader>& props, const char* name);

// ---------------------------------------------------------------- schemas

extern const char* const kAbcXformSchema;    // "AbcGeom_Xform_v3"
extern const char* const kAbcCameraSchema;   // "AbcGeom_Camera_v1"
extern const char* const kAbcPolyMeshSchema; // "AbcGeom_PolyMesh_v1"

// A transform whose samples are each one 4x4 matrix (row vectors: the last
// row is the translation).
class AbcOXform {
public:
  AbcOXform(AbcOObject* parent, const std::string& name, uint32_t ts);
  // Transforms whose samples are each one translation, or one scale.
  static AbcOXform Translation(AbcOObject* parent, const std::string& name, uint32_t ts);
  static AbcOXform Scaling(AbcOObject* parent, const std::string& name, uint32_t ts);
  void Set(const double matrix[16]);
  // A sample of the translation or scale transform's three values.
  void Set3(const double v[3]);
  AbcOObject* object;

private:
  AbcOXform(AbcOObject* parent, const std::string& name, uint32_t ts, int values, uint8_t op);
  AbcOProperty *inherits, *ops, *vals;
  uint8_t op;
};

// The 16 values of a camera sample in the format's order.
struct AbcCameraSample {
  double focalLength = 35.0;         // mm
  double horizontalAperture = 3.6;   // cm
  double horizontalFilmOffset = 0;
  double verticalAperture = 2.4;     // cm
  double verticalFilmOffset = 0;
  double lensSqueezeRatio = 1.0;
  double overscan[4] = {0, 0, 0, 0};  // left, right, top, bottom
  double fStop = 5.6;
  double focusDistance = 5.0;
  double shutterOpen = 0, shutterClose = 0.020833333333333332;
  double nearClip = 0.1, farClip = 100000.0;
};
static_assert(sizeof(AbcCameraSample) == 16 * sizeof(double), "camera sample packing");

class AbcOCamera {
public:
  AbcOCamera(AbcOObject* parent, const std::string& name, uint32_t ts);
  void Set(const AbcCameraSample& s);
  AbcOObject* object;

private:
  AbcOProperty* core;
};

// A polygon mesh: points, face indices and counts, and optional texture
// coordinates and normals, both one per point.
class AbcOPolyMesh {
public:
  AbcOPolyMesh(AbcOObject* parent, const std::string& name, uint32_t ts, bool uvs, bool normals);
  void Set(const float* points, size_t pointCount, const int32_t* indices, size_t indexCount,
           const int32_t* counts, size_t faceCount, const float* uv, const float* normal);
  AbcOObject* object;

private:
  AbcOProperty *bounds, *positions, *faceIndices, *faceCounts;
  AbcOProperty *uvs = nullptr, *normals = nullptr;
};
