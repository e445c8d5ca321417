// Whole-file reading and writing for both machine-learning libraries.
#pragma once

#include <filesystem>
#include <ios>
#include <string>

namespace ML::Util {

// The whole file as bytes, opened with the mode bits given; a file that
// cannot be opened throws "Could not read file (for reading):" + path.
std::string readFile(const std::filesystem::path& path, std::ios_base::openmode mode);
std::string readTextFile(const std::filesystem::path& path);
std::string readBinaryFile(const std::filesystem::path& path);
// Replaces the file; one that cannot be opened throws "could not open file
// (for writing): " + path. Errors after opening are not reported.
void writeTextFile(const std::filesystem::path& path, const std::string& text);
void writeBinaryFile(const std::filesystem::path& path, const std::string& bytes);
// Paths are bytes on this system: every path has a narrow form.
bool convertibleToNarrowWithACP(const std::filesystem::path& path);

}  // namespace ML::Util
