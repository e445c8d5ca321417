#include "ml/nerova/mlfiles.h"

#include <fstream>
#include <limits>
#include <stdexcept>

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
void writeFile(const std::filesystem::path& path, const std::string& bytes, std::ios_base::openmode mode) {
  std::ofstream out(path, mode | std::ios::out | std::ios::trunc);
  if (!out) throw std::runtime_error(getFileLinePrefix(__FILE__, __LINE__) + "could not open file (for writing): " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace

void writeTextFile(const std::filesystem::path& path, const std::string& text) { writeFile(path, text, std::ios::out); }
void writeBinaryFile(const std::filesystem::path& path, const std::string& bytes) {
  writeFile(path, bytes, std::ios::binary);
}

bool convertibleToNarrowWithACP(const std::filesystem::path&) { return true; }

}  // namespace ML::Util
