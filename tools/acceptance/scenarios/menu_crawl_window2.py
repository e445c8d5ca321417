"""The menu crawl over the Script and Window menus (crawl.py), second half."""

import crawl


def run(s):
    crawl.run(s, ["Script", "Window"], part=(1, 2))
