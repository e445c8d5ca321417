// Planted faults for tools/check-prefids: ids named outside the header.
namespace {
constexpr int kPrefLocal = 30;
constexpr int kPrefOne = 31, kPrefTwo = 45,
              kPrefThree = 77;
constexpr int kPrefetchAhead = 16;  // not an id: no capital after kPref
constexpr int kPrefBraced{45};
}  // namespace
#define kPrefMacro 31  // a macro
