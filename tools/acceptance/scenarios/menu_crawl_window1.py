"""The menu crawl over the Script and Window menus (crawl.py), first half:
whole, it took up to 470 s on a machine under twice its cores' load."""

import crawl


def run(s):
    crawl.run(s, ["Script", "Window"], part=(0, 2))
