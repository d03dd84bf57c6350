#!/usr/bin/python3
"""The fuzz targets' coverage, from `llvm-cov export -summary-only` over the fuzz corpora
(scripts/fuzz.sh --coverage): branches reached per source folder and, within each folder,
the files furthest behind; then the source files no target links at all.

  fuzz_coverage.py COVERAGE.json SOURCE_ROOT [--files N]
"""

import argparse
import collections
import json
import os


def percent(covered, count):
    return 100.0 * covered / count if count else 100.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("export")
    parser.add_argument("source_root")
    parser.add_argument("--files", type=int, default=4, help="files listed per folder, the least covered")
    args = parser.parse_args()
    root = os.path.realpath(args.source_root)
    with open(args.export) as source:
        files = json.load(source)["data"][0]["files"]

    folders = collections.defaultdict(lambda: {"count": 0, "covered": 0, "functions": 0, "reached": 0, "files": []})
    seen = set()
    for entry in files:
        path = os.path.realpath(entry["filename"])
        if not path.startswith(root + os.sep):
            continue
        relative = os.path.relpath(path, root)
        seen.add(relative)
        summary = entry["summary"]
        folder = folders[os.path.dirname(relative) or "."]
        folder["count"] += summary["branches"]["count"]
        folder["covered"] += summary["branches"]["covered"]
        folder["functions"] += summary["functions"]["count"]
        folder["reached"] += summary["functions"]["covered"]
        folder["files"].append((percent(summary["branches"]["covered"], summary["branches"]["count"]),
                                summary["branches"]["count"], os.path.basename(relative)))

    print("branches reached by the fuzz corpora, per source folder (least first)")
    print("%-26s %9s %9s %7s %11s" % ("folder", "branches", "reached", "%", "functions"))
    for name, folder in sorted(folders.items(), key=lambda item: percent(item[1]["covered"], item[1]["count"])):
        print("%-26s %9d %9d %6.1f%% %5d/%-5d" % (name, folder["count"], folder["covered"],
                                                  percent(folder["covered"], folder["count"]),
                                                  folder["reached"], folder["functions"]))
        behind = sorted(f for f in folder["files"] if f[1] > 0)[:args.files]
        print("    least: " + ", ".join("%s %.0f%% of %d" % (f[2], f[0], f[1]) for f in behind))
    total = sum(f["count"] for f in folders.values())
    reached = sum(f["covered"] for f in folders.values())
    print("%-26s %9d %9d %6.1f%%" % ("all", total, reached, percent(reached, total)))

    unlinked = collections.defaultdict(list)
    for directory, _, names in os.walk(root):
        for name in names:
            relative = os.path.relpath(os.path.join(directory, name), root)
            if name.endswith(".cpp") and relative not in seen:
                unlinked[os.path.dirname(relative) or "."].append(name)
    if unlinked:
        print("\nsource files in no fuzz target, per folder")
        for name in sorted(unlinked):
            listed = sorted(unlinked[name])
            print("%-26s %3d  %s" % (name, len(listed), " ".join(listed[:8]) + (" ..." if len(listed) > 8 else "")))


if __name__ == "__main__":
    main()
