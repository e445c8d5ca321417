// The file-type lists of the dialogs that choose a shot's images: Win32
// filter lists (pairs of zero-terminated name and patterns, ended by an
// empty name) built once from one table of file kinds.
#pragma once

// "Shot Files" (movies and images, then every kind on its own), "Image or
// Quillmere Files" (File > Open: scene files besides) and "Image Files"
// (a separate alpha sequence: still images only); null for any other name.
const char* ShotFilterList(const char* name);
