#include "ml/nerova/mlfiles.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "core/base/replacing.h"
#include "ml/mlbase.h"

namespace ML::Util {

std::string readFile(const std::filesystem::path& path, std::ios_base::openmode mode) {
  std::ifstream in(path, mode | std::ios::in | std::ios::ate);
  if (!in) throw std::runtime_error(getFileLinePrefix(__FILE__, __LINE__) + "Could not read file (for reading):" + path.string());
  const std::streamoff end = in.tellg();
  // A stream that cannot tell its size (a pipe, a folder) is read to its end.
  std::string bytes;
  in.seekg(0, std::ios::beg);
  if (end > 0 && static_cast<uint64_t>(end) < std::numeric_limits<size_t>::max() / 2) bytes.reserve(static_cast<size_t>(end));
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return bytes;
}

std::string readTextFile(const std::filesystem::path& path) { return readFile(path, std::ios::in); }
std::string readBinaryFile(const std::filesystem::path& path) { return readFile(path, std::ios::binary); }

namespace {
// Beside the file and renamed over it when whole (core/base/replacing.h): a
// full disk leaves the file that was there.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  FILE* out = OpenReplacing(path.c_str());
  if (!out) throw std::runtime_error(getFileLinePrefix(__FILE__, __LINE__) + "could not open file (for writing): " + path.string());
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (!CloseReplacing(out, written))
    throw std::runtime_error(getFileLinePrefix(__FILE__, __LINE__) + "could not write file: " + path.string());
}
}  // namespace

void writeTextFile(const std::filesystem::path& path, const std::string& text) { writeFile(path, text); }
void writeBinaryFile(const std::filesystem::path& path, const std::string& bytes) { writeFile(path, bytes); }

bool convertibleToNarrowWithACP(const std::filesystem::path&) { return true; }

}  // namespace ML::Util
