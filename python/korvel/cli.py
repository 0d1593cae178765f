"""The `korvel` command: YAML files read, edited in place keeping every line
an edit does not address, re-formatted, converted and validated from a shell.

    korvel get config.yaml 'jobs.build.steps[0].uses'
    korvel set -i config.yaml 'metadata.labels."app.kubernetes.io/name"' web
    korvel fmt --check config.yaml

Errors print one line, FILE:LINE:COLUMN: message (counted from 1), and exit
with 1; a usage error exits with 2.
"""
import argparse
import json
import os
import re
import sys
import tempfile

import korvel

# "... at char N line L column C" ends the text of a failure with a position
# (line from 1, column from 0).
_POSITION = re.compile(r"\s*at char \d+ line (\d+) column (\d+)\s*$")


class CommandError(Exception):
    """A failure to report as one line and exit 1 on."""


def _read(name):
    if name == "-":
        return sys.stdin.read()
    try:
        with open(name, encoding="utf-8") as f:
            return f.read()
    except (OSError, UnicodeDecodeError) as e:
        raise CommandError(f"{name}: {e.strerror if isinstance(e, OSError) else e}") from None


def _failure_line(name, error):
    """FILE:LINE:COLUMN: message for a failure of the library."""
    text = str(error)
    found = _POSITION.search(text)
    if found:
        line, column = int(found.group(1)), int(found.group(2)) + 1
        return f"{name}:{line}:{column}: {text[:found.start()]}"
    return f"{name}: {text}"


def _write_in_place(name, text):
    """Writes `text` over the file `name` through a temporary file in its
    folder, renamed over it: a failure leaves the file as it was."""
    target = os.path.realpath(name)
    folder = os.path.dirname(target) or "."
    try:
        mode = os.stat(target).st_mode & 0o7777
        with tempfile.NamedTemporaryFile("w", encoding="utf-8", dir=folder, delete=False,
                                         prefix=".korvel-", suffix=".tmp") as f:
            temporary = f.name
            try:
                f.write(text)
                f.flush()
                os.fsync(f.fileno())
            except BaseException:
                os.unlink(temporary)
                raise
        try:
            os.chmod(temporary, mode)
            os.replace(temporary, target)
        except BaseException:
            os.unlink(temporary)
            raise
    except OSError as e:
        raise CommandError(f"{name}: cannot write in place: {e.strerror or e}") from None


def _documents(name, text):
    try:
        return korvel.parse_all_docs(text)
    except ValueError as e:
        raise CommandError(_failure_line(name, e)) from None


def _document(name, text, index):
    documents = _documents(name, text)
    if not -len(documents) <= index < len(documents):
        raise CommandError(f"{name}: no document {index} (it holds {len(documents)})")
    return documents[index]


def _scalar_text(value):
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return value
    return korvel.safe_dump(value).rstrip("\n").removesuffix("\n...")


def _output(args, text):
    if getattr(args, "in_place", False) and args.file != "-":
        _write_in_place(args.file, text)
    else:
        sys.stdout.write(text)


# ---- subcommands -------------------------------------------------------------

def _get(args):
    doc = _document(args.file, _read(args.file), args.doc)
    try:
        value = doc.value(args.path)
    except (KeyError, IndexError) as e:
        raise CommandError(f"{args.file}: no value at {args.path}: {e}") from None
    if args.json:
        print(json.dumps(value, ensure_ascii=False))
    elif isinstance(value, (dict, list)):
        sys.stdout.write(korvel.safe_dump(value))
    else:
        print(_scalar_text(value))


def _set(args):
    doc = _document(args.file, _read(args.file), args.doc)
    try:
        value = korvel.safe_load(args.value)
    except ValueError as e:
        raise CommandError(f"VALUE: {e}") from None
    doc.set(args.path, value, create_missing=args.create_missing)
    _output(args, doc.source())


def _delete(args):
    doc = _document(args.file, _read(args.file), args.doc)
    doc.delete(args.path)
    _output(args, doc.source())


def _fmt(args):
    text = _read(args.file)
    documents = _documents(args.file, text)
    options = dict(indent_size=args.indent, width=args.width, sort_keys=args.sort_keys,
                   explicit_start=len(documents) > 1)
    formatted = "".join(doc.to_yaml_with_options(**options) for doc in documents)
    if args.check:
        if formatted != text:
            print(f"{args.file}: would be re-formatted", file=sys.stderr)
            return 1
        return 0
    _output(args, formatted)
    return 0


def _to_json(args):
    documents = _documents(args.file, _read(args.file))
    values = [doc.to_dict() for doc in documents]
    value = values[0] if len(values) == 1 else values
    print(json.dumps(value, indent=args.indent or None, ensure_ascii=False))


def _from_json(args):
    try:
        sys.stdout.write(korvel.from_json(_read(args.file)))
    except ValueError as e:
        raise CommandError(_failure_line(args.file, e)) from None


def _events(args):
    try:
        records = korvel.parse_stream(_read(args.file))
    except ValueError as e:
        raise CommandError(_failure_line(args.file, e)) from None
    for record in records:
        print(json.dumps(record, ensure_ascii=False))


def _validate(args):
    text = _read(args.file)
    schema = _read(args.schema)
    if args.schema.endswith(".json"):
        for doc in _documents(args.file, text):
            doc.validate(schema)
    else:
        korvel.validate_against_schema(text, schema)


# ---- the parser ----------------------------------------------------------------

_COMMANDS = [
    ("get", _get, "print the value at PATH (a scalar as its text, a collection as YAML)",
     "korvel get config.yaml 'jobs.build.steps[0].uses'"),
    ("set", _set, "set PATH to VALUE (read as YAML), keeping every other line",
     "korvel set -i config.yaml server.port 8080"),
    ("delete", _delete, "delete the entry at PATH, keeping every other line",
     "korvel delete -i config.yaml 'metadata.labels.\"app.kubernetes.io/name\"'"),
    ("fmt", _fmt, "re-format every document (comments kept)",
     "korvel fmt --indent 4 --sort-keys config.yaml"),
    ("to-json", _to_json, "print every document as JSON", "korvel to-json config.yaml"),
    ("from-json", _from_json, "print a JSON file as YAML", "korvel from-json data.json"),
    ("events", _events, "print the parse events, one JSON record per line",
     "korvel events config.yaml"),
    ("validate", _validate,
     "check a file against a schema file: JSON Schema (.json) or a schema definition",
     "korvel validate config.yaml --schema schema.yaml"),
]


def _parser():
    parser = argparse.ArgumentParser(
        prog="korvel", description=__doc__.split("\n\n")[0].replace("\n", " "),
        epilog="PATH: a.b[0].c; \"...\" quotes keys holding dots or brackets; [-1] is the "
               "last item. FILE '-' reads standard input.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    for name, function, summary, example in _COMMANDS:
        sub = commands.add_parser(name, help=summary, description=summary,
                                  epilog=f"example: {example}")
        sub.set_defaults(function=function)
        sub.add_argument("file", metavar="FILE")
        if name in ("get", "set", "delete"):
            sub.add_argument("path", metavar="PATH")
            sub.add_argument("--doc", type=int, default=0, metavar="N",
                             help="the document of a multi-document file (default 0)")
        if name == "get":
            sub.add_argument("--json", action="store_true", help="print the value as JSON")
        if name == "set":
            sub.add_argument("value", metavar="VALUE", help="YAML: 8080 is an int, '8080' a str")
            sub.add_argument("--create-missing", action="store_true",
                             help="create the mappings on the way to PATH")
        if name in ("set", "delete", "fmt"):
            sub.add_argument("-i", "--in-place", action="store_true",
                             help="write the result over FILE (through a temporary file)")
        if name == "fmt":
            sub.add_argument("--indent", type=int, default=2, metavar="N")
            sub.add_argument("--width", type=int, default=80, metavar="N")
            sub.add_argument("--sort-keys", action="store_true")
            sub.add_argument("--check", action="store_true",
                             help="write nothing; exit 1 when FILE would change")
        if name == "to-json":
            sub.add_argument("--indent", type=int, default=2, metavar="N")
        if name == "validate":
            sub.add_argument("--schema", required=True, metavar="FILE")
    return parser


def main(argv=None):
    args = _parser().parse_args(argv)
    try:
        return args.function(args) or 0
    except CommandError as e:
        print(e, file=sys.stderr)
    except ValueError as e:  # the library's failures
        print(_failure_line(args.file, e), file=sys.stderr)
    except (KeyError, IndexError) as e:
        print(f"{args.file}: {e}", file=sys.stderr)
    except BrokenPipeError:
        pass
    return 1


if __name__ == "__main__":
    sys.exit(main())
