"""The menu crawl over the Script and Window menus (crawl.py), last third."""

import crawl


def run(s):
    crawl.run(s, ["Script", "Window"], part=(2, 3))
