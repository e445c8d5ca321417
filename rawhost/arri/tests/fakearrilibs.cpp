// The test stand-in of ARRI's two libraries as shared libraries, for test
// bundles only: the same entry points as fakemxf.h, exported by the names
// the helper binds. QM_FAKEARRI_SDK_MESSAGE makes the SDK refuse to start.
#include "rawhost/arri/tests/fakemxf.h"

#define QM_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef QM_FAKE_ARRI_MXF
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
#endif

#ifdef QM_FAKE_ARRI_SDK
QM_EXPORT int32_t arrisdk_initialize(char* message, int32_t size) {
  return fakemxf::SdkInitialize(message, size);
}
QM_EXPORT void arrisdk_uninitialize() { fakemxf::SdkUninitialize(); }
#endif
