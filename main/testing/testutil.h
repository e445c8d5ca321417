// Helpers shared by the tests of every module.
#pragma once

#include <string>

// Points QUILLMERE_USER_FOLDER at a fresh folder under the temporary folder
// (once per process) and returns it.
const std::string& UsePrivateUserFolder();
// A new empty folder under the private user folder.
std::string MakeTempDir(const char* tag);
void WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);
bool PathExists(const std::string& path);
// A folder under the private user folder named for the running test, the
// same in a death test's child as in its parent. Created empty.
std::string TestFolder();
