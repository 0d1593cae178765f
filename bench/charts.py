"""Draws the benchmark figures as bar charts for the documentation.

Runs the measurements of load_bench, dump_bench and edit_bench (with the
pure-Python peers the printed reports leave out) and writes three PNGs,
about 800x450 pixels:

  load.png   MB/s loading the bench corpus: korvel.safe_loads, PyYAML's C
             and pure-Python safe loaders, ruamel.yaml's safe loader, and
             json.loads on a JSON twin of the same data
  dump.png   MB/s writing the corpus's data: korvel.safe_dump, PyYAML C and
             pure, ruamel.yaml, json.dumps
  edit.png   MB/s of a round-trip edit of the manifest stream: korvel's
             parse + one edit + source() against ruamel.yaml's round trip

Throughput is summed over the corpus files (total MB / total seconds), each
library on its own text. The caption names the CPU, the core count, the
interpreter and the date. Prints the figures it draws.

    python bench/charts.py [--runs N] [--out DIR]
"""
import argparse
import datetime
import os
import pathlib
import platform
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import dump_bench  # noqa: E402
import edit_bench  # noqa: E402
import load_bench  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
OURS = "#2b6cb0"
PEER = "#a0aec0"
JSON = "#68a063"


def machine():
    model = "unknown CPU"
    try:
        for line in open("/proc/cpuinfo", encoding="utf-8"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    gil = "free-threaded " if not getattr(sys, "_is_gil_enabled", lambda: True)() else ""
    return (f"{model}, {os.cpu_count()} cores; {gil}Python {platform.python_version()}; "
            f"{datetime.date.today().isoformat()}")


def peer_bars(results, labels, seconds_of):
    """Throughput bars of korvel and of each peer measured on every file;
    `seconds_of(peer_figure)` reads a peer's time from its entry."""
    mb = sum(r["mb"] for r in results)
    bars = {"korvel": mb / sum(r["korvel"] for r in results)}
    for key, label in labels.items():
        if all(key in r["peers"] for r in results):
            bars[label] = mb / sum(seconds_of(r["peers"][key]) for r in results)
    return bars, mb


def load_figures(runs):
    results = load_bench.measure(runs=runs, pure_pyyaml=True)
    labels = {"pyyaml-C": "PyYAML (C)", "pyyaml-pure": "PyYAML (pure)",
              "ruamel-safe": "ruamel.yaml"}
    bars, mb = peer_bars(results, labels, lambda figure: figure[1])
    twin = sum(r["twin_mb"] for r in results)
    bars["json.loads"] = twin / sum(r["json"]["json.loads"][1] for r in results)
    return bars, f"{mb:.1f} MB of YAML in {len(results)} files (json.loads: their JSON twins)"


def dump_figures(runs):
    results = dump_bench.measure(runs=runs, all_peers=True)
    labels = {"yaml.dump CSafeDumper": "PyYAML (C)", "pyyaml-pure": "PyYAML (pure)",
              "ruamel-safe": "ruamel.yaml"}
    bars, mb = peer_bars(results, labels, lambda figure: figure)
    json_mb = sum(r["json_mb"] for r in results)
    bars["json.dumps"] = json_mb / sum(r["json.dumps"] for r in results)
    return bars, f"the data of {len(results)} files, {mb:.1f} MB as YAML"


def edit_figures(runs):
    figures = edit_bench.measure_stream_edit(runs, max(1, runs // 2))
    mb = figures["mb"]
    bars = {"korvel": mb / figures["korvel"]}
    if figures["ruamel"] is not None:
        bars["ruamel.yaml (rt)"] = mb / figures["ruamel"]
    detail = "parse every document, set one value, get the text back"
    return bars, f"{figures['file']}, {mb:.1f} MB: {detail}"


def draw(path, title, bars, detail, caption):
    fig, ax = plt.subplots(figsize=(8, 4.5), dpi=100)
    names = list(bars)
    values = [bars[n] for n in names]
    colours = [OURS if n == "korvel" else JSON if n.startswith("json") else PEER for n in names]
    drawn = ax.bar(names, values, color=colours, width=0.6)
    ax.set_yscale("log")
    ax.set_ylabel("MB/s (log scale, higher is better)")
    ax.set_title(title)
    ours = bars["korvel"]
    for bar, name, value in zip(drawn, names, values):
        text = f"{value:.3g} MB/s"
        if name != "korvel":
            ratio = ours / value
            digits = 0 if ratio >= 10 else 1 if ratio >= 1 else 2
            shown = f"{ratio:.{digits}f}"
            text += f"\nkorvel {shown}x faster" if ratio >= 1 else f"\nkorvel at {shown}x"
        ax.annotate(text, (bar.get_x() + bar.get_width() / 2, value), ha="center",
                    va="bottom", fontsize=8, xytext=(0, 2), textcoords="offset points")
    ax.set_ylim(min(values) / 3, max(values) * 6)
    ax.spines[["top", "right"]].set_visible(False)
    fig.text(0.01, 0.01, f"{detail}\n{caption}", fontsize=7, color="#4a5568", va="bottom")
    fig.subplots_adjust(bottom=0.2, top=0.9)
    fig.savefig(path, dpi=100)
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--out", default=str(HERE.parent / "docs" / "img"))
    opts = parser.parse_args()
    out = pathlib.Path(opts.out)
    out.mkdir(parents=True, exist_ok=True)
    caption = machine()
    charts = [("load.png", "Loading YAML", load_figures),
              ("dump.png", "Writing YAML", dump_figures),
              ("edit.png", "A round-trip edit", edit_figures)]
    for name, title, figures in charts:
        bars, detail = figures(opts.runs)
        draw(out / name, title, bars, detail, caption)
        print(f"{name}: " + ", ".join(f"{n} {v:.1f} MB/s" for n, v in bars.items()))
        print("  korvel vs " + ", ".join(f"{n} {bars['korvel'] / v:.2f}x"
                                          for n, v in bars.items() if n != "korvel"))
    print(caption)


if __name__ == "__main__":
    main()
