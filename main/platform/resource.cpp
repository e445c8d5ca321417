#include "platform/resource.h"

#include <mutex>
#include <vector>

namespace {
#include "quillmere_rc.inc"

struct Table {
  ResourceEntry* entries;
  int count;
  bool patched;
};

std::vector<Table>& Tables() {
  static auto& tables = *new std::vector<Table>{
      {kProgramResources, static_cast<int>(sizeof kProgramResources / sizeof kProgramResources[0]),
       false}};
  return tables;
}

// Extended templates keep their item count in the 16-bit word at offset 16;
// the standard ones at offset 8.
void PatchItemCounts(Table& t) {
  if (t.patched) return;
  t.patched = true;
  for (int i = 0; i < t.count; ++i) {
    ResourceEntry& e = t.entries[i];
    if (e.typeCode != kResDialog || !e.data) continue;
    bool extended = e.data[2] == 0xFF && e.data[3] == 0xFF;
    uint8_t* field = e.data + (extended ? 16 : 8);
    field[0] = e.itemCount & 0xFF;
    field[1] = e.itemCount >> 8;
  }
}

}  // namespace

int32_t ResourceTypeCode(int win32Type) {
  switch (win32Type) {
    case RT_DIALOG: return kResDialog;
    case RT_MENU: return kResMenu;
    case RT_CURSOR: case RT_GROUP_CURSOR: return 0x43555253;  // 'CURS'
    case RT_BITMAP: return 0x57424D50;                         // 'WBMP'
    case RT_STRING: return 0x53545223;                         // 'STR#'
    case RT_ACCELERATOR: return 0x57414343;                    // 'WACC'
    case 240: return 0x48455841;                               // 'HEXA'
    case 241: return 0x544C4252;                               // 'TLBR'
    default: return 0x49434E23;                                // 'ICN#'
  }
}

const ResourceEntry* FindResource(HINSTANCE, int id, int win32Type) {
  int32_t code = ResourceTypeCode(win32Type);
  for (Table& t : Tables()) {
    PatchItemCounts(t);
    for (int i = 0; i < t.count; ++i) {
      if (t.entries[i].typeCode == code && t.entries[i].id == id) return &t.entries[i];
    }
  }
  return nullptr;
}

const uint8_t* LoadResource(HINSTANCE, const ResourceEntry* entry) {
  return entry ? entry->data : nullptr;
}

void ForEachResource(int win32Type, const std::function<void(const ResourceEntry&)>& visit) {
  const int32_t code = ResourceTypeCode(win32Type);
  for (Table& t : Tables()) {
    PatchItemCounts(t);
    for (int i = 0; i < t.count; ++i)
      if (t.entries[i].typeCode == code) visit(t.entries[i]);
  }
}

void AddResourceTable(ResourceEntry* table, int count) {
  Tables().push_back(Table{table, count, false});
}

void AddResourceTableFirst(ResourceEntry* table, int count) {
  Tables().insert(Tables().begin(), Table{table, count, false});
}
