// The host suites of one render: the scoped ones that RenderMapped acquires
// and releases itself, and the set that loads the iterate and sampling suites
// on first request.
#pragma once

#include <cstdint>

#include "aeplugin/sdk/aeapi.h"

// Sets the out-data's message and PF_OutFlag_DISPLAY_ERROR_MESSAGE, so the
// host shows it; a null out_data takes none.
void ShowErrorMessage(PF_OutData* out_data, const char* text);

// A suite acquired for one render. On failure, and on a release without the
// basic suite, the out-data carries a message with
// PF_OutFlag_DISPLAY_ERROR_MESSAGE and the result is PF_Err_INVALID_CALLBACK.
// A suite still held when its holder is destroyed (an error thrown past the
// render) is released then, quietly.
class ScopedSuite {
 public:
  ScopedSuite(const char* name, int32_t version) : name_(name), version_(version) {}
  ~ScopedSuite();
  ScopedSuite(const ScopedSuite&) = delete;
  ScopedSuite& operator=(const ScopedSuite&) = delete;

  PF_Err Acquire(PF_InData* in_data, PF_OutData* out_data);
  // Releases the suite if it was acquired; the host's own result is not
  // examined. A null out_data takes no message.
  PF_Err Release(PF_InData* in_data, PF_OutData* out_data);

  template <class Suite>
  const Suite* Get() const {
    return static_cast<const Suite*>(suite_);
  }

 private:
  const char* name_;
  int32_t version_;
  const void* suite_ = nullptr;
  SPBasicSuite* heldFrom_ = nullptr;
};

// Loads each suite on its first request; a suite the host does not give
// throws PF_Err_INVALID_CALLBACK (as a PF_Err), which EntryPointFunc returns.
// Destroying the set releases every suite it loaded.
class SuiteSet {
 public:
  explicit SuiteSet(SPBasicSuite* basic) : basic_(basic) {}
  ~SuiteSet();
  SuiteSet(const SuiteSet&) = delete;
  SuiteSet& operator=(const SuiteSet&) = delete;

  const PF_Iterate16Suite1* Iterate16();
  const PF_IterateFloatSuite1* IterateFloat();
  const PF_Sampling8Suite1* Sampling8();
  const PF_Sampling16Suite1* Sampling16();
  const PF_SamplingFloatSuite1* SamplingFloat();

 private:
  enum Slot { kIterate16, kIterateFloat, kSampling8, kSampling16, kSamplingFloat, kSlots };
  const void* Load(Slot slot);

  SPBasicSuite* basic_;
  const void* suites_[kSlots] = {};
};
