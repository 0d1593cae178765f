"""korvel from statically typed code: this file passes `mypy --strict`.

    python examples/typed_usage.py

Loads a configuration, edits it by path keeping its comments, writes YAML
and JSON, walks the parse events and reports where a broken text fails.
"""

from __future__ import annotations

import io
import sys
from typing import Any

import korvel

CONFIG = """\
# Service settings
service:
  name: web        # public name
  port: 8080
  hosts: [a.example.org, b.example.org]
"""


def load_settings(text: str) -> dict[str, Any]:
    """The configuration as plain data; its top level must be a mapping."""
    data = korvel.safe_load(text)
    if not isinstance(data, dict):
        raise TypeError(f"expected a mapping at the top, got {type(data).__name__}")
    return data


def edited_config(text: str, port: int) -> str:
    """The text with a new port, one more host and TLS switched on; every
    other line (comments included) stays as written."""
    doc: korvel.YamlDocument = korvel.parse(text)
    with doc:  # an exception inside would undo all three edits
        doc.set("service.port", port)
        doc.append("service.hosts", "c.example.org")
        doc.set(["service", "tls", "enabled"], True, create_missing=True)
    return doc.source()


def describe_name(doc: korvel.YamlDocument) -> str:
    comment: str | None = doc.comment("service.name")
    style = doc.scalar_style("service.name")  # "plain", "double_quoted", ... or None
    return f"name is {doc.value('service.name')!r} ({style}), comment {comment!r}"


def scalar_texts(text: str) -> list[str]:
    """The text of every scalar, in document order, from the parse events."""
    texts: list[str] = []
    for event in korvel.parse_stream(text):
        if event["type"] == "scalar" and event["value"] is not None:
            texts.append(event["value"])
    return texts


def failure_position(text: str) -> tuple[int, int] | None:
    """(line, column), both from 1, where `text` fails to load; None when it
    loads or the failure has no position."""
    try:
        korvel.safe_load(text)
    except korvel.YamlParseError as e:
        if e.lineno is None or e.colno is None:
            return None
        return e.lineno, e.colno
    return None


def write_documents(documents: list[dict[str, Any]]) -> str:
    """Several documents as one YAML stream, written as they come."""
    out = io.StringIO()
    korvel.YAML().dump_stream(out, documents, explicit_start=True)
    return out.getvalue()


def main() -> int:
    settings = load_settings(CONFIG)
    print("port:", settings["service"]["port"])

    edited = edited_config(CONFIG, 9090)
    print(edited, end="")
    print(describe_name(korvel.parse(edited)))
    print("as JSON:", korvel.parse(edited).to_json(indent=0).replace("\n", ""))

    print("scalars:", ", ".join(scalar_texts("a: [x, y]\n")))
    print(korvel.safe_dump({"name": "web", "ports": [80, 443]}), end="")
    print(write_documents([{"id": 1}, {"id": 2}]), end="")

    position = failure_position("service:\n  name: 'web\n")
    print("unclosed quote fails at (line, column):", position)
    return 0


if __name__ == "__main__":
    sys.exit(main())
