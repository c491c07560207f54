#!/usr/bin/env python3
"""Writes edit_distance.txt: pairs of texts and their edit distances, computed here from the
textbook definition, for the mutable string's editDistance test.

Each line: text, other, then the distance with substitutions, without them (a change is a
deletion and an insertion), and the same two ignoring ASCII case; fields are separated by
tabs. Texts are drawn from a small alphabet so that pairs share letters, some of them longer
than 64 characters."""
import random


def distance(a, b, substitution):
    # d[i][j]: the fewest edits that turn a[:i] into b[:j].
    d = [[0] * (len(b) + 1) for _ in range(len(a) + 1)]
    for i in range(len(a) + 1):
        d[i][0] = i
    for j in range(len(b) + 1):
        d[0][j] = j
    for i in range(1, len(a) + 1):
        for j in range(1, len(b) + 1):
            best = min(d[i - 1][j], d[i][j - 1]) + 1
            if a[i - 1] == b[j - 1]:
                best = min(best, d[i - 1][j - 1])
            elif substitution:
                best = min(best, d[i - 1][j - 1] + 1)
            d[i][j] = best
    return d[len(a)][len(b)]


def text(rng):
    n = rng.choice([0, 1, 2, 3, 5, 8, 13, 21, 40, 63, 64, 65, 90])
    return "".join(rng.choice("abcAB x.") for _ in range(n))


rng = random.Random(16)
with open("edit_distance.txt", "w") as out:
    for _ in range(400):
        a, b = text(rng), text(rng)
        if rng.random() < 0.3 and a:
            # A near copy: a few letters changed, dropped or put in.
            b = list(a)
            for _ in range(rng.randint(1, 4)):
                k = rng.randrange(len(b) + 1)
                op = rng.randrange(3)
                if op == 0 and k < len(b):
                    b[k] = rng.choice("abcAB")
                elif op == 1 and k < len(b):
                    del b[k]
                else:
                    b.insert(k, rng.choice("abc"))
            b = "".join(b)
        la, lb = a.lower(), b.lower()
        fields = [a, b, distance(a, b, True), distance(a, b, False), distance(la, lb, True),
                  distance(la, lb, False)]
        out.write("\t".join(str(f) for f in fields) + "\n")
