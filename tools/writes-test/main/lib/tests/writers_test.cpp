#include <cstdio>

// Tests write their fixtures as they like.
void Fixture(const char* path) { std::fclose(std::fopen(path, "w")); }
