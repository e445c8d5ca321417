// Window properties and the pointer-sized window slots.
#include "platform/view.h"

#include <cstdlib>
#include <cstring>

#include "platform/macwindow.h"
#include "platform/window.h"

struct MacProperty {
  char* name;
  HANDLE value;
  MacProperty* next;
};

HANDLE GetProp(HWND hwnd, LPCSTR name) {
  if (!IsWindow(hwnd) || !name) return nullptr;
  for (MacProperty* p = hwnd->properties; p; p = p->next) {
    if (std::strcmp(p->name, name) == 0) return p->value;
  }
  return nullptr;
}

BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE value) {
  if (!IsWindow(hwnd) || !name) return FALSE;
  for (MacProperty* p = hwnd->properties; p; p = p->next) {
    if (std::strcmp(p->name, name) == 0) {
      p->value = value;
      return TRUE;
    }
  }
  hwnd->properties = new MacProperty{strdup(name), value, hwnd->properties};
  return TRUE;
}

HANDLE RemoveProp(HWND hwnd, LPCSTR name) {
  if (!IsWindow(hwnd) || !name) return nullptr;
  for (MacProperty** link = &hwnd->properties; *link; link = &(*link)->next) {
    MacProperty* p = *link;
    if (std::strcmp(p->name, name) != 0) continue;
    *link = p->next;
    HANDLE value = p->value;
    std::free(p->name);
    delete p;
    return value;
  }
  return nullptr;
}

void RemoveAllProps(HWND hwnd) {
  if (!hwnd) return;
  while (MacProperty* p = hwnd->properties) {
    hwnd->properties = p->next;
    std::free(p->name);
    delete p;
  }
}

intptr_t GetWindowLongPtr(HWND hwnd, int index) {
  if (!IsWindow(hwnd)) return 0;
  switch (index) {
    case GWLP_USERDATA2: return reinterpret_cast<intptr_t>(hwnd->userData2);
    case GWLP_USERDATA: return reinterpret_cast<intptr_t>(hwnd->userData);
    case GWL_EXSTYLE: return hwnd->exStyle;
    case GWL_STYLE: return hwnd->style;
    case GWL_ID: return hwnd->id;
    case GWLP_HWNDPARENT: return reinterpret_cast<intptr_t>(hwnd->parent);
    case GWLP_HINSTANCE: return reinterpret_cast<intptr_t>(hwnd->instance);
    case GWLP_WNDPROC: return reinterpret_cast<intptr_t>(hwnd->wndProc);
  }
  // Offsets outside the extra bytes read 0 rather than past the block.
  if (index < 0 || !hwnd->extraBytes || index + 8 > hwnd->wndExtra) return 0;
  intptr_t v;
  std::memcpy(&v, hwnd->extraBytes + index, 8);
  return v;
}

intptr_t SetWindowLongPtr(HWND hwnd, int index, intptr_t value) {
  if (!IsWindow(hwnd)) return 0;
  intptr_t previous = GetWindowLongPtr(hwnd, index);
  switch (index) {
    case GWLP_USERDATA2: hwnd->userData2 = reinterpret_cast<void*>(value); return previous;
    case GWLP_USERDATA: hwnd->userData = reinterpret_cast<void*>(value); return previous;
    case GWL_EXSTYLE: hwnd->exStyle = static_cast<uint32_t>(value); return previous;
    case GWL_STYLE: hwnd->style = static_cast<uint32_t>(value); return previous;
    case GWL_ID: hwnd->id = static_cast<int32_t>(value); return previous;
    case GWLP_HWNDPARENT: return previous;
    case GWLP_HINSTANCE: hwnd->instance = reinterpret_cast<HINSTANCE>(value); return previous;
    case GWLP_WNDPROC: hwnd->wndProc = reinterpret_cast<WNDPROC>(value); return previous;
  }
  if (index < 0 || !hwnd->extraBytes || index + 4 > hwnd->wndExtra) return 0;
  int32_t low = static_cast<int32_t>(value);
  std::memcpy(hwnd->extraBytes + index, &low, 4);
  return previous;
}
