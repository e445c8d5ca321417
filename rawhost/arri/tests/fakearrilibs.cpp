// The test stand-ins of ARRI's two libraries as shared libraries, for test
// bundles only: the entry points of fakemxf.h and fakearrisdk.h, exported
// by the names the helper binds. The SDK's knobs come from the environment
// (fakesdk::ReadEnvironment).
#include "rawhost/arri/tests/fakemxf.h"

// Gives the in-process fakes a C interface, so that the helper can load them like ARRI's own
// libraries. Two macros choose what is built: with QM_FAKE_ARRI_MXF the MXF entry points, with
// QM_FAKE_ARRI_SDK the single function that returns the Image SDK's library object. The export
// macro turns off C++ name mangling and makes the symbols visible, as a lookup by plain name needs
// both. The functions keep no state of their own; that stays with the fakes behind them.
#define QM_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef QM_FAKE_ARRI_MXF
// The MXF wrappers add no checks or conversions. Result codes and output parameters are the fake's
// own, so a change of signature in fakemxf.h has to be made here too.
QM_EXPORT int32_t arrimxf_init(const arrimxf_settings* s) { return fakemxf::Init(s); }
QM_EXPORT void arrimxf_shutdown() { fakemxf::Shutdown(); }
QM_EXPORT arrimxf_file* arrimxf_open(int32_t mode, int32_t* error, const arrimxf_callbacks* cb) {
  return fakemxf::Open(mode, error, cb);
}
QM_EXPORT int32_t arrimxf_close(arrimxf_file* f) { return fakemxf::Close(f); }
QM_EXPORT int32_t arrimxf_get_duration(arrimxf_file* f, uint64_t* n) { return fakemxf::Duration(f, n); }
QM_EXPORT int32_t arrimxf_get_essence_types(arrimxf_file* f, uint32_t* v, uint32_t* s) {
  return fakemxf::Essence(f, v, s);
}
QM_EXPORT int32_t arrimxf_get_framerate(arrimxf_file* f, arrimxf_rational* r, uint32_t* a, uint32_t* b) {
  return fakemxf::Rate(f, r, a, b);
}
QM_EXPORT int32_t arrimxf_picture_essence_descriptor_get(arrimxf_file* f,
                                                         const arrimxf_picture_descriptor** p) {
  return fakemxf::Picture(f, p);
}
QM_EXPORT int32_t arrimxf_cp_sizes(arrimxf_file* f, arrimxf_cp_sizes_record* s) {
  return fakemxf::CpSizes(f, s);
}
QM_EXPORT int32_t arrimxf_get_cp_offset(arrimxf_file* f, uint64_t i, uint64_t* o) {
  return fakemxf::CpOffset(f, i, o);
}
QM_EXPORT int32_t arrimxf_get_cp_length(arrimxf_file* f, uint64_t i, uint32_t* n) {
  return fakemxf::CpLength(f, i, n);
}
QM_EXPORT int32_t arrimxf_get_cp_data(arrimxf_file* f, uint64_t i, arrimxf_media_buffer* b) {
  return fakemxf::CpData(f, i, b);
}
QM_EXPORT int32_t arrimxf_descriptive_metadata_get(arrimxf_file* f, const arrimxf_descriptive_list** l) {
  return fakemxf::Descriptive(f, l);
}
QM_EXPORT int32_t arrimxf_get_cp_metadata_offset(arrimxf_file* f, uint64_t i, uint64_t* o, uint64_t* n) {
  return fakemxf::CpMetadataOffset(f, i, o, n);
}
QM_EXPORT int32_t arrimxf_dyn_metadata(arrimxf_file* f, const arrimxf_block* b,
                                       const arrimxf_dynamic_metadata** r) {
  return fakemxf::DynMetadata(f, b, r);
}
QM_EXPORT int32_t arrimxf_get_start_timecode(arrimxf_file* f, uint64_t* n) {
  return fakemxf::StartTimecode(f, n);
}
QM_EXPORT int32_t arrimxf_timecode_descriptor_get(arrimxf_file* f, const arrimxf_timecode_descriptor** d) {
  return fakemxf::TimecodeDescriptor(f, d);
}
QM_EXPORT int32_t arrimxf_get_number_of_identifications(arrimxf_file* f, uint32_t* n) {
  return fakemxf::IdentificationCount(f, n);
}
QM_EXPORT int32_t arrimxf_identifications_get(arrimxf_file* f, arrimxf_identification* r) {
  return fakemxf::Identifications(f, r);
}
// Passes on to the same converter that the metadata tests give directly to
// MakePictureTrackDescriptor.
QM_EXPORT int32_t arrimxf_metadata_convert_utf16_to_cstr(const uint16_t* t, char* o, uint32_t n) {
  return fakemxf::Utf16ToText(t, o, n);
}
#endif

#ifdef QM_FAKE_ARRI_SDK
QM_EXPORT ArriImageSdk::ILibrary* ArriImageSdkLibrary() {
  // The knobs must be set before the caller gets the library, because initialize and the device
  // manager read them. Repeated calls read the environment again and return the same object.
  fakesdk::ReadEnvironment();
  return &fakesdk::TheLibrary();
}
#endif
