#!/usr/bin/python3
"""The table of a stress run (scripts/stress.sh): per damage family the variants, the
runs and how they ended; then the failures with what was done to their files.
Exit status 1 when there is a crash, hang, blow-up, half-written output or other failure
(a crash whose damage text matches $QVORN_STRESS_KNOWN counts as known instead).

  stress_report.py RESULTS.tsv MANIFEST.tsv
"""
import collections, os, re, sys
results, manifest = sys.argv[1], sys.argv[2]
known = re.compile(os.environ["QVORN_STRESS_KNOWN"]) if os.environ.get("QVORN_STRESS_KNOWN") else None
family, detail = {}, {}
for line in open(manifest).read().splitlines()[1:]:
    name, kind, source, what = line.split("\t", 3)
    stem = os.path.splitext(name)[0]
    family[stem], detail[stem] = kind, (source, what)
classes = ["fine", "refused", "crash", "hang", "blowup", "half_written", "unexplained", "known"]
table = collections.defaultdict(collections.Counter)
variants = collections.defaultdict(set)
peaks = collections.defaultdict(int)
bad = []
for line in open(results):
    name, command, kind, status, peak = line.rstrip("\n").split("\t")
    if kind == "crash" and known and known.search(detail[name][1]):
        kind = "known"
    table[family[name]][kind] += 1
    variants[family[name]].add(name)
    peaks[family[name]] = max(peaks[family[name]], int(peak))
    if kind not in ("fine", "refused", "known"):
        bad.append((name, command, kind, status))
print("%-22s %8s %6s %8s %6s %5s %5s %7s %6s %6s %6s %8s" % (("family", "variants", "runs") + tuple(classes[:-2]) + ("other", "known", "peak_MB")))
total = collections.Counter()
for name in sorted(table):
    counts = table[name]
    total.update(counts)
    print("%-22s %8d %6d %8d %6d %5d %5d %7d %6d %6d %6d %8d" % (name, len(variants[name]), sum(counts.values()),
          *(counts[c] for c in classes), peaks[name] // 1024))
print("%-22s %8d %6d %8d %6d %5d %5d %7d %6d %6d %6d %8d" % ("all", sum(len(v) for v in variants.values()),
      sum(total.values()), *(total[c] for c in classes), max(peaks.values(), default=0) // 1024))
for name, command, kind, status in bad[:40]:
    print("  %s %s %s (status %s): %s: %s" % (kind, name, command, status, *detail[name]))
sys.exit(1 if bad else 0)
