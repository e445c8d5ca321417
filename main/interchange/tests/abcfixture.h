// Reading archives back in tests: objects by path, properties by path
// below an object, samples as typed vectors, and the outside walker.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interchange/abckit.h"

// The object at a "/A/B" path ("" or "/" the top), or 0.
inline uint64_t AbcObjectAt(const AbcIArchive& a, const std::string& path) {
  uint64_t at = a.Top();
  size_t from = 1;
  while (from < path.size() + 1 && from <= path.size()) {
    size_t end = path.find('/', from);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(from, end - from);
    std::vector<AbcObjectHeader> kids;
    if (!a.Children(at, &kids)) return 0;
    uint64_t next = 0;
    for (const AbcObjectHeader& k : kids)
      if (k.name == name) next = k.ref;
    if (!next) return 0;
    at = next;
    from = end + 1;
  }
  return at;
}

// The header of an object's child, by name.
inline bool AbcChildHeader(const AbcIArchive& a, const std::string& parent, const std::string& name,
                           AbcObjectHeader* out) {
  std::vector<AbcObjectHeader> kids;
  if (!a.Children(AbcObjectAt(a, parent), &kids)) return false;
  for (const AbcObjectHeader& k : kids)
    if (k.name == name) {
      *out = k;
      return true;
    }
  return false;
}

// The property at "a/b" below the object's compound.
inline bool AbcPropertyAt(const AbcIArchive& a, uint64_t object, const std::string& path, AbcPropertyHeader* out) {
  uint64_t compound;
  if (!object || !a.PropertiesOf(object, &compound)) return false;
  size_t from = 0;
  while (true) {
    size_t end = path.find('/', from);
    const std::string name = path.substr(from, end == std::string::npos ? std::string::npos : end - from);
    std::vector<AbcPropertyHeader> props;
    if (!a.Properties(compound, &props)) return false;
    const AbcPropertyHeader* p = AbcFindProperty(props, name.c_str());
    if (!p) return false;
    if (end == std::string::npos) {
      *out = *p;
      return true;
    }
    compound = p->ref;
    from = end + 1;
  }
}

template <typename T>
std::vector<T> AbcValues(const AbcIArchive& a, const std::string& object, const std::string& prop, uint32_t i) {
  AbcPropertyHeader p;
  std::vector<T> out;
  const uint8_t* b;
  uint64_t n;
  if (!AbcPropertyAt(a, AbcObjectAt(a, object), prop, &p)) {
    ADD_FAILURE() << "no " << object << " " << prop;
    return out;
  }
  if (!a.Sample(p, i, &b, &n)) {
    ADD_FAILURE() << "no sample " << i << " of " << object << " " << prop;
    return out;
  }
  out.resize(n / sizeof(T));
  if (n) std::memcpy(out.data(), b, out.size() * sizeof(T));
  return out;
}

inline AbcPropertyHeader AbcHeaderOf(const AbcIArchive& a, const std::string& object, const std::string& prop) {
  AbcPropertyHeader p;
  EXPECT_TRUE(AbcPropertyAt(a, AbcObjectAt(a, object), prop, &p)) << object << " " << prop;
  return p;
}

// The rows of the listing that name objects and properties.
inline std::vector<std::string> TreeRows(const std::string& listing) {
  std::vector<std::string> rows;
  size_t at = 0;
  while (at < listing.size()) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    const std::string row = listing.substr(at, end - at);
    for (const char* kind : {"object\t", "compound\t", "scalar\t", "array\t"})
      if (row.rfind(kind, 0) == 0) rows.push_back(row);
    at = end + 1;
  }
  return rows;
}

// The outside walker's listing of a file (rows of tab-separated fields),
// and its exit status.
inline std::string AbcWalk(const std::string& file, int* status) {
  const std::string command = std::string("python3 ") + QM_ABC_WALK + " '" + file + "' 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  *status = pclose(p);
  return out;
}
