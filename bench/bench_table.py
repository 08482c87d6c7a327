#!/usr/bin/python3
"""The figures of bench/run_bench.sh side by side. Reads the results file the
script writes (one figure a line: size, cores, round, build, measure, value,
tab separated) and prints, for each collection size and core setting, each
measure's median and range for the current build and for the baseline, the
ratio of the medians current / baseline, the target where one applies and
whether it is met.

  bench_table.py RESULTS.tsv...

Several results files (say, one run at 10 and 100 MB and one at 400 MB)
make one table.
"""

import statistics
import sys
from collections import defaultdict

ALL = "all"  # every core of the machine; the program fills on at most 8 threads


def ratio_limit(limit, sizes, cores=ALL):
    """A target on the ratio current / baseline at these sizes and cores."""
    def check(size, core, current, baseline, context):
        if size not in sizes or core != cores or current is None or not baseline:
            return None
        return "≤ %.2f×" % limit, current / baseline <= limit
    return check


def fill_limit(size, core, current, baseline, context):
    limit = 0.20 if core == ALL else 0.60 if core == "2" else None
    return ratio_limit(limit, ["100", "400"], core)(size, core, current, baseline, context) if limit else None


def page_limit(size, core, current, baseline, context):
    if core != ALL or current is None or baseline is None:
        return None
    limit = 1.1 * baseline + 2
    return "≤ 1.1× + 2 ms = %.1f ms" % limit, current <= limit


def memory_limit(factor, extra, sizes):
    """An absolute target: factor × content bytes + extra MB."""
    def check(size, core, current, baseline, context):
        if size not in sizes or current is None:
            return None
        limit = factor * context["content_mb"] + extra
        return "≤ %.1f × content + %d = %.0f MB" % (factor, extra, limit), current <= limit
    return check


# key, label, unit, target; the order of the targets table, then the rest.
MEASURES = [
    ("fill.fill_ms", "search-table fill", "ms", fill_limit),
    ("start.start_s", "start-up to ready (splash pauses off)", "s", ratio_limit(0.25, ["400"])),
    ("start_close_per_stock", "start-up + clean close, / stock fill", "×", None),
    ("use.common_s", "common-word search (all hit), tree rebuilt", "s", ratio_limit(0.25, ["400"])),
    ("use.rare_s", "rare-word search in the window", "s", ratio_limit(0.10, ["400"])),
    ("use.random_s", "random article (after the common search)", "s", ratio_limit(0.05, ["400"])),
    ("use.page_net_ms", "building and showing one hit's page", "ms", page_limit),
    ("start.exit_s", "exit (SIGTERM to the end of the process)", "s", ratio_limit(0.5, ["400"])),
    ("use.peak_mb", "peak memory, session with both searches", "MB", memory_limit(1.0, 100, ["400"])),
    ("start.peak_mb", "peak memory, whole start-up and close", "MB", memory_limit(0.6, 60, ["100", "5k"])),
    ("restore_s", "restore of 20 saved tabs (paired starts)", "s", None),
    ("restore_main_cpu_s", "  the same, main thread's CPU time", "s", None),
    ("start.start_cpu_s", "start-up to ready, the program's CPU time", "s", None),
    ("fill.search_ms", "selective-search floor: statement alone", "ms", None),
    ("fill.fill_peak_mb", "peak memory of the fill alone", "MB", None),
    ("use.page_ms", "  page: click to the tab showing it", "ms", None),
    ("use.page_null_ms", "  page: a click that does nothing", "ms", None),
]
FLOORS = [
    ("floor.stock_fill_ms", "floor: stock fill (FTS5, no options)", "ms"),
    ("floor.tokenizer_fill_ms", "floor: fill, the search table's tokenizer", "ms"),
    ("floor.previous_tokenizer_fill_ms", "floor: fill, the previous tokenizer", "ms"),
]


def load(paths):
    values = defaultdict(dict)  # (size, cores, build, measure) -> {(file, round): value}
    facts = {}
    sizes, cores = [], []
    for number, path in enumerate(paths):
        with open(path, encoding="utf-8") as results:
            lines = results.readlines()
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 6:
                continue
            size, core, run, build, measure, value = fields
            if core == "-":
                facts[(size, measure)] = float(value)
                continue
            if size not in sizes:
                sizes.append(size)
            if core not in cores:
                cores.append(core)
            values[(size, core, build, measure)][(number, int(run))] = float(value)
    return values, facts, sizes, cores


def with_derived(figures):
    """Adds the measures that combine others of the same round."""
    def paired(a, b, sign):
        return {r: a[r] + sign * b[r] for r in a if r in b}

    figures["restore_s"] = paired(figures.get("start20.start_s", {}), figures.get("start.start_s", {}), -1)
    figures["restore_main_cpu_s"] = paired(figures.get("start20.start_main_cpu_s", {}),
                                           figures.get("start.start_main_cpu_s", {}), -1)
    figures["use.page_net_ms"] = paired(figures.get("use.page_ms", {}), figures.get("use.page_null_ms", {}), -1)
    figures["start_close_s"] = paired(figures.get("start.start_s", {}), figures.get("start.exit_s", {}), 1)
    return figures


def median(samples):
    return statistics.median(samples.values()) if samples else None


def shown(samples, unit):
    if not samples:
        return "—"
    values = list(samples.values())
    largest = max(abs(v) for v in values)
    digits = 0 if unit == "MB" else 3 if largest < 1 else 2 if largest < 10 else 1 if largest < 1000 else 0
    fmt = "{:.%df}" % digits
    text = fmt.format(statistics.median(values))
    if len(values) > 1:
        text += " [" + fmt.format(min(values)) + " – " + fmt.format(max(values)) + "]"
    return "%s %s (n=%d)" % (text, unit, len(values)) if len(values) > 1 else "%s %s" % (text, unit)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    values, facts, sizes, cores = load(sys.argv[1:])
    rows, notes = [], []
    for size in sizes:
        context = {"content_mb": facts.get((size, "content_bytes"), 0) / 1e6}
        for core in cores:
            figures = {}
            for build in ("current", "baseline", "floor"):
                figures[build] = with_derived(
                    {m: v for (s, c, b, m), v in values.items() if (s, c, b) == (size, core, build)})
            stock = median(figures["floor"].get("floor.stock_fill_ms", {}))
            for key, label, unit, target in MEASURES:
                if key == "start_close_per_stock":
                    if stock is None:
                        continue
                    cur, base = (median(figures[b].get("start_close_s", {})) for b in ("current", "baseline"))
                    goal, verdict = "", ""
                    if size == "100" and core == ALL and cur is not None:
                        goal, verdict = "≤ 0.25 × stock fill", "met" if cur * 1000 / stock <= 0.25 else "MISSED"
                    rows.append((size, core, label,
                                 "%.3f ×" % (cur * 1000 / stock) if cur is not None else "—",
                                 "%.3f ×" % (base * 1000 / stock) if base is not None else "—", "", goal, verdict))
                    continue
                cur, base = figures["current"].get(key, {}), figures["baseline"].get(key, {})
                if not cur and not base:
                    continue
                mc, mb = median(cur), median(base)
                # A ratio of differences that may be negative says nothing.
                ratio = "%.3f" % (mc / mb) if mc is not None and mb and mc > 0 and mb > 0 else ""
                judged = target(size, core, mc, mb, context) if target else None
                goal, verdict = (judged[0], "met" if judged[1] else "MISSED") if judged else ("", "")
                rows.append((size, core, label, shown(cur, unit), shown(base, unit), ratio, goal, verdict))
            for key, label, unit in FLOORS:
                if figures["floor"].get(key):
                    rows.append((size, core, label, shown(figures["floor"][key], unit), "", "", "", ""))

            # The same hits in both builds, and in the window as in the statement alone.
            hits = {(b, m): set(figures[b].get(m, {}).values())
                    for b in ("current", "baseline") for m in ("use.rare_hits", "fill.search_hits")}
            found = {frozenset(h) for h in hits.values() if h}
            if len(found) > 1:
                notes.append("%s, cores %s: the rare word's hits differ: %s" % (
                    size, core, ", ".join("%s %s %s" % (b, m, sorted(h)) for (b, m), h in hits.items())))
            for build in ("current", "baseline"):
                for key, samples in figures[build].items():
                    if key.endswith("busy_after_s") and samples and max(samples.values()) > 0.05:
                        notes.append("%s, cores %s, %s: the main thread still worked %.2f s after the window "
                                     "showed the outcome (%s)" % (size, core, build, max(samples.values()), key))

    headers = ("size", "cores", "measure", "current: median [range]", "baseline: median [range]", "ratio",
               "target", "")
    widths = [max(len(row[i]) for row in rows + [headers]) for i in range(len(headers))]
    line = "  ".join("{:<%d}" % width for width in widths)
    print(line.format(*headers).rstrip())
    print("  ".join("-" * width for width in widths).rstrip())
    previous = None
    for row in rows:
        if previous is not None and row[:2] != previous:
            print()
        previous = row[:2]
        print(line.format(*row).rstrip())
    print()
    print("content (sum of length(CAST(content AS BLOB))): " + ", ".join(
        "%s %.2f MB" % (s, facts.get((s, "content_bytes"), 0) / 1e6) for s in sizes))
    print("sizes: 10, 100, 400 = MB of content in articles of about 1 KB; 5k = 100 MB in articles of about 5 KB")
    print("cores: all = every core of the machine (the program fills on at most 8 threads); "
          "N = taskset -c 0..N-1")
    print("ratio = median current / median baseline; the page is the click-to-shown time less that of a click "
          "that does nothing")
    for note in notes:
        print("NOTE: " + note)
    return 0


if __name__ == "__main__":
    sys.exit(main())
