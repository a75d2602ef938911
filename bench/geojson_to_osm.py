#!/usr/bin/env python3
"""Writes the ways of a GeoJSON FeatureCollection as OpenStreetMap XML, so that the importer's
OpenStreetMap readers can be timed on the same network as its GeoJSON reader.

    geojson_to_osm.py INPUT.geojson OUTPUT.osm [--copies N]

Every distinct coordinate becomes one node, every LineString feature one way with the
feature's properties as tags. With --copies N the network is written N times side by side
(each copy shifted 0.5 degrees east, with its own node and way ids), for a larger input.
"""
import argparse
import json
from xml.sax.saxutils import quoteattr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--copies", type=int, default=1)
    args = parser.parse_args()

    with open(args.input, encoding="utf-8") as f:
        features = json.load(f)["features"]
    lines = []
    for feature in features:
        geometry = feature.get("geometry") or {}
        if geometry.get("type") != "LineString":
            continue
        tags = {k: str(v) for k, v in (feature.get("properties") or {}).items()
                if not k.startswith("@")}
        lines.append((geometry["coordinates"], tags))

    nodes = {}
    for coordinates, _ in lines:
        for lon, lat, *_ in coordinates:
            nodes.setdefault((lon, lat), len(nodes) + 1)

    with open(args.output, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<osm version="0.6" generator="geojson_to_osm">\n')
        for copy in range(args.copies):
            node_base = copy * len(nodes)
            shift = copy * 0.5
            for (lon, lat), node_id in nodes.items():
                out.write(f' <node id="{node_base + node_id}" version="1" lat="{lat:.7f}" '
                          f'lon="{lon + shift:.7f}"/>\n')
        for copy in range(args.copies):
            node_base = copy * len(nodes)
            for way_id, (coordinates, tags) in enumerate(lines, start=1 + copy * len(lines)):
                out.write(f' <way id="{way_id}" version="1">\n')
                for lon, lat, *_ in coordinates:
                    out.write(f'  <nd ref="{node_base + nodes[(lon, lat)]}"/>\n')
                for k, v in tags.items():
                    out.write(f'  <tag k={quoteattr(k)} v={quoteattr(v)}/>\n')
                out.write(" </way>\n")
        out.write("</osm>\n")


if __name__ == "__main__":
    main()
