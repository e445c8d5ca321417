"""The menu crawl over the second half of the View menu (crawl.py)."""

import crawl


def run(s):
    crawl.run(s, ["View"], part=(1, 2))
