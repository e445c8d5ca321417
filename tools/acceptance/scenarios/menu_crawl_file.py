"""The menu crawl over the application and File menus (crawl.py)."""

import crawl


def run(s):
    crawl.run(s, ["Quillmere", "File"])
