// The user folder as the environment names it, and folders made with their
// parents, in plain strings: the write path keeps its copies there, and the
// model libraries carry their own copy of that path without the program's
// string class.
#pragma once

#include <string>

// $var when it holds an absolute path (relative ones are ignored), else the
// home folder + fallback, followed by the vendor's folder; false when
// neither can be formed.
bool XdgFolderFromEnvironment(const char* var, const char* fallback, std::string* out);
// QUILLMERE_USER_FOLDER when set, else the XDG data folder's own.
bool UserFolderFromEnvironment(std::string* out);
// Makes sure a folder exists, creating missing parents (with MakeFolder's
// modes).
bool MakeFolderPath(const std::string& path);

// Whether `path` is one of the programs' own folders (the user, logs and
// caches folders the environment names) or lies in one: what the programs
// make there is the user's alone.
bool InOwnFolders(const std::string& path);
// mkdir of one folder: 0700 where InOwnFolders holds or on the way to one
// of those folders (~/.local/share), whatever the umask; elsewhere (a
// user's export folder) what the umask gives. mkdir's answer.
int MakeFolder(const char* path);
// The mode a new file at `path` is made with: 0600 in the programs' own
// folders, whatever the umask; elsewhere `mode` (the umask applies).
int NewFileModeIn(const char* path, int mode);
