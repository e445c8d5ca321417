#!/usr/bin/python3
# The parse-bounds benchmark's peer: Lark's Earley parser resolving the
# shipped arithmetic's ambiguous grammar (sums and nested negation) to one
# reading, as the chart parser does. Prints the mean microseconds a parse
# over a few runs; building the grammar is not timed.
#   parsebounds_peer.py sum|minus TERMS
import sys
import time

import lark

GRAMMAR = """
e: e "plus" e | e "minus" e | "minus" e | NUMBER
%import common.NUMBER
%import common.WS
%ignore WS
"""


def main():
    shape, n = sys.argv[1], int(sys.argv[2])
    text = " plus ".join(["1"] * n) if shape == "sum" else "minus " * n + "1"
    parser = lark.Lark(GRAMMAR, start="e", parser="earley", lexer="basic", ambiguity="resolve")
    runs = 3
    begin = time.perf_counter()
    for _ in range(runs):
        parser.parse(text)
    print((time.perf_counter() - begin) / runs * 1e6)


main()
