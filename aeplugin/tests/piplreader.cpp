/*
 * Pulls a resource's bytes out of a PE32+ file and parses PiPL bytes into properties.
 * FindPeResource has LoadPe collect the section table, walks three directory levels with FindEntry
 * (type name, id, language), then turns the leaf's address into a file offset through OffsetOf.
 * ParsePipl is independent of that path and takes the bytes from memory. Fetches of multi-byte
 * fields go through Read, which checks bounds, so a truncated input ends in false with a reason in
 * error.
 */
#include "aeplugin/tests/piplreader.h"

#include <cstring>

namespace {

template <class T>
bool Read(const uint8_t* bytes, size_t size, size_t at, T* value) {
  // The order matters: once at <= size is known, size - at cannot wrap, and no sum of at and
  // sizeof(T) is formed that could overflow.
  if (at > size || size - at < sizeof(T)) return false;
  // Copying avoids a misaligned load, since fields can sit at any offset, such as the 32-bit
  // listVersion at byte 2.
  std::memcpy(value, bytes + at, sizeof(T));
  return true;
}

template <class T>
bool Read(const std::vector<uint8_t>& bytes, size_t at, T* value) {
  return Read(bytes.data(), bytes.size(), at, value);
}

struct Section {
  uint32_t rva, size, fileOffset;
};

struct PeImage {
  // Only a reference, so the file's bytes must outlive the PeImage.
  const std::vector<uint8_t>& file;
  std::vector<Section> sections;
  uint32_t resourceRva = 0;

  // The file offset of an address in the image, or 0.
  size_t OffsetOf(uint32_t rva) const {
    for (const Section& s : sections) {
      // The first test keeps rva - s.rva from wrapping. With a section at rva 0x3000 stored at
      // file offset 0x1200, address 0x3010 gives 0x1210.
      if (rva >= s.rva && rva - s.rva < s.size) return size_t(s.fileOffset) + (rva - s.rva);
    }
    // Offset 0 holds the MZ header, so it can stand for "not mapped"; callers must test for it.
    return 0;
  }
};

bool LoadPe(PeImage* pe, std::string* error) {
  const std::vector<uint8_t>& f = pe->file;
  uint32_t peAt = 0, signature = 0;
  uint16_t sectionCount = 0, optionalSize = 0, magic = 0;
  if (f.size() < 2 || f[0] != 'M' || f[1] != 'Z' || !Read(f, 0x3C, &peAt) ||
      !Read(f, peAt, &signature) || signature != 0x00004550) {
    *error = "not a PE file";
    return false;
  }
  const size_t coff = peAt + 4;
  const size_t optional = coff + 20;
  if (!Read(f, coff + 2, &sectionCount) || !Read(f, coff + 16, &optionalSize) ||
      !Read(f, optional, &magic) || magic != 0x20B) {
    *error = "not a PE32+ (x64) image";
    return false;
  }
  // Data directory 2, the resources, of the PE32+ optional header.
  if (!Read(f, optional + 112 + 2 * 8, &pe->resourceRva) || pe->resourceRva == 0) {
    *error = "no resource directory";
    return false;
  }
  // The sections start after the optional header's stated size, not a fixed one. With peAt 0x80,
  // optional is 0x98, and an optionalSize of 240 puts the table at 0x188.
  const size_t table = optional + optionalSize;
  for (uint16_t i = 0; i < sectionCount; ++i) {
    Section s;
    uint32_t rawSize = 0;
    const size_t at = table + size_t(i) * 40;
    if (!Read(f, at + 12, &s.rva) || !Read(f, at + 16, &rawSize) ||
        !Read(f, at + 20, &s.fileOffset)) {
      *error = "section table cut short";
      return false;
    }
    // The size stored in the file, not the size in memory, so OffsetOf maps only addresses the
    // section table backs with file bytes.
    s.size = rawSize;
    pe->sections.push_back(s);
  }
  return true;
}

// The entry of a resource directory (at directory offset dirAt) that matches
// a name or an id; its offset field, or false.
bool FindEntry(const PeImage& pe, size_t base, uint32_t dirAt, const std::string* name, uint32_t id,
               uint32_t* target) {
  const std::vector<uint8_t>& f = pe.file;
  uint16_t named = 0, ids = 0;
  if (!Read(f, base + dirAt + 12, &named) || !Read(f, base + dirAt + 14, &ids)) return false;
  // Named entries come first and id entries follow in the same array, so one loop over both counts
  // covers them.
  for (uint32_t i = 0; i < uint32_t(named) + ids; ++i) {
    uint32_t nameField = 0, offset = 0;
    const size_t at = base + dirAt + 16 + size_t(i) * 8;
    if (!Read(f, at, &nameField) || !Read(f, at + 4, &offset)) return false;
    bool match = false;
    // The high bit of nameField marks an offset to a string; without it the field is the id
    // itself. A null name selects matching by id.
    if (name && (nameField & 0x80000000u)) {
      uint16_t length = 0;
      const size_t s = base + (nameField & 0x7FFFFFFFu);
      // An unreadable or differently sized name only rules out this entry, whereas an unreadable
      // entry above ends the search.
      if (!Read(f, s, &length) || length != name->size()) continue;
      match = true;
      for (uint16_t k = 0; k < length && match; ++k) {
        uint16_t ch = 0;
        // Stored names are UTF-16, so each unit is compared with one byte of name. The comparison
        // is case-sensitive.
        match = Read(f, s + 2 + size_t(k) * 2, &ch) && ch == uint8_t((*name)[k]);
      }
    } else if (!name && !(nameField & 0x80000000u)) {
      match = nameField == id;
    }
    if (match) {
      *target = offset;
      return true;
    }
  }
  return false;
}

}  // namespace

// Yields 0 when data has fewer than four bytes, because a failed Read leaves v untouched.
uint32_t PiplProperty::Word() const {
  uint32_t v = 0;
  Read(data.data(), data.size(), 0, &v);
  return v;
}

std::string PiplProperty::Pascal() const {
  // The length byte counts itself out: {3, 'a', 'b', 'c'} needs 4 bytes and gives "abc". A length
  // that overruns data gives an empty string.
  if (data.empty() || data[0] + 1u > data.size()) return "";
  return std::string(data.begin() + 1, data.begin() + 1 + data[0]);
}

std::string PiplProperty::CString() const {
  const std::string all(data.begin(), data.end());
  // Without a NUL, find returns npos and substr keeps all the bytes.
  return all.substr(0, all.find('\0'));
}

// The first property with the key wins. The pointer leads into properties and is invalid once that
// vector reallocates.
const PiplProperty* Pipl::Find(uint32_t key) const {
  for (const PiplProperty& p : properties) {
    if (p.key == key) return &p;
  }
  return nullptr;
}

// Properties are appended to pipl, and those read before a failure stay there, so pass a fresh
// Pipl.
bool ParsePipl(const uint8_t* bytes, size_t size, Pipl* pipl, std::string* error) {
  size_t at = 0;
  if (!Read(bytes, size, 0, &pipl->version) || !Read(bytes, size, 2, &pipl->listVersion) ||
      !Read(bytes, size, 6, &pipl->count)) {
    *error = "header cut short";
    return false;
  }
  // The header is 2 + 4 + 4 bytes, with no padding after version.
  at = 10;
  for (uint32_t i = 0; i < pipl->count; ++i) {
    PiplProperty p;
    uint32_t length = 0;
    if (!Read(bytes, size, at, &p.vendor) || !Read(bytes, size, at + 4, &p.key) ||
        !Read(bytes, size, at + 8, &p.id) || !Read(bytes, size, at + 12, &length)) {
      *error = "property " + std::to_string(i) + " cut short";
      return false;
    }
    at += 16;
    // Data is padded to a multiple of four: a length of 5 takes up 8 bytes. Only the 5 are kept,
    // but all 8 must be present.
    const size_t padded = (size_t(length) + 3) & ~size_t(3);
    if (at > size || size - at < padded) {
      *error = "property " + std::to_string(i) + "'s data runs past the end";
      return false;
    }
    p.data.assign(bytes + at, bytes + at + length);
    at += padded;
    pipl->properties.push_back(p);
  }
  // at never passes size here, as each step was checked, so the difference in the message cannot
  // wrap.
  if (at != size) {
    *error = std::to_string(size - at) + " bytes after the last property";
    return false;
  }
  return true;
}

bool FindPeResource(const std::vector<uint8_t>& file, const std::string& typeName, uint32_t id,
                    uint32_t language, std::vector<uint8_t>* data, std::string* error) {
  PeImage pe{file, {}, 0};
  if (!LoadPe(&pe, error)) return false;
  const size_t base = pe.OffsetOf(pe.resourceRva);
  uint32_t typeDir = 0, nameDir = 0, leaf = 0;
  // Directory offsets count from base, the start of the resource section's root directory. The
  // high bit marks a subdirectory and is masked off to descend; a leaf that still has it is no
  // data entry and is refused.
  if (!base || !FindEntry(pe, base, 0, &typeName, 0, &typeDir) ||
      !FindEntry(pe, base, typeDir & 0x7FFFFFFFu, nullptr, id, &nameDir) ||
      !FindEntry(pe, base, nameDir & 0x7FFFFFFFu, nullptr, language, &leaf) ||
      (leaf & 0x80000000u)) {
    *error = "no resource " + typeName + " " + std::to_string(id) + " in language " +
             std::to_string(language);
    return false;
  }
  uint32_t dataRva = 0, dataSize = 0;
  if (!Read(file, base + leaf, &dataRva) || !Read(file, base + leaf + 4, &dataSize)) {
    *error = "resource data entry cut short";
    return false;
  }
  // Unlike the directory offsets, the data entry holds an image address, so it must go through
  // OffsetOf again.
  const size_t at = pe.OffsetOf(dataRva);
  if (!at || at + dataSize > file.size()) {
    *error = "resource data outside the file";
    return false;
  }
  data->assign(file.begin() + at, file.begin() + at + dataSize);
  return true;
}
