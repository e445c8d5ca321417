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
// Makes sure a folder exists, creating missing parents.
bool MakeFolderPath(const std::string& path);
