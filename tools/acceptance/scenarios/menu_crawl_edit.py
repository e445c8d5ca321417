"""The menu crawl over the Edit menu (crawl.py)."""

import crawl


def run(s):
    crawl.run(s, ["Edit"])
