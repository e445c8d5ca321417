// A call down to a lower floor, which is allowed.
int LowBase();
int HighTop() { return LowBase() * 3; }
