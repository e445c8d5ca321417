// Calls into a library its reach line names.
int LowMixed();
int AssistantFine() { return LowMixed(); }
