"""The menu crawl over the Script and Window menus (crawl.py), first third:
in halves, the second (the floating windows) took 430 s to over 660 s on a
machine under twice its cores' load."""

import crawl


def run(s):
    crawl.run(s, ["Script", "Window"], part=(0, 3))
