// Reads a PiPL resource back: from its bytes, or out of a PE file (the
// compiled DLL) by walking its resource directory as the Windows loader does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PiplProperty {
  uint32_t vendor;
  uint32_t key;
  uint32_t id;
  std::vector<uint8_t> data;  // the stored length's bytes

  uint32_t Word() const;        // the first 32-bit value
  std::string Pascal() const;   // a length-prefixed string
  std::string CString() const;  // a NUL-terminated string
};

struct Pipl {
  uint16_t version = 0;
  uint32_t listVersion = 0;
  uint32_t count = 0;
  std::vector<PiplProperty> properties;

  const PiplProperty* Find(uint32_t key) const;
};

constexpr uint32_t FourChar(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
         uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

// The PiPL in bytes; false with a reason in error when it breaks the format.
bool ParsePipl(const uint8_t* bytes, size_t size, Pipl* pipl, std::string* error);

// The data of resource (type named typeName, numeric id, language) in a PE
// file's bytes; false with a reason when the file or the resource is not there.
bool FindPeResource(const std::vector<uint8_t>& file, const std::string& typeName, uint32_t id,
                    uint32_t language, std::vector<uint8_t>* data, std::string* error);
