"""Tag handlers and type plugins beside plain loading, in one process.

For every file of the bench corpus: korvel.safe_load (which applies tag
handlers) with one registered tag handler for a tag the corpus never uses,
beside the same load with no handler registered; then the same with one
registered type plugin for such a tag. Paired medians; figures only: nothing
here asserts.

    python bench/extension_bench.py [--runs N]
"""
import argparse

import korvel
from benchlib import corpus_files, paired_seconds


class NeverPlugin:
    python_type = None

    def can_parse(self, value):
        return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    opts = parser.parse_args()
    korvel.clear_tag_handlers()
    korvel.clear_type_handlers()
    for path in corpus_files():
        text = path.read_text(encoding="utf-8")
        load = lambda: korvel.safe_load(text)
        for label, register, clear in (
                ("tag handler", lambda: korvel.register_tag("!nothing-here", str.upper),
                 korvel.clear_tag_handlers),
                ("type plugin", lambda: korvel.register_type("!nothing-here", NeverPlugin()),
                 korvel.clear_type_handlers)):
            ratios = []
            for _ in range(opts.runs):
                register()
                with_one, _, _ = paired_seconds(load, lambda: None, 1)
                clear()
                without, _, _ = paired_seconds(load, lambda: None, 1)
                ratios.append(with_one / without)
            ratios.sort()
            print(f"{path.name:<14} one {label}: load costs {ratios[len(ratios) // 2]:4.2f}x "
                  f"the load without")


if __name__ == "__main__":
    main()
