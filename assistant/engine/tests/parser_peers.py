#!/usr/bin/python3
# The chart parser benchmark's peers: NLTK's chart parser and Lark's Earley
# parser (explicit ambiguity) on the benchmark's grammar, parsing the
# sentences of a file one per line. Prints the mean microseconds a
# sentence; building the grammar is not timed.
#   parser_peers.py nltk|lark WORD_RULES PATTERNS SENTENCE_FILE
import sys
import time


def nltk_parser(words, patterns):
    import nltk
    lines = ["S -> 'show' L | 'compute' E", "L -> L N | N", "E -> 'num'"]
    lines += [f"N -> 'w{k}'" for k in range(words)]
    lines += [f"E -> E 'op{k}' E" for k in range(patterns)]
    parser = nltk.ChartParser(nltk.CFG.fromstring("\n".join(lines)))

    def parse(sentence):
        tokens = ["num" if t[0].isdigit() else t for t in sentence.split()]
        chart = parser.chart_parse(tokens)
        return chart.num_edges()
    return parse


def lark_parser(words, patterns):
    import lark
    lines = ['s: "show" l | "compute" e', "l: l n | n", "e: NUMBER"]
    lines += [f'   | e "op{k}" e' for k in range(patterns)]
    lines.append("n: " + " | ".join(f'"w{k}"' for k in range(words)))
    lines += ["%import common.NUMBER", "%import common.WS", "%ignore WS"]
    parser = lark.Lark("\n".join(lines), start="s", parser="earley", lexer="basic", ambiguity="explicit")
    return parser.parse


def main():
    kind, words, patterns, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    parse = (nltk_parser if kind == "nltk" else lark_parser)(words, patterns)
    with open(path) as f:
        sentences = [line.strip() for line in f if line.strip()]
    begin = time.perf_counter()
    for s in sentences:
        parse(s)
    print((time.perf_counter() - begin) / len(sentences) * 1e6)


main()
