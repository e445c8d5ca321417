/*
 * Loads the MXF library and then the Image SDK, and fills one structure with their entry points.
 * The result is all or nothing: if either library or an entry point is lacking, every pointer is
 * null again and `missing` says why. The MXF library is bound function by function, while the SDK
 * needs a single entry function that returns its interface object.
 */
#include "rawhost/arri/arrilibs.h"

#include <dlfcn.h>

#include "rawhost/rawlibrary.h"

namespace arri {

namespace {

// Leaves null in `out` when the symbol is not found, and reports that as false. The pointer type
// comes from the field passed in, so the field's type must match the exported function.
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
  std::string why;
  void* mxf = OpenHelperLibrary(mxfPath, &why);
  // The chain stops at the first failure, and a null handle never reaches dlsym.
  bool ok = mxf && Bind(mxf, "arrimxf_init", &libs.mxfInit) &&
            Bind(mxf, "arrimxf_shutdown", &libs.mxfShutdown) &&
            Bind(mxf, "arrimxf_open", &libs.mxfOpen) && Bind(mxf, "arrimxf_close", &libs.mxfClose) &&
            Bind(mxf, "arrimxf_get_duration", &libs.mxfDuration) &&
            Bind(mxf, "arrimxf_get_essence_types", &libs.mxfEssenceTypes) &&
            Bind(mxf, "arrimxf_get_framerate", &libs.mxfFrameRate) &&
            Bind(mxf, "arrimxf_picture_essence_descriptor_get", &libs.mxfPictureDescriptor) &&
            Bind(mxf, "arrimxf_cp_sizes", &libs.mxfCpSizes) &&
            Bind(mxf, "arrimxf_get_cp_offset", &libs.mxfCpOffset) &&
            Bind(mxf, "arrimxf_get_cp_length", &libs.mxfCpLength) &&
            Bind(mxf, "arrimxf_get_cp_data", &libs.mxfCpData) &&
            Bind(mxf, "arrimxf_descriptive_metadata_get", &libs.mxfDescriptive) &&
            Bind(mxf, "arrimxf_get_cp_metadata_offset", &libs.mxfCpMetadataOffset) &&
            Bind(mxf, "arrimxf_dyn_metadata", &libs.mxfDynMetadata) &&
            Bind(mxf, "arrimxf_get_start_timecode", &libs.mxfStartTimecode) &&
            Bind(mxf, "arrimxf_timecode_descriptor_get", &libs.mxfTimecodeDescriptor) &&
            Bind(mxf, "arrimxf_get_number_of_identifications", &libs.mxfIdentificationCount) &&
            Bind(mxf, "arrimxf_identifications_get", &libs.mxfIdentifications) &&
            Bind(mxf, "arrimxf_metadata_convert_utf16_to_cstr", &libs.mxfUtf16ToText);
  if (!ok) {
    // Drops the entry points already bound, so that no caller sees a half-filled set. With a
    // handle in hand the fault is a lacking symbol, and the path is reported; otherwise the
    // loader's reason is.
    libs = ArriLibraries{};
    libs.missing = mxf ? mxfPath : why;
    return libs;
  }
  const std::string sdkPath = ArriImageSdkLibraryPath(frameworks);
  void* sdk = OpenHelperLibrary(sdkPath, &why);
  ArriImageSdk::LibraryEntry entry = nullptr;
  if (sdk) Bind(sdk, ArriImageSdk::kArriImageSdkEntry, &entry);
  // An entry function that returns null counts as a failure, just like a lacking one.
  libs.sdk = entry ? entry() : nullptr;
  if (!libs.sdk) {
    // This clears the MXF functions too, although they were bound successfully.
    libs = ArriLibraries{};
    libs.missing = sdk ? sdkPath : why;
  }
  return libs;
}

}  // namespace arri
