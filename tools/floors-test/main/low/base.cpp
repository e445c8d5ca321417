// Returns the constant 2, which HighTop multiplies by 3 to give 6.
int LowBase() { return 2; }
