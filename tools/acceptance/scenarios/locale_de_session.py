"""A new user's session on a German desktop (de_DE.UTF-8), as localerun.py
lays it out: a script export's decimals, a scene from an upper-case ".TIF"
sequence saved and opened again with its tracker and playback rate, the
command connection's rate, and the assistant's decimals kept across its
restart."""

import localerun


def run(s):
    localerun.run_in(s, "de_DE.UTF-8")
