#!/usr/bin/env python3
"""Writes a generated town as OpenStreetMap XML, for timing the import of turn restrictions.

    restriction_town.py OUTPUT.osm [--ways N] [--restrictions R] [--barriers B] [--seed S]

A square grid of two-way residential streets, each street between two crossings its own
way (about N ways), one in ten one-way. R turn restrictions of every kind, nine in ten via
a crossing and one in ten via a street; B bollards in the middle of streets (each street
with a bollard gets a node there). With R = 0 and B = 0 the file holds the same ways alone.
"""
import argparse
import math
import random


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--ways", type=int, default=100_000)
    parser.add_argument("--restrictions", type=int, default=10_000)
    parser.add_argument("--barriers", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)

    side = int(math.sqrt(args.ways / 2)) + 1  # 2 * side * (side - 1) streets
    node = lambda r, c: r * side + c + 1
    streets = []
    for r in range(side):
        for c in range(side):
            if c + 1 < side:
                streets.append((node(r, c), node(r, c + 1)))
            if r + 1 < side:
                streets.append((node(r, c), node(r + 1, c)))
    streets = streets[: args.ways]
    one_way = [rng.random() < 0.1 for _ in streets]
    barrier_streets = set(rng.sample(range(len(streets)), min(args.barriers, len(streets))))
    # The streets a car may drive from each node, as (to node, street index).
    out_of = {}
    for w, (a, b) in enumerate(streets):
        out_of.setdefault(a, []).append((b, w))
        if not one_way[w]:
            out_of.setdefault(b, []).append((a, w))

    with open(args.output, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<osm version="0.6" generator="restriction_town.py">\n')
        for r in range(side):
            for c in range(side):
                f.write(f'<node id="{node(r, c)}" lat="{r * 0.001:.4f}" lon="{c * 0.001:.4f}"/>\n')
        middle = side * side + 1
        mids = {}
        for w in sorted(barrier_streets):
            a, b = streets[w]
            ra, ca = divmod(a - 1, side)
            rb, cb = divmod(b - 1, side)
            f.write(f'<node id="{middle}" lat="{(ra + rb) * 0.0005:.5f}" lon="{(ca + cb) * 0.0005:.5f}">'
                    '<tag k="barrier" v="bollard"/></node>\n')
            mids[w] = middle
            middle += 1
        for w, (a, b) in enumerate(streets):
            refs = [a, mids[w], b] if w in mids else [a, b]
            nds = "".join(f'<nd ref="{n}"/>' for n in refs)
            ow = '<tag k="oneway" v="yes"/>' if one_way[w] else ""
            f.write(f'<way id="{w + 1}">{nds}<tag k="highway" v="residential"/>'
                    f'<tag k="name" v="street {w + 1}"/>{ow}</way>\n')
        kinds_no = ["no_left_turn", "no_right_turn", "no_straight_on"]
        kinds_only = ["only_left_turn", "only_right_turn", "only_straight_on"]
        made = 0
        rid = 1
        while made < args.restrictions:
            start = rng.randrange(1, side * side + 1)
            length = 4 if rng.random() < 0.1 else 3
            path = [start]
            while len(path) < length and out_of.get(path[-1]):
                path.append(rng.choice(out_of[path[-1]])[0])
            if len(path) < length or len(set(path)) < length:
                continue
            ways = [next(w for to, w in out_of[x] if to == y) + 1 for x, y in zip(path, path[1:])]
            kind = rng.choice(kinds_only if rng.random() < 0.2 else kinds_no)
            via = (f'<member type="node" ref="{path[1]}" role="via"/>' if length == 3
                   else f'<member type="way" ref="{ways[1]}" role="via"/>')
            f.write(f'<relation id="{rid}"><member type="way" ref="{ways[0]}" role="from"/>{via}'
                    f'<member type="way" ref="{ways[-1]}" role="to"/>'
                    f'<tag k="type" v="restriction"/><tag k="restriction" v="{kind}"/></relation>\n')
            rid += 1
            made += 1
        f.write("</osm>\n")


if __name__ == "__main__":
    main()
