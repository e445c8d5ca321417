"""Start Batch Processing starts the batch copy of the program, which waits
for jobs; Quillmere > Quit ends the program, and the batch copy ends with
it instead of being left running."""

import steps
from qmacc import Failure, deadline_loop
from scenarios.batch_start_close import BATCH_TITLE, alive, batch_pid


def run(s):
    steps.first_start(s)
    s.menu("File", "Batch Processing", "Start Batch Processing")
    pid = batch_pid(s)
    s.wait_window(BATCH_TITLE, seconds=60)
    s.settle(1)
    if not alive(pid):
        raise Failure("the batch copy ended before the quit")
    steps.quit_program(s)
    for _ in deadline_loop(60, "the batch copy to end after the quit"):
        if not alive(pid):
            break
