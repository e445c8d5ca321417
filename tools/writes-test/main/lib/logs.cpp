/*
 * Opens a log for writing, emptying any file already at the path.
 */
#include <cstdio>

FILE* OpenLog(const char* path) { return std::fopen(path, "w"); }
