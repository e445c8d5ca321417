// One link of a chain of siblings, each needing the next: the first
// answers how many links follow it.
#ifdef LIBTRUST_CHAIN_NEXT
extern "C" int LIBTRUST_CHAIN_NEXT();
#endif

extern "C" __attribute__((visibility("default"))) int LIBTRUST_CHAIN_SELF() {
#ifdef LIBTRUST_CHAIN_NEXT
  return LIBTRUST_CHAIN_NEXT() + 1;
#else
  return 1;
#endif
}

#ifdef LIBTRUST_CHAIN_FIRST
extern "C" __attribute__((visibility("default"))) int LibTrustProbe() {
  return LIBTRUST_CHAIN_SELF();
}
#endif
