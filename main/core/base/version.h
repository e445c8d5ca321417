// Version texts of this release.
#pragma once

constexpr const char* kVersionYear = "2025";
constexpr int kVersionNumber = 2502;
constexpr const char* kVersionFull = "2025.2.2068";
constexpr const char* kBuildIdentifier = "2502.2068_d0a017b53";
constexpr const char* kProductName = "Quillmere";
