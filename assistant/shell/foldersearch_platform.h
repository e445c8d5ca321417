// Installs the platform layer's pattern search (FindFirstFile and
// FindNextFile) as the file procedures' folder search. The application
// calls it once at start-up.
#pragma once

void InstallPlatformFolderSearch();
