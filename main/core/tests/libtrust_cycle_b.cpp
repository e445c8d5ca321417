// The other of two siblings that need each other (libtrust_cycle_a.cpp).
extern "C" int LibTrustCycleA();

extern "C" __attribute__((visibility("default"))) int LibTrustCycleB() {
  return LibTrustCycleA() + 1;
}
