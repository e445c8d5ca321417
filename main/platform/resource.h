// The resource table: dialog and menu templates compiled into the program
// (tools/rcgen makes the table from quillmere.rc at build time).
#pragma once

#include <cstdint>
#include <functional>

#include "core/base/win32.h"

#define RT_CURSOR 1
#define RT_BITMAP 2
#define RT_MENU 4
#define RT_DIALOG 5
#define RT_STRING 6
#define RT_ACCELERATOR 9
#define RT_GROUP_CURSOR 12

constexpr int32_t kResDialog = 0x57444C47;  // 'WDLG'
constexpr int32_t kResMenu = 0x574D4E55;    // 'WMNU'

struct ResourceEntry {
  int32_t typeCode;
  int32_t id;
  uint8_t* data;
  const char* name;    // the caption or the menu's symbol; descriptive only
  uint16_t itemCount;  // controls of a dialog template, 0 for menus
  uint64_t size;
};

// The four-character code that a Win32 resource type number maps to.
int32_t ResourceTypeCode(int win32Type);

// Linear search for the type and exact id; null when missing. The first call
// writes every dialog's item count into its template.
const ResourceEntry* FindResource(HINSTANCE instance, int id, int win32Type);
// The template bytes of an entry, null for a null entry.
const uint8_t* LoadResource(HINSTANCE instance, const ResourceEntry* entry);

// Every entry of a resource type, the program's table first, in table order.
void ForEachResource(int win32Type, const std::function<void(const ResourceEntry&)>& visit);

// Adds a table searched after the program's own (tests bring their own
// templates this way). The table must live for the process.
void AddResourceTable(ResourceEntry* table, int count);
// The same, searched before the program's own: a variant of the program
// (the older build) replaces some of its templates this way.
void AddResourceTableFirst(ResourceEntry* table, int count);
