"""The menu crawl over the Help menu (crawl.py)."""

import crawl


def run(s):
    crawl.run(s, ["Help"])
