// The build identifier of both machine-learning libraries: build date,
// short revision and build number joined by underscores
// (2024-11-05_3b1e0c4_251). Written into one generated file when the build
// is configured, so every other object stays cacheable.
#pragma once

namespace ML {
extern const char* const kBuildId;
}  // namespace ML
