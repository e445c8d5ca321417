"""The menu crawl over the Track menu (crawl.py)."""

import crawl


def run(s):
    crawl.run(s, ["Track"])
