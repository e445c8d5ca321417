#!/usr/bin/python3
# The reference for the chart parser's tests: every parse by NLTK's chart
# parser, then the smallest ones (fewest rule nodes), as the assistant's
# parser keeps them. Reads "rule HEAD SYMBOL..." and "sentence WORD..." lines
# (nonterminals start with "n"), one grammar after another, each closed by
# an "end" line; prints one line per sentence: the parses in bracketed
# form, sorted, joined by " | ", or "-" when there is none.
import sys

import nltk


def canon(t):
    if isinstance(t, str):
        return t
    return "(" + t.label() + " " + " ".join(canon(c) for c in t) + ")"


def size(t):
    if isinstance(t, str):
        return 0
    return 1 + sum(size(c) for c in t)


def main():
    rules, sentences = [], []
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "rule":
            rules.append(words[1:])
        elif words[0] == "sentence":
            sentences.append(words[1:])
        elif words[0] == "end":
            answer(rules, sentences)
            rules, sentences = [], []


def answer(rules, sentences):
    start = rules[0][0]
    text = "\n".join(
        f"{r[0]} -> " + " ".join(s if s.startswith("n") else f"'{s}'" for s in r[1:]) for r in rules)
    grammar = nltk.CFG.fromstring(text)
    grammar._start = nltk.Nonterminal(start)
    parser = nltk.ChartParser(grammar)
    for s in sentences:
        try:
            trees = list(parser.parse(s))
        except ValueError:
            trees = []
        if not trees:
            print("-")
            continue
        least = min(size(t) for t in trees)
        print(" | ".join(sorted({canon(t) for t in trees if size(t) == least})))


main()
