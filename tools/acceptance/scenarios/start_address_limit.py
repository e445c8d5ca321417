"""A start under `ulimit -v` 4 GiB reaches the main window, and a small
shot opens and the scene saves there: the program's address space stays
near what it uses (thread stacks, allocator arenas), so the threads it and
its libraries start can be had."""

import os

import shots
import steps

LIMIT = 4 << 30


def address_space(pid):
    """The process's address space in bytes and its thread count."""
    with open("/proc/%d/status" % pid) as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return int(fields["VmSize"].split()[0]) * 1024, int(fields["Threads"])


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    s.address_space = LIMIT
    steps.first_start(s)
    s.check_alive()
    steps.new_scene_with_shot(s, first)
    s.settle(2.0)
    s.check_alive()
    size, threads = address_space(s.proc.pid)
    print("with a shot open: %.2f GiB of address space, %d threads" % (size / float(1 << 30), threads))
    steps.save_scene_as(s, os.path.join(s.files, "limited.qmf"))
    s.check_alive()
    steps.quit_program(s)
