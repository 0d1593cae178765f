"""Native YAML extension module with a C++20 core, built for free-threaded CPython.

korvel: high-performance YAML parsing with perfect round-trip support."""

# Every public name is defined by the extension, which already presents each
# one as belonging to this package (korvel.X); the package re-exports them
# all, so a name added there needs no change here.
from korvel import _core
from korvel._core import *  # noqa: F401,F403

__all__ = sorted(name for name in dir(_core) if not name.startswith("_"))
