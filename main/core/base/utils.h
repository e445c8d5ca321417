// Small shared helpers: the bitmap-font character map, the stopwatch, the
// string-table registry, the hardware address, recursive mutexes.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>

#include "core/base/tab.h"

struct FontCharEntry {
  int code;
  char* text;  // heap text
};
extern Tab<FontCharEntry> FontCharMap;
// Appends the entries of a bitmap font's "_map.txt" file and sorts the map
// by code; returns the number of entries, 0 when the file cannot be opened.
// A read that fails adds nothing and is said.
// Lines without both fields or with an odd number of hex digits are passed over.
int LoadFontCharMap(const char* path);
// Frees the entries' texts and empties the map (a new language, tests).
void ClearFontCharMap();

struct Stopwatch {
  uint64_t start, total, last;
};
void StopwatchInit(Stopwatch* sw);

// A string table: {key, value} pairs ended by a null key.
struct StrTablePair {
  const char* key;
  const char* value;
};
struct StrTableNode {
  const char* name;
  const StrTablePair* table;
  StrTableNode* next;
};
extern StrTableNode* StrTableRegistry;  // head: the last registered
void RegisterStrTable(StrTableNode* node);
const StrTablePair* FindStrTable(const char* name);
// The "xmltools" table: view, group and item of the toolbars described in
// XML, joined by "::" -> the English tooltip. Constant data, so usable from
// any static initialiser.
extern const StrTablePair kXmlToolTips[];
// The "tamsel_titles" table: a script's file base name -> its English menu
// title, the key under which the script menus look up its translation.
extern const StrTablePair kTamselTitles[];

// The login name of the process's real user: its user-database entry, else
// the environment's USER; "" when neither gives one.
std::string UserName();

// "%02X-%02X-%02X-%02X-%02X-%02X" of the primary Ethernet interface.
// `out` holds at least 18 bytes. 1 when found, 0 otherwise.
int GetMACAddress(char* out);
// The same over a folder laid out like /sys/class/net: the first interface
// in name order, other than loopback, whose "type" is 1 (Ethernet), whose
// "operstate" is "up" and whose "address" reads as six hex pairs.
int GetMACAddressFrom(const char* netFolder, char* out);
// Reads `ifconfig` output: the "ether" address of the first "en<n>:"
// interface whose status is "active", upper case with "-" for ":"
// (at most 17 characters into `out`). 1 when found.
int ParseIfconfigForMAC(const char* text, char* out);

// Initialises a recursive mutex (every mutex of the program is recursive).
void InitRecursiveMutex(pthread_mutex_t* mutex);
