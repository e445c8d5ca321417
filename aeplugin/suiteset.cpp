/*
 * Acquires host suites by name and version and gives them back. ScopedSuite holds one suite
 * between explicit Acquire and Release calls and reports failures in the out-data; SuiteSet fills
 * its slots on request and throws instead. Both keep their own broker pointer, so their
 * destructors still release when the in-data has lost its own.
 */
#include "aeplugin/suiteset.h"

#include <cstring>

void ShowErrorMessage(PF_OutData* out_data, const char* text) {
  if (!out_data) return;
  out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
  // strncpy adds no terminator when it cuts: of a 300-character text, 255 characters stay and the
  // next line ends them at index 255.
  std::strncpy(out_data->return_msg, text, sizeof out_data->return_msg - 1);
  out_data->return_msg[sizeof out_data->return_msg - 1] = '\0';
}

namespace {

struct SuiteName {
  const char* name;
  int32_t version;
};

}  // namespace

ScopedSuite::~ScopedSuite() {
  if (heldFrom_) heldFrom_->ReleaseSuite(name_, version_);
}

PF_Err ScopedSuite::Acquire(PF_InData* in_data, PF_OutData* out_data) {
  SPBasicSuite* basic = in_data ? in_data->pica_basicP : nullptr;
  const void* suite = nullptr;
  if (basic) basic->AcquireSuite(name_, version_, &suite);
  // The pointer decides, not the broker's result code.
  if (!suite) {
    ShowErrorMessage(out_data, "Couldn't load suite.");
    return PF_Err_INVALID_CALLBACK;
  }
  suite_ = suite;
  heldFrom_ = basic;
  return PF_Err_NONE;
}

PF_Err ScopedSuite::Release(PF_InData* in_data, PF_OutData* out_data) {
  SPBasicSuite* basic = in_data ? in_data->pica_basicP : nullptr;
  // heldFrom_ stays set on this path, so the destructor still releases the suite.
  if (!basic) {
    ShowErrorMessage(out_data, "Couldn't release suite.");
    return PF_Err_INVALID_CALLBACK;
  }
  if (heldFrom_) basic->ReleaseSuite(name_, version_);
  heldFrom_ = nullptr;
  suite_ = nullptr;
  return PF_Err_NONE;
}

namespace {

// Indexed by SuiteSet::Slot, so both lists must keep the same order.
const SuiteName kLazySuites[] = {
    {kPFIterate16Suite, kPFIterate16SuiteVersion1},
    {kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1},
    {kPFSampling8Suite, kPFSampling8SuiteVersion1},
    {kPFSampling16Suite, kPFSampling16SuiteVersion1},
    {kPFSamplingFloatSuite, kPFSamplingFloatSuiteVersion1},
};

}  // namespace

SuiteSet::~SuiteSet() {
  for (int slot = 0; slot < kSlots; ++slot) {
    // A filled slot implies a non-null basic_, since Load fills slots only through it.
    if (suites_[slot]) basic_->ReleaseSuite(kLazySuites[slot].name, kLazySuites[slot].version);
  }
}

const void* SuiteSet::Load(Slot slot) {
  if (suites_[slot]) return suites_[slot];
  const void* suite = nullptr;
  if (basic_) basic_->AcquireSuite(kLazySuites[slot].name, kLazySuites[slot].version, &suite);
  // Without the cast the enum type would be thrown, which a handler for PF_Err does not catch.
  if (!suite) throw PF_Err(PF_Err_INVALID_CALLBACK);
  suites_[slot] = suite;
  return suite;
}

const PF_Iterate16Suite1* SuiteSet::Iterate16() {
  return static_cast<const PF_Iterate16Suite1*>(Load(kIterate16));
}
const PF_IterateFloatSuite1* SuiteSet::IterateFloat() {
  return static_cast<const PF_IterateFloatSuite1*>(Load(kIterateFloat));
}
const PF_Sampling8Suite1* SuiteSet::Sampling8() {
  return static_cast<const PF_Sampling8Suite1*>(Load(kSampling8));
}
const PF_Sampling16Suite1* SuiteSet::Sampling16() {
  return static_cast<const PF_Sampling16Suite1*>(Load(kSampling16));
}
const PF_SamplingFloatSuite1* SuiteSet::SamplingFloat() {
  return static_cast<const PF_SamplingFloatSuite1*>(Load(kSamplingFloat));
}
