"""The menu crawl over the Shot menu (crawl.py)."""

import crawl


def run(s):
    crawl.run(s, ["Shot"])
