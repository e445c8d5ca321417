#include "rawhost/braw/bmdlibs.h"

#include <dlfcn.h>

#include "rawhost/rawlibrary.h"

// Our own ids, which our test library answers in its query slot. A real
// library answers only its maker's ids, so the helper needs those here
// before it can configure over one.
const BmdInterfaceId kIID_BlackmagicRawConfiguration = {
    {'Q', 'm', 'B', 'r', 'a', 'w', 'C', 'o', 'n', 'f', 'i', 'g', 0, 0, 0, 1}};
const BmdInterfaceId kIID_BlackmagicRawConfigurationEx = {
    {'Q', 'm', 'B', 'r', 'a', 'w', 'C', 'o', 'n', 'f', 'i', 'g', 'E', 'x', 0, 1}};

namespace {

template <typename Fn>
bool Bind(void* lib, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(dlsym(lib, name));
  return *out != nullptr;
}

}  // namespace

std::string BmdLibraryPath(const std::string& frameworks) {
  return frameworks + "/BlackmagicRawAPI.framework/libBlackmagicRawAPI.so";
}

BmdLibrary BindBmdLibrary(const std::string& frameworks) {
  BmdLibrary lib;
  const std::string path = BmdLibraryPath(frameworks);
  std::string why;
  void* handle = OpenHelperLibrary(path, &why);
  if (!handle) {
    lib.missing = why.empty() ? path : why;
    return lib;
  }
  BmdVariantFns& v = lib.variant;
  if (!Bind(handle, "CreateBlackmagicRawFactoryInstance", &lib.createFactory) ||
      !Bind(handle, "VariantInit", &v.variantInit) ||
      !Bind(handle, "SafeArrayGetVartype", &v.arrayGetVartype) ||
      !Bind(handle, "SafeArrayGetLBound", &v.arrayGetLBound) ||
      !Bind(handle, "SafeArrayGetUBound", &v.arrayGetUBound) ||
      !Bind(handle, "SafeArrayAccessData", &v.arrayAccessData)) {
    lib = BmdLibrary{};
    lib.missing = path + " lacks an entry point";
  }
  return lib;
}
