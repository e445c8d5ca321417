// Alembic archives: any bytes must open or fail cleanly, and every walk and
// frame read over what opened must stay inside the file, whatever its
// groups, counts and sizes claim.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "interchange/abccache.h"

namespace {

// Every object and property the archive's headers give, to a fixed depth.
void Visit(const AbcIArchive& a, uint64_t object, int depth) {
  if (depth > 8) return;
  uint64_t compound;
  std::vector<AbcPropertyHeader> props;
  if (a.PropertiesOf(object, &compound) && a.Properties(compound, &props)) {
    for (const AbcPropertyHeader& p : props) {
      const uint8_t* bytes;
      uint64_t n;
      if (p.kind != kAbcCompound && p.next > 0) {
        a.Sample(p, 0, &bytes, &n);
        a.Sample(p, p.next - 1, &bytes, &n);
      }
    }
  }
  std::vector<AbcObjectHeader> kids;
  if (!a.Children(object, &kids)) return;
  for (size_t i = 0; i < kids.size() && i < 16; ++i) Visit(a, kids[i].ref, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AbcIArchive archive;
  if (archive.OpenBytes(data, size)) Visit(archive, archive.Top(), 0);
  AbcVertexCache cache;
  if (!cache.OpenAlembicBytes(data, size)) return 0;
  const double scale[3] = {1, 2, 3};
  float f[3 * 4];
  double d[3 * 4];
  const int32_t map[4] = {0, 3, -1, 1 << 30};
  for (const char* name : {"M", "MShape", "Cube", "ABC"}) {
    cache.GetAbcPointsF(0, name, 4, f, nullptr, scale, 1);
    cache.GetAbcPointsD(1 << 30, name, 4, d, map, scale, 0);
  }
  return 0;
}
