"""The menu crawl over the Script and Window menus (crawl.py)."""

import crawl


def run(s):
    crawl.run(s, ["Script", "Window"])
