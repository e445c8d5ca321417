// ARRI's two libraries, bound at start-up from the bundle's Frameworks
// folder: the MXF library and the Image SDK. They cannot be shipped with
// this program; where they are missing the helper still runs and says so.
#pragma once

#include <string>

#include "rawhost/arri/sdk/arriimagesdk.h"
#include "rawhost/arri/sdk/arrimxf.h"

namespace arri {

struct ArriLibraries {
  // All null until bound.
  arrimxf_init_fn mxfInit = nullptr;
  arrimxf_shutdown_fn mxfShutdown = nullptr;
  arrimxf_open_fn mxfOpen = nullptr;
  arrimxf_close_fn mxfClose = nullptr;
  arrimxf_get_duration_fn mxfDuration = nullptr;
  arrimxf_get_essence_types_fn mxfEssenceTypes = nullptr;
  arrimxf_get_framerate_fn mxfFrameRate = nullptr;
  arrimxf_picture_essence_descriptor_get_fn mxfPictureDescriptor = nullptr;
  arrimxf_cp_sizes_fn mxfCpSizes = nullptr;
  arrimxf_get_cp_offset_fn mxfCpOffset = nullptr;
  arrimxf_get_cp_length_fn mxfCpLength = nullptr;
  arrimxf_get_cp_data_fn mxfCpData = nullptr;
  arrimxf_descriptive_metadata_get_fn mxfDescriptive = nullptr;
  arrimxf_get_cp_metadata_offset_fn mxfCpMetadataOffset = nullptr;
  arrimxf_dyn_metadata_fn mxfDynMetadata = nullptr;
  arrimxf_get_start_timecode_fn mxfStartTimecode = nullptr;
  arrimxf_timecode_descriptor_get_fn mxfTimecodeDescriptor = nullptr;
  arrimxf_get_number_of_identifications_fn mxfIdentificationCount = nullptr;
  arrimxf_identifications_get_fn mxfIdentifications = nullptr;
  arrimxf_metadata_convert_utf16_to_cstr_fn mxfUtf16ToText = nullptr;
  ArriImageSdk::ILibrary* sdk = nullptr;

  // Why a library cannot serve: the file that lacks an entry point, or
  // OpenHelperLibrary's reason (missing, refused, not loaded); empty when
  // every entry is bound.
  std::string missing;
  bool Bound() const { return missing.empty(); }
};

// The libraries' files in `frameworks` (the bundle's Contents/Frameworks).
std::string ArriMxfLibraryPath(const std::string& frameworks);
std::string ArriImageSdkLibraryPath(const std::string& frameworks);

// Loads both and binds every entry point; the handles stay loaded for the
// process's life.
ArriLibraries BindArriLibraries(const std::string& frameworks);

}  // namespace arri
