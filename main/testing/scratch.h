// Scratch space for tests and benchmarks that leaves nothing behind: one
// folder per process under the system's temporary folder, removed with all
// it holds when the process exits, pass or fail (a killed or crashed one
// leaves it: its name, qmtest.XXXXXX, says whose it is). TMPDIR and TEST_TMPDIR
// point into it, so testing::TempDir(), mkstemp on $TMPDIR and the programs
// the process starts write there too.
#pragma once

#include <string>

// This process's folder (made on first use). A death test's child, started
// with the parent's environment, shares its parent's folder and leaves its
// removal to the parent.
const std::string& ScratchRoot();
// ScratchRoot()/tmp: where TMPDIR and TEST_TMPDIR point.
const std::string& ScratchFolder();
// ScratchFolder()/name, made by nobody: for a file, or a mkstemp pattern.
std::string ScratchPath(const std::string& name);
// A new empty folder `parent`/`tag`.XXXXXX, unique on the machine.
std::string MakeUniqueDir(const std::string& parent, const char* tag);
// A new empty folder under ScratchFolder(), unique on the machine.
std::string MakeScratchDir(const char* tag);
// Removes the folder now, for a watchdog about to end the process without
// its exit handlers; only in the process that made it.
void RemoveScratchRoot();
