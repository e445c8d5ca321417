// A library for the trust check's load test, built twice with different
// answers.
extern "C" __attribute__((visibility("default"))) int LibTrustProbe() {
  return LIBTRUST_PROBE_ANSWER;
}
