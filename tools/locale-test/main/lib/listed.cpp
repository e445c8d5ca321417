/*
 * Prints a rate with two decimals to standard output, so 23.976 shows as 23.98.
 */
#include <cstdio>

void ShowRate(double rate) { std::printf("%.2f fps\n", rate); }
