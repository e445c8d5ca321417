"""A start under `ulimit -v` 3 GiB and then 4 GiB reaches the main window,
a 4K shot opens and the scene saves there: the program's address space
stays near what it uses under a limit (thread stacks, allocator arenas
capped by the limit), so the threads it and its libraries start can be
had."""

import os
import subprocess

import steps
from qmacc import Failure

LIMITS = (3 << 30, 4 << 30)


def address_space(pid):
    """The process's address space in bytes and its thread count."""
    with open("/proc/%d/status" % pid) as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return int(fields["VmSize"].split()[0]) * 1024, int(fields["Threads"])


def make_4k_sequence(folder):
    """Six 3840 x 2160 frames of a moving test picture; the first's path."""
    os.makedirs(folder, exist_ok=True)
    out = subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc2=size=3840x2160:rate=24:duration=0.25", "-start_number", "1",
                          os.path.join(folder, "uhd_%04d.png")], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise Failure("ffmpeg could not make the 4K frames: " + out.stderr[-500:])
    return os.path.join(folder, "uhd_0001.png")


def run(s):
    first = make_4k_sequence(os.path.join(s.files, "uhd"))
    for n, limit in enumerate(LIMITS):
        s.address_space = limit
        if n == 0:
            steps.first_start(s)
        else:
            s.start()
            steps.main_window(s)
        s.check_alive()
        steps.new_scene_with_shot(s, first)
        s.settle(2.0)
        s.check_alive()
        size, threads = address_space(s.proc.pid)
        print("under %d GiB with a 4K shot open: %.2f GiB of address space, %d threads" %
              (limit >> 30, size / float(1 << 30), threads))
        steps.save_scene_as(s, os.path.join(s.files, "limited-%d.qmf" % (limit >> 30)))
        s.check_alive()
        steps.quit_program(s)
