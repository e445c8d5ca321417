// Returns a constant and calls nothing, so it depends on no other floor.
int HighMixed() { return 4; }
