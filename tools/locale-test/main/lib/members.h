/* Pairs a float with an integer, both zero until set, which ShowLevel turns into text. */
struct Gauge {
  float level = 0;
  int steps = 0;
};
