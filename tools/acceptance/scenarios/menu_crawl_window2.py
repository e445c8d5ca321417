"""The menu crawl over the Script and Window menus (crawl.py), second third."""

import crawl


def run(s):
    crawl.run(s, ["Script", "Window"], part=(1, 3))
