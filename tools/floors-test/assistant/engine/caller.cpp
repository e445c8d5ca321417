// Calls into a library it may not reach through a declaration of its own.
int HighTop();
int AssistantCaller() { return HighTop() + 2; }
