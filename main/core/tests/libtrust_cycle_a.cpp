// One of two siblings that need each other (libtrust_cycle_b.cpp).
extern "C" int LibTrustCycleB();

extern "C" __attribute__((visibility("default"))) int LibTrustCycleA() { return 1; }

extern "C" __attribute__((visibility("default"))) int LibTrustProbe() {
  return LibTrustCycleB() + 10;
}
