// Starts Work(7) on a detached thread and returns without waiting for it.
void InATest() { std::thread(Work, 7).detach(); }
