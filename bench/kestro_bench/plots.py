"""Plots of a timing run: growth.svg and collections.svg, drawn without any
library, and growth.gp for gnuplot."""

import math
import os
import shutil
import statistics
import subprocess

from .families import SCALABLE, collections

TIME_FLOOR = 1e-3       # log-scale plots need a positive time

PALETTE = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
           "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#393b79", "#637939",
           "#8c6d31", "#843c39", "#5254a3", "#ad494a"]


def esc(s):
    return (str(s).replace("&", "&amp;").replace("<", "&lt;")
            .replace(">", "&gt;").replace('"', "&quot;"))


def series_scalable(rows):
    """family -> (points [(n, t)], failing n or None)."""
    out = {}
    for name in [f[0] for f in SCALABLE]:
        rs = [r for r in rows if r["family"] == name]
        if rs:
            pts = [(r["n"], float(r["cpu_s"])) for r in rs if r["status"] == "ok"]
            fails = [r["n"] for r in rs if r["status"] != "ok"]
            out[name] = (pts, fails[0] if fails else None)
    rs = [r for r in rows if r["family"] == "random"]
    if rs:
        pts, fail = [], None
        for n in sorted({r["n"] for r in rs}):
            # the upper middle of an even count, as the timing run takes it
            med = statistics.median_high(float(r["cpu_s"]) if r["status"] == "ok" else math.inf
                                         for r in rs if r["n"] == n)
            if med == math.inf:
                fail = n
            else:
                pts.append((n, med))
        out["random (median)"] = (pts, fail)
    return out


def series_collections(rows):
    out = {}
    for c, _ in collections():
        rs = [r for r in rows if r["family"] == c]
        if rs:
            pts = [(r["n"], float(r["cpu_s"])) for r in rs if r["status"] == "ok"]
            fails = [r["n"] for r in rs if r["status"] != "ok"]
            out[c] = (pts, fails[0] if fails else None)
    return out


def write_svg(path, series, budget, title, xlabel, xlog):
    W, H = 1000, 620
    L, R, T, B = 75, 215, 45, 60          # margins; legend sits in the right one
    pw, ph = W - L - R, H - T - B
    all_n = [n for pts, fail in series.values() for n, _ in pts] + \
            [fail for _, fail in series.values() if fail is not None]
    all_t = [t for pts, _ in series.values() for _, t in pts] + [budget]
    nmax = max(all_n + [2])
    nmin = 1
    ylo = math.floor(math.log10(max(min(all_t + [1]), TIME_FLOOR)))
    yhi = max(math.log10(max(all_t)) + 0.3, ylo + 1)   # room above the budget line

    if xlog:
        xhi = math.ceil(math.log2(nmax) + 1e-9)

        def X(n):
            return L + pw * math.log2(max(n, 1)) / max(xhi, 1)
        xticks = [2 ** k for k in range(0, xhi + 1)]
    else:
        raw = nmax / 8
        mag = 10 ** math.floor(math.log10(raw)) if raw > 0 else 1
        tick = next(m * mag for m in (1, 2, 5, 10) if m * mag >= raw)
        xhi_v = math.ceil(nmax / tick) * tick

        def X(n):
            return L + pw * (n - 0) / xhi_v
        xticks = [k * tick for k in range(0, int(xhi_v / tick) + 1)]
        nmin = 0

    def Y(t):
        return T + ph * (yhi - math.log10(max(t, TIME_FLOOR))) / (yhi - ylo)

    o = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" '
         f'viewBox="0 0 {W} {H}" font-family="sans-serif" font-size="12">',
         f'<rect width="{W}" height="{H}" fill="white"/>',
         f'<text x="{L + pw / 2}" y="24" text-anchor="middle" font-size="15">{esc(title)}</text>']
    for e in range(ylo, math.floor(yhi) + 1):
        y = Y(10 ** e)
        o.append(f'<line x1="{L}" y1="{y:.1f}" x2="{L + pw}" y2="{y:.1f}" stroke="#ddd"/>')
        lab = f"{10 ** e:g} s" if e >= 0 else f"{10 ** (e + 3):g} ms"
        o.append(f'<text x="{L - 6}" y="{y + 4:.1f}" text-anchor="end">{lab}</text>')
    for xt in xticks:
        if xt < nmin:
            continue
        x = X(xt)
        o.append(f'<line x1="{x:.1f}" y1="{T}" x2="{x:.1f}" y2="{T + ph}" stroke="#eee"/>')
        o.append(f'<text x="{x:.1f}" y="{T + ph + 16}" text-anchor="middle">{xt}</text>')
    o.append(f'<rect x="{L}" y="{T}" width="{pw}" height="{ph}" fill="none" stroke="#444"/>')
    o.append(f'<text x="{L + pw / 2}" y="{H - 18}" text-anchor="middle">{esc(xlabel)}</text>')
    o.append(f'<text transform="translate(18 {T + ph / 2}) rotate(-90)" '
             f'text-anchor="middle">CPU time, user + system (log scale)</text>')
    yb = Y(budget)
    o.append(f'<line x1="{L}" y1="{yb:.1f}" x2="{L + pw}" y2="{yb:.1f}" stroke="#c00" '
             f'stroke-dasharray="6 4"/>')
    o.append(f'<text x="{L + pw - 4}" y="{yb - 5:.1f}" text-anchor="end" fill="#c00">'
             f'budget {budget:g} s</text>')

    for i, (name, (pts, fail)) in enumerate(series.items()):
        col = PALETTE[i % len(PALETTE)]
        dash = ' stroke-dasharray="5 3"' if i >= 10 else ""
        pts = sorted(pts)
        if len(pts) > 1:
            coords = " ".join(f"{X(n):.1f},{Y(t):.1f}" for n, t in pts)
            o.append(f'<polyline points="{coords}" fill="none" stroke="{col}" '
                     f'stroke-width="1.8"{dash}/>')
        for n, t in pts:
            o.append(f'<circle cx="{X(n):.1f}" cy="{Y(t):.1f}" r="2.3" fill="{col}"/>')
        if fail is not None:
            # where the family ran out of budget: a cross on the budget line
            fx, fy = X(fail), yb
            if pts:
                lx, ly = X(pts[-1][0]), Y(pts[-1][1])
                o.append(f'<line x1="{lx:.1f}" y1="{ly:.1f}" x2="{fx:.1f}" y2="{fy:.1f}" '
                         f'stroke="{col}" stroke-dasharray="2 3"/>')
            o.append(f'<path d="M{fx - 4:.1f},{fy - 4:.1f} L{fx + 4:.1f},{fy + 4:.1f} '
                     f'M{fx - 4:.1f},{fy + 4:.1f} L{fx + 4:.1f},{fy - 4:.1f}" '
                     f'stroke="{col}" stroke-width="2"/>')
        ly = T + 10 + 18 * i
        lx = L + pw + 15
        o.append(f'<line x1="{lx}" y1="{ly}" x2="{lx + 22}" y2="{ly}" stroke="{col}" '
                 f'stroke-width="2.5"{dash}/>')
        top = f"n≤{pts[-1][0]}" if pts else "none"
        o.append(f'<text x="{lx + 28}" y="{ly + 4}">{esc(name)} ({top})</text>')
    ly = T + 10 + 18 * len(series) + 8
    o.append(f'<text x="{L + pw + 15}" y="{ly + 4}" fill="#555">× ran out of budget</text>')
    o.append("</svg>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(o) + "\n")


def write_gnuplot(path, series, budget):
    """growth.gp draws growth.png from inline data; run only if gnuplot exists."""
    g = ['if (strstrt(GPVAL_TERMINALS, "pngcairo") > 0) {',
         '  set terminal pngcairo size 1000,620',
         '} else {',
         '  set terminal png size 1000,620',
         '}',
         "set output 'growth.png'",
         "set title 'kestro: CPU time per formula family'",
         "set logscale x 2", "set logscale y",
         "set xlabel 'n'", "set ylabel 'CPU time, user + system (s)'",
         "set key outside right", "set grid",
         f"set arrow from graph 0, first {budget} to graph 1, first {budget} nohead dt 2 lc rgb '#cc0000'"]
    names = []
    for i, (name, (pts, _)) in enumerate(series.items()):
        if not pts:
            continue
        g.append(f"$d{i} << EOD")
        g += [f"{n} {max(t, TIME_FLOOR):.6g}" for n, t in sorted(pts)]
        g.append("EOD")
        names.append((i, name))
    g.append("plot " + ", \\\n     ".join(
        f"$d{i} using 1:2 with linespoints title '{name}'" for i, name in names))
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(g) + "\n")


def draw(rows, o):
    growth = series_scalable(rows)
    if growth:
        write_svg(os.path.join(o.out, "growth.svg"), growth, o.budget,
                  "kestro: CPU time per formula family",
                  "n (log scale)" if o.plot_x == "log" else "n", o.plot_x == "log")
        write_gnuplot(os.path.join(o.out, "growth.gp"), growth, o.budget)
        if shutil.which("gnuplot"):
            subprocess.run(["gnuplot", "growth.gp"], cwd=o.out, check=False)
    colls = series_collections(rows)
    if colls:
        write_svg(os.path.join(o.out, "collections.svg"), colls, o.budget,
                  "kestro: CPU time per formula of each collection",
                  "line of the .ltl file", False)

