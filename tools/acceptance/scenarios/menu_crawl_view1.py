"""The menu crawl over the first half of the View menu (crawl.py)."""

import crawl


def run(s):
    crawl.run(s, ["View"], part=(0, 2))
