// The script driver's folder making: a folder and the parents it needs.
#pragma once

// True when the folder exists afterwards: it was there, or one mkdir
// (mode 0777 less the process mask) made it; otherwise one trailing "/" or
// "\" is dropped and the parent is made first by the same rule, then the
// folder.
bool CreateFolderRecursive(const char* path);
