"""Custom schemas beside the built-in ones and their peers, in one process.

  - loading: korvel.safe_loads of every file of the bench corpus under a
    custom schema of the ten rules below (patterns of the kind users write,
    extending "core") beside the same load under "core";
  - validation: korvel.validate_against_schema of records.yaml with the
    structural rules below beside the `jsonschema` package checking the same
    constraints, written as the JSON Schema below, on the same data already
    loaded (its load is not counted).
Medians of paired runs. Figures only: nothing here asserts.

    python bench/schema_bench.py [--runs N]
"""
import argparse

import korvel
from benchlib import HERE, corpus_files, paired_seconds

TEN_RULES = r"""
extends: core
rules:
  - pattern: '^v?[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.]+)?$'   # version strings
    type: str
  - pattern: '^[0-9]+(px|em|rem|%)$'                          # sizes
    type: str
  - pattern: '^[0-9]{4}-[0-9]{2}-[0-9]{2}$'                   # dates
    type: str
  - pattern: '^#[0-9a-fA-F]{6}$'                              # hex colours
    type: str
  - pattern: '^[0-9]+(ms|s|m|h)$'                             # durations
    type: str
  - pattern: '^0x[0-9a-fA-F]+$'                               # hex integers
    type: int
  - pattern: '^[0-9]+(Ki|Mi|Gi)$'                             # quantities
    type: str
  - pattern: '^(yes|no|on|off|Yes|No|On|Off)$'               # switches
    type: bool
  - pattern: '^[A-Z][A-Z0-9_]{2,}$'                           # constants
    type: str
  - pattern: '^[a-z][a-z0-9]*(-[a-z0-9]+)+$'                  # identifiers
    type: str
"""

RECORD_RULES = """
extends: core
validate:
  - {path: '$[*]', required: true}
  - {path: '$[*].id', type: int}
  - {path: '$[*].name', type: str}
  - {path: '$[*].email', type: str}
  - {path: '$[*].active', type: bool}
  - {path: '$[*].score', type: float}
  - {path: '$[*].city', type: str}
  - {path: '$[*].note', type: str}
"""

RECORD_JSON_SCHEMA = {
    "type": "array",
    "items": {
        "type": "object",
        "properties": {
            "id": {"type": "integer"},
            "name": {"type": "string"},
            "email": {"type": "string"},
            "active": {"type": "boolean"},
            "score": {"type": "number"},
            "city": {"type": "string"},
            "note": {"type": "string"},
        },
    },
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    opts = parser.parse_args()
    korvel.register_schema("bench_ten_rules", TEN_RULES)
    print("loading: ten rules over core, beside core alone")
    for path in corpus_files():
        text = path.read_text(encoding="utf-8")
        mb = len(text.encode()) / 1e6
        custom = lambda: korvel.safe_loads(text, schema="bench_ten_rules")
        core = lambda: korvel.safe_loads(text)
        custom_s, core_s, ratio = paired_seconds(custom, core, opts.runs)
        print(f"  {path.name:<14} custom {mb / custom_s:7.1f} MB/s   core {mb / core_s:7.1f} MB/s"
              f"   custom costs {1 / ratio:4.2f}x core")

    try:
        import jsonschema
    except ImportError:
        print("validation: jsonschema not installed, no peer")
        return
    text = (HERE / "corpus" / "records.yaml").read_text(encoding="utf-8")
    data = korvel.safe_load(text)
    ours = lambda: korvel.validate_against_schema(text, RECORD_RULES)
    theirs = lambda: jsonschema.validate(instance=data, schema=RECORD_JSON_SCHEMA)
    ours_s, theirs_s, ratio = paired_seconds(ours, theirs, max(3, opts.runs // 2))
    print(f"validation of records.yaml ({len(data)} records)")
    print(f"  validate_against_schema (load included) {ours_s * 1e3:8.1f} ms")
    print(f"  jsonschema.validate (data loaded)       {theirs_s * 1e3:8.1f} ms"
          f"   korvel is {ratio:5.1f}x faster")


if __name__ == "__main__":
    main()
