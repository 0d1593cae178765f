"""Loads a YAML file with korvel and prints the Python data."""
import pprint
import sys

import korvel


def main(path: str) -> None:
    with open(path, encoding="utf-8") as f:
        text = f.read()
    data = korvel.safe_load(text)
    print("# loaded:")
    pprint.pprint(data, sort_dicts=False)
    print("\n# written back:")
    print(korvel.safe_dump(data), end="")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "examples/config.yaml")
