// The build's stamp. The date and time macros appear in one generated file
// only, so every other object file stays cacheable.
#pragma once

extern const char* const kBuildDate;  // "Apr 15 2025" form
extern const char* const kBuildTime;  // "12:22:39" form

// The modification stamp of a source file of this build ("Sun Feb  9
// 10:37:52 2025" form), looked up by its path relative to the source root;
// "unknown" for a file the build did not list.
const char* SourceModifiedStamp(const char* file);
