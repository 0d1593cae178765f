"""The `korvel` command (also `python -m korvel`)."""

from collections.abc import Sequence

class CommandError(Exception):
    """A failure reported as one line, with exit status 1."""

# Runs the command line `argv` (sys.argv[1:] when None); returns the exit
# status: 0, 1 on a failure, 2 on a usage error (raised as SystemExit).
def main(argv: Sequence[str] | None = None) -> int: ...
