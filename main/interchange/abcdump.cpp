/*
 * Lists an archive by walking it depth first and appending rows to one string. AbcDump writes the
 * archive and sampling rows, then Object handles each group: its properties first, then its
 * children, each child's row ahead of its own subtree. A failed read in Object or Properties ends
 * the whole walk, so the string keeps the rows gathered up to that point.
 */
#include "interchange/abcdump.h"

#include <cstdio>
#include <set>
#include <vector>

#include "core/base/localefree.h"

namespace {

const char* const kPodNames[] = {"bool",    "uint8",   "int8",    "uint16", "int16",  "uint32", "int32",
                                 "uint64",  "int64",   "float16", "float32", "float64", "string", "wstring"};

// A read failure here just ends the list early; it does not make the dump return false.
std::string Keys(const AbcIArchive& a, const AbcPropertyHeader& p) {
  std::string out = "[";
  uint64_t n;
  if (!a.File().GroupCount(p.ref, &n)) return out + "]";
  // An array property has two blocks per stored sample, so stepping by 2 prints the values' keys
  // and skips the dimensions.
  const uint64_t per = p.kind == kAbcArray ? 2 : 1;
  for (uint64_t i = 0; i < n; i += per) {
    uint64_t ref;
    const uint8_t* b;
    uint64_t size;
    if (!a.File().Child(p.ref, i, &ref) || !a.File().Data(ref, &b, &size)) break;
    if (i) out += ", ";
    out += "'";
    char hex[3];
    for (uint64_t k = 0; k < 16 && k < size; ++k) {
      std::snprintf(hex, sizeof hex, "%02x", b[k]);
      out += hex;
    }
    out += "'";
  }
  return out + "]";
}

bool Properties(const AbcIArchive& a, uint64_t compound, const std::string& path, std::string* out, int depth) {
  std::vector<AbcPropertyHeader> props;
  // No set of visited groups is kept for compounds; the depth limit is what ends a compound that
  // contains itself.
  if (depth > 100 || !a.Properties(compound, &props)) return false;
  for (const AbcPropertyHeader& p : props) {
    const std::string full = path + "/" + p.name;
    if (p.kind == kAbcCompound) {
      *out += "compound\t" + full + "\t" + p.meta + "\n";
      if (!Properties(a, p.ref, full, out, depth + 1)) return false;
      continue;
    }
    *out += std::string(p.kind == kAbcScalar ? "scalar\t" : "array\t") + full + "\t" + p.meta + "\t" +
            (p.pod < 14 ? kPodNames[p.pod] : "?") + "\t" + std::to_string(p.extent) + "\t" +
            std::to_string(p.timeSampling) + "\t" + std::to_string(p.next) + "\t" + Keys(a, p) + "\n";
  }
  return true;
}

bool Object(const AbcIArchive& a, uint64_t object, const std::string& path, std::string* out, int depth,
            std::set<uint64_t>* seen) {
  // The insert fails for a group already visited, so a cycle or a shared object group ends the
  // walk as damage.
  if (depth > 1000 || !seen->insert(object).second) return false;
  uint64_t compound;
  if (!a.PropertiesOf(object, &compound) || !Properties(a, compound, path, out, 0)) return false;
  std::vector<AbcObjectHeader> kids;
  if (!a.Children(object, &kids)) return false;
  for (const AbcObjectHeader& k : kids) {
    *out += "object\t" + path + "/" + k.name + "\t" + k.meta + "\n";
    if (!Object(a, k.ref, path + "/" + k.name, out, depth + 1, seen)) return false;
  }
  return true;
}

}  // namespace

bool AbcDump(const AbcIArchive& a, std::string* out) {
  out->clear();
  *out += "archive\t" + a.Metadata() + "\n";
  for (size_t i = 0; i < a.TimeSamplings().size(); ++i) {
    const AbcTimeSampling& t = a.TimeSamplings()[i];
    char line[128];
    // The longest line is 91 characters, so 128 bytes hold it.
    CFormat(line, sizeof line, "sampling\t%zu\t%u\t%.17g\t%.17g\n", i, t.maxSamples, t.timePerCycle,
                  t.times.empty() ? 0.0 : t.times[0]);
    *out += line;
  }
  std::set<uint64_t> seen;
  return Object(a, a.Top(), "", out, 0, &seen);
}
