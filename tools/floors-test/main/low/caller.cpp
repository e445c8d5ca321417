// Calls up into a higher floor through a declaration of its own, which no
// include shows.
int HighTop();
int LowCaller() { return HighTop() + 1; }
