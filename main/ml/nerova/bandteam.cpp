#include "ml/nerova/bandteam.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/mlslices.h"

namespace ML::Util {

namespace {

// Below this many bytes a copy takes less than waking the helpers.
constexpr int64_t kLeastBandedBytes = int64_t(1) << 20;

}  // namespace

BandTeam::BandTeam(int helpers) : wanted(std::max(helpers, 0)) {}

BandTeam::~BandTeam() {
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  wake.notify_all();
  for (std::thread& t : threads) t.join();
}

// Under `caller`, so no helper runs yet: each starts knowing the runs so
// far, and waits for the next.
void BandTeam::start() {
  started = true;
  for (int i = 0; i < wanted; ++i) {
    try {
      threads.emplace_back([this, seen = jobNumber] { loop(seen); });
    } catch (const std::system_error&) {
      break;  // the started ones and the caller take every band
    }
  }
}

void BandTeam::loop(uint64_t seenJob) {
  for (;;) {
    const std::function<void()>* share;
    {
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [&] { return stop || jobNumber != seenJob; });
      if (stop) return;
      seenJob = jobNumber;
      share = job;
    }
    (*share)();
    std::lock_guard<std::mutex> hold(lock);
    if (--busy == 0) idle.notify_one();
  }
}

void BandTeam::run(int bands, const std::function<void(int)>& fn, const std::function<void()>* first) {
  if (bands <= 0 && !first) return;
  std::lock_guard<std::mutex> one(caller);
  if (!started) start();
  std::vector<std::exception_ptr> failures(static_cast<size_t>(bands));
  std::atomic<int> next{0};
  const std::function<void()> share = [&] {
    for (int b; (b = next.fetch_add(1)) < bands;) {
      try {
        fn(b);
      } catch (...) {
        failures[static_cast<size_t>(b)] = std::current_exception();
      }
    }
  };
  const bool helped = (bands > 1 || (first && bands > 0)) && !threads.empty();
  if (helped) {
    {
      std::lock_guard<std::mutex> hold(lock);
      job = &share;
      busy = static_cast<int>(threads.size());
      ++jobNumber;
    }
    wake.notify_all();
  }
  std::exception_ptr firstFailure;
  if (first) {
    try {
      (*first)();
    } catch (...) {
      firstFailure = std::current_exception();
    }
  }
  share();
  if (helped) {
    std::unique_lock<std::mutex> hold(lock);
    idle.wait(hold, [&] { return busy == 0; });
    job = nullptr;
  }
  if (firstFailure) std::rethrow_exception(firstFailure);
  for (const std::exception_ptr& f : failures)
    if (f) std::rethrow_exception(f);
}

namespace {

// The bands of rows a slice is copied in: one below a megabyte.
int copyBands(const Ptr<Image>& in, const Image::Rect& slice, const BandTeam& team) {
  const int64_t rows = getRectHeight(slice);
  const int64_t bytes = int64_t(getRectWidth(slice)) * rows * getNumChannels(in->getChannelFormat()) *
                        static_cast<int64_t>(dataTypeSizeMap.at(static_cast<DataType>(in->getDataType())));
  if (bytes < kLeastBandedBytes) return 1;
  return static_cast<int>(std::min<int64_t>(team.size(), rows));
}

// Band b of `bands` of the slice's rows.
void copyBand(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice, const Image::Rect& outSlice,
              int b, int bands) {
  const int64_t rows = getRectHeight(inSlice);
  const int32_t r0 = static_cast<int32_t>(rows * b / bands), r1 = static_cast<int32_t>(rows * (b + 1) / bands);
  copyImageSlice(in, out, {inSlice.x0, inSlice.y0 + r0, inSlice.x1, inSlice.y0 + r1},
                 {outSlice.x0, outSlice.y0 + r0, outSlice.x1, outSlice.y0 + r1});
}

// The banded copy, with `alongside` (if any) on the caller's thread.
void copyInBands(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice,
                 const Image::Rect& outSlice, BandTeam& team, const std::function<void()>* alongside) {
  checkImageSliceCopy(in, out, inSlice, outSlice);
  const int bands = copyBands(in, inSlice, team);
  if (bands <= 1 && !alongside) {
    copyImageSlice(in, out, inSlice, outSlice);
    return;
  }
  team.run(bands, [&](int b) { copyBand(in, out, inSlice, outSlice, b, bands); }, alongside);
}

}  // namespace

void copyImageSliceInBands(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice,
                           const Image::Rect& outSlice, BandTeam& team) {
  copyInBands(in, out, inSlice, outSlice, team, nullptr);
}

void copyImageSliceInBands(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice,
                           const Image::Rect& outSlice, BandTeam& team, const std::function<void()>& alongside) {
  copyInBands(in, out, inSlice, outSlice, team, &alongside);
}

}  // namespace ML::Util
