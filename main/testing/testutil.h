// Helpers shared by the tests of every module.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "testing/scratch.h"

// Points QUILLMERE_USER_FOLDER at a fresh folder in the process's scratch
// folder (testing/scratch.h, once per process) and returns it.
const std::string& UsePrivateUserFolder();
// A new empty folder under the private user folder.
std::string MakeTempDir(const char* tag);
void WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);
bool PathExists(const std::string& path);
// A folder under the private user folder named for the running test, the
// same in a death test's child as in its parent. Created empty.
std::string TestFolder();
// Runs `fn` and ends the whole program (exit status 3, naming `what`) when
// it does not return within `seconds`: a stuck wait must fail the test, not
// hang it.
void Within(int seconds, const std::function<void()>& fn, const char* what);
// The bytes this process's address space maps now (/proc/self/statm); 0
// when unknown.
size_t MappedBytes();
// Holds this process (a forked child) to the address space it maps now plus
// `headroom` bytes: past that every allocation fails.
void HoldAddressSpace(size_t headroom);
