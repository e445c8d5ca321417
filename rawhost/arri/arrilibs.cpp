#include "rawhost/arri/arrilibs.h"

#include <dlfcn.h>

namespace arri {

namespace {

template <typename Fn>
bool Bind(void* lib, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(dlsym(lib, name));
  return *out != nullptr;
}

}  // namespace

std::string ArriMxfLibraryPath(const std::string& frameworks) {
  return frameworks + "/libArriMxf.so";
}

std::string ArriImageSdkLibraryPath(const std::string& frameworks) {
  return frameworks + "/libArriImageSdk.so.8";
}

ArriLibraries BindArriLibraries(const std::string& frameworks) {
  ArriLibraries libs;
  const std::string mxfPath = ArriMxfLibraryPath(frameworks);
  void* mxf = dlopen(mxfPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  bool ok = mxf && Bind(mxf, "arrimxf_init", &libs.mxfInit) &&
            Bind(mxf, "arrimxf_shutdown", &libs.mxfShutdown) &&
            Bind(mxf, "arrimxf_open", &libs.mxfOpen) && Bind(mxf, "arrimxf_close", &libs.mxfClose) &&
            Bind(mxf, "arrimxf_get_duration", &libs.mxfDuration) &&
            Bind(mxf, "arrimxf_get_essence_types", &libs.mxfEssenceTypes) &&
            Bind(mxf, "arrimxf_get_framerate", &libs.mxfFrameRate) &&
            Bind(mxf, "arrimxf_picture_essence_descriptor_get", &libs.mxfPictureDescriptor) &&
            Bind(mxf, "arrimxf_cp_sizes", &libs.mxfCpSizes) &&
            Bind(mxf, "arrimxf_get_cp_offset", &libs.mxfCpOffset);
  if (!ok) {
    libs = ArriLibraries{};
    libs.missing = mxfPath;
    return libs;
  }
  const std::string sdkPath = ArriImageSdkLibraryPath(frameworks);
  void* sdk = dlopen(sdkPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!sdk || !Bind(sdk, "arrisdk_initialize", &libs.sdkInitialize) ||
      !Bind(sdk, "arrisdk_uninitialize", &libs.sdkUninitialize)) {
    libs = ArriLibraries{};
    libs.missing = sdkPath;
  }
  return libs;
}

}  // namespace arri
