// Built into a library of the higher floor.
int LowMixed() { return 5; }
