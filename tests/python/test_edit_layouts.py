"""Spliced edits in every block layout.

Each block keeps the layout it was written in: its indentation width, the
column of its dashes, a mapping that starts on a "-" line, flow collections
on their one line, comment lines between entries, CRLF line ends and a
leading byte order mark. An edit rewrites only the lines of what it
addressed, and new lines are written the way the block they join is.
"""

import pytest

import korvel

# A step ("source", text) flushes the edits so far and checks the text: later
# edits keep splicing on the flushed text.
SOURCE = "source"


def apply(doc, steps):
    for name, *args in steps:
        if name == SOURCE:
            flushed = doc.source()
            assert flushed == args[0]
            assert korvel.safe_load(flushed) == doc.to_dict()
        else:
            getattr(doc, name)(*args)


# Each layout below is a source text and rows of (name, steps, text after the
# last flush); the steps are (method, *arguments) or (SOURCE, text).

# ---- two-space indentation, sequences indented under their key --------------

TWO = (
    "# service\n"
    "name: web  # the name\n"
    "ports:\n"
    "  - 80\n"
    "  - 443\n"
    "env:\n"
    "  mode: fast\n"
    "  level: 3\n"
)

TWO_ROWS = [
    ("set", [("_set_path", ["env", "level"], 4)],
     "# service\nname: web  # the name\nports:\n  - 80\n  - 443\nenv:\n  mode: fast\n"
     "  level: 4\n"),
    ("set-keeps-comment", [("_set_path", ["name"], "api")],
     "# service\nname: api  # the name\nports:\n  - 80\n  - 443\nenv:\n  mode: fast\n"
     "  level: 3\n"),
    ("set-with-comment", [("_set_path", ["env", "mode"], "slow"),
                          ("_set_comment_path", ["env", "mode"], "tuned", False)],
     "# service\nname: web  # the name\nports:\n  - 80\n  - 443\nenv:\n"
     "  mode: slow  # tuned\n  level: 3\n"),
    ("comment", [("_set_comment_path", ["name"], "renamed", False)],
     "# service\nname: web  # renamed\nports:\n  - 80\n  - 443\nenv:\n  mode: fast\n"
     "  level: 3\n"),
    ("tag", [("_set_tag_path", ["env", "mode"], "!!str")],
     "# service\nname: web  # the name\nports:\n  - 80\n  - 443\nenv:\n  mode: !!str fast\n"
     "  level: 3\n"),
    ("style", [("_set_scalar_style_path", ["env", "mode"], "double_quoted")],
     "# service\nname: web  # the name\nports:\n  - 80\n  - 443\nenv:\n  mode: \"fast\"\n"
     "  level: 3\n"),
    ("set-item", [("_set_path", ["ports", 1], 8443)],
     "# service\nname: web  # the name\nports:\n  - 80\n  - 8443\nenv:\n  mode: fast\n"
     "  level: 3\n"),
    ("append-key", [("_set_path", ["env", "debug"], True)],
     "# service\nname: web  # the name\nports:\n  - 80\n  - 443\nenv:\n  mode: fast\n"
     "  level: 3\n  debug: true\n"),
    ("append-mapping-key", [("_set_path", ["env", "extra"], {"k": 1})],
     "# service\nname: web  # the name\nports:\n  - 80\n  - 443\nenv:\n  mode: fast\n"
     "  level: 3\n  extra:\n    k: 1\n"),
    ("append-top-mapping-key", [("_set_path", ["extra"], {"k": 1})],
     "# service\nname: web  # the name\nports:\n  - 80\n  - 443\nenv:\n  mode: fast\n"
     "  level: 3\nextra:\n  k: 1\n"),
    ("two-inserts", [("_set_path", ["env", "a"], 1), ("_set_path", ["env", "b"], 2)],
     "# service\nname: web  # the name\nports:\n  - 80\n  - 443\nenv:\n  mode: fast\n"
     "  level: 3\n  a: 1\n  b: 2\n"),
    ("three-inserts", [("_insert_path", ["ports"], 0, 22), ("_insert_path", ["ports"], 2, 8080),
                       ("_append_path", ["ports"], 9000)],
     "# service\nname: web  # the name\nports:\n  - 22\n  - 80\n  - 8080\n  - 443\n  - 9000\n"
     "env:\n  mode: fast\n  level: 3\n"),
    ("insert-next-to-replaced", [("_set_path", ["env", "level"], 4),
                                 ("_set_path", ["env", "debug"], True)],
     "# service\nname: web  # the name\nports:\n  - 80\n  - 443\nenv:\n  mode: fast\n"
     "  level: 4\n  debug: true\n"),
    ("append-item", [("_append_path", ["ports"], 8080)],
     "# service\nname: web  # the name\nports:\n  - 80\n  - 443\n  - 8080\nenv:\n  mode: fast\n"
     "  level: 3\n"),
    ("append-mapping-item", [("_append_path", ["ports"], {"port": 8080, "proto": "tcp"})],
     "# service\nname: web  # the name\nports:\n  - 80\n  - 443\n  - port: 8080\n"
     "    proto: tcp\nenv:\n  mode: fast\n  level: 3\n"),
    ("delete-pair", [("_delete_path", ["env", "mode"])],
     "# service\nname: web  # the name\nports:\n  - 80\n  - 443\nenv:\n  level: 3\n"),
    ("delete-block", [("_delete_path", ["ports"])],
     "# service\nname: web  # the name\nenv:\n  mode: fast\n  level: 3\n"),
    ("delete-item", [("_delete_path", ["ports", 0])],
     "# service\nname: web  # the name\nports:\n  - 443\nenv:\n  mode: fast\n  level: 3\n"),
    ("flush-between", [
        ("_set_path", ["name"], "api"),
        (SOURCE, "# service\nname: api  # the name\nports:\n  - 80\n  - 443\nenv:\n"
                 "  mode: fast\n  level: 3\n"),
        ("_set_path", ["env", "level"], 4),
        (SOURCE, "# service\nname: api  # the name\nports:\n  - 80\n  - 443\nenv:\n"
                 "  mode: fast\n  level: 4\n"),
        ("_append_path", ["ports"], 8080),
        ("_delete_path", ["env", "mode"])],
     "# service\nname: api  # the name\nports:\n  - 80\n  - 443\n  - 8080\nenv:\n  level: 4\n"),
]


# ---- four-space indentation --------------------------------------------------

FOUR = (
    "# service\n"
    "name: web  # the name\n"
    "ports:\n"
    "    - 80\n"
    "    - 443\n"
    "env:\n"
    "    mode: fast\n"
    "    limits:\n"
    "        cpu: 2\n"
    "debug: false\n"
)

FOUR_ROWS = [
    ("set-nested", [("_set_path", ["env", "limits", "cpu"], 4)],
     "# service\nname: web  # the name\nports:\n    - 80\n    - 443\nenv:\n    mode: fast\n"
     "    limits:\n        cpu: 4\ndebug: false\n"),
    ("set-with-comment", [("_set_path", ["env", "mode"], "slow"),
                          ("_set_comment_path", ["env", "mode"], "tuned", False)],
     "# service\nname: web  # the name\nports:\n    - 80\n    - 443\nenv:\n"
     "    mode: slow  # tuned\n    limits:\n        cpu: 2\ndebug: false\n"),
    ("style", [("_set_scalar_style_path", ["env", "mode"], "single_quoted")],
     "# service\nname: web  # the name\nports:\n    - 80\n    - 443\nenv:\n    mode: 'fast'\n"
     "    limits:\n        cpu: 2\ndebug: false\n"),
    ("append-key", [("_set_path", ["env", "retries"], 5)],
     "# service\nname: web  # the name\nports:\n    - 80\n    - 443\nenv:\n    mode: fast\n"
     "    limits:\n        cpu: 2\n    retries: 5\ndebug: false\n"),
    ("append-mapping-key", [("_set_path", ["env", "extra"], {"k": 1})],
     "# service\nname: web  # the name\nports:\n    - 80\n    - 443\nenv:\n    mode: fast\n"
     "    limits:\n        cpu: 2\n    extra:\n        k: 1\ndebug: false\n"),
    ("append-top-mapping-key", [("_set_path", ["extra"], {"k": 1})],
     "# service\nname: web  # the name\nports:\n    - 80\n    - 443\nenv:\n    mode: fast\n"
     "    limits:\n        cpu: 2\ndebug: false\nextra:\n    k: 1\n"),
    ("append-sequence-key", [("_set_path", ["env", "hosts"], ["a", "b"])],
     "# service\nname: web  # the name\nports:\n    - 80\n    - 443\nenv:\n    mode: fast\n"
     "    limits:\n        cpu: 2\n    hosts:\n        - a\n        - b\ndebug: false\n"),
    ("three-inserts", [("_set_path", ["env", "limits", "mem"], "1Gi"),
                       ("_set_path", ["env", "limits", "pids"], 100),
                       ("_set_path", ["env", "limits", "files"], 1024)],
     "# service\nname: web  # the name\nports:\n    - 80\n    - 443\nenv:\n    mode: fast\n"
     "    limits:\n        cpu: 2\n        mem: 1Gi\n        pids: 100\n        files: 1024\n"
     "debug: false\n"),
    ("two-inserts", [("_insert_path", ["ports"], 0, 22), ("_insert_path", ["ports"], 1, 25)],
     "# service\nname: web  # the name\nports:\n    - 22\n    - 25\n    - 80\n    - 443\nenv:\n"
     "    mode: fast\n    limits:\n        cpu: 2\ndebug: false\n"),
    ("insert-next-to-replaced", [("_set_path", ["debug"], True), ("_set_path", ["level"], 3)],
     "# service\nname: web  # the name\nports:\n    - 80\n    - 443\nenv:\n    mode: fast\n"
     "    limits:\n        cpu: 2\ndebug: true\nlevel: 3\n"),
    ("append-item", [("_append_path", ["ports"], 8080)],
     "# service\nname: web  # the name\nports:\n    - 80\n    - 443\n    - 8080\nenv:\n"
     "    mode: fast\n    limits:\n        cpu: 2\ndebug: false\n"),
    ("append-mapping-item", [("_append_path", ["ports"], {"port": 8080, "proto": "tcp"})],
     "# service\nname: web  # the name\nports:\n    - 80\n    - 443\n    - port: 8080\n"
     "      proto: tcp\nenv:\n    mode: fast\n    limits:\n        cpu: 2\ndebug: false\n"),
    ("delete-block", [("_delete_path", ["env", "limits"])],
     "# service\nname: web  # the name\nports:\n    - 80\n    - 443\nenv:\n    mode: fast\n"
     "debug: false\n"),
    ("delete-item", [("_delete_path", ["ports", 1])],
     "# service\nname: web  # the name\nports:\n    - 80\nenv:\n    mode: fast\n"
     "    limits:\n        cpu: 2\ndebug: false\n"),
    ("flush-between", [
        ("_set_path", ["debug"], True),
        (SOURCE, "# service\nname: web  # the name\nports:\n    - 80\n    - 443\nenv:\n"
                 "    mode: fast\n    limits:\n        cpu: 2\ndebug: true\n"),
        ("_set_path", ["env", "limits", "cpu"], 4),
        (SOURCE, "# service\nname: web  # the name\nports:\n    - 80\n    - 443\nenv:\n"
                 "    mode: fast\n    limits:\n        cpu: 4\ndebug: true\n"),
        ("_set_path", ["env", "limits", "mem"], "1Gi")],
     "# service\nname: web  # the name\nports:\n    - 80\n    - 443\nenv:\n    mode: fast\n"
     "    limits:\n        cpu: 4\n        mem: 1Gi\ndebug: true\n"),
]


# ---- a different width in each block ------------------------------------------

MIXED = (
    "server:\n"
    "    host: example.org  # primary\n"
    "    tls:\n"
    "      cert: a.pem\n"
    "    ports:\n"
    "      - 80\n"
    "client:\n"
    "   retries: 3\n"
    "   backoff:\n"
    "     base: 1\n"
)

MIXED_ROWS = [
    ("set", [("_set_path", ["server", "tls", "cert"], "b.pem")],
     "server:\n    host: example.org  # primary\n    tls:\n      cert: b.pem\n    ports:\n"
     "      - 80\nclient:\n   retries: 3\n   backoff:\n     base: 1\n"),
    ("set-with-comment", [("_set_path", ["server", "host"], "example.net"),
                          ("_set_comment_path", ["server", "host"], "backup", False)],
     "server:\n    host: example.net  # backup\n    tls:\n      cert: a.pem\n    ports:\n"
     "      - 80\nclient:\n   retries: 3\n   backoff:\n     base: 1\n"),
    ("append-key-four", [("_set_path", ["server", "debug"], True)],
     "server:\n    host: example.org  # primary\n    tls:\n      cert: a.pem\n    ports:\n"
     "      - 80\n    debug: true\nclient:\n   retries: 3\n   backoff:\n     base: 1\n"),
    ("append-key-three", [("_set_path", ["client", "timeout"], 5)],
     "server:\n    host: example.org  # primary\n    tls:\n      cert: a.pem\n    ports:\n"
     "      - 80\nclient:\n   retries: 3\n   backoff:\n     base: 1\n   timeout: 5\n"),
    ("append-mapping-key-two", [("_set_path", ["server", "tls", "extra"], {"k": 1})],
     "server:\n    host: example.org  # primary\n    tls:\n      cert: a.pem\n      extra:\n"
     "        k: 1\n    ports:\n      - 80\nclient:\n   retries: 3\n   backoff:\n     base: 1\n"),
    ("append-mapping-key-deep", [("_set_path", ["client", "backoff", "extra"], {"k": 1})],
     "server:\n    host: example.org  # primary\n    tls:\n      cert: a.pem\n    ports:\n"
     "      - 80\nclient:\n   retries: 3\n   backoff:\n     base: 1\n     extra:\n"
     "       k: 1\n"),
    ("append-item", [("_append_path", ["server", "ports"], 443)],
     "server:\n    host: example.org  # primary\n    tls:\n      cert: a.pem\n    ports:\n"
     "      - 80\n      - 443\nclient:\n   retries: 3\n   backoff:\n     base: 1\n"),
    ("inserts-in-two-blocks", [("_set_path", ["client", "backoff", "max"], 30),
                               ("_set_path", ["server", "tls", "key"], "a.key"),
                               ("_set_path", ["client", "backoff", "factor"], 2)],
     "server:\n    host: example.org  # primary\n    tls:\n      cert: a.pem\n      key: a.key\n"
     "    ports:\n      - 80\nclient:\n   retries: 3\n   backoff:\n     base: 1\n     max: 30\n"
     "     factor: 2\n"),
    ("delete-block", [("_delete_path", ["server", "tls"])],
     "server:\n    host: example.org  # primary\n    ports:\n      - 80\nclient:\n   retries: 3\n"
     "   backoff:\n     base: 1\n"),
    ("flush-between", [
        ("_set_path", ["client", "retries"], 5),
        (SOURCE, "server:\n    host: example.org  # primary\n    tls:\n      cert: a.pem\n"
                 "    ports:\n      - 80\nclient:\n   retries: 5\n   backoff:\n     base: 1\n"),
        ("_append_path", ["server", "ports"], 443)],
     "server:\n    host: example.org  # primary\n    tls:\n      cert: a.pem\n    ports:\n"
     "      - 80\n      - 443\nclient:\n   retries: 5\n   backoff:\n     base: 1\n"),
]


# ---- sequences written at their key's column ---------------------------------

KEY_COLUMN = (
    "steps:\n"
    "- checkout\n"
    "- build  # slow\n"
    "matrix:\n"
    "  os:\n"
    "  - linux\n"
    "  - macos\n"
    "name: ci\n"
)

KEY_COLUMN_ROWS = [
    ("set-item", [("_set_path", ["steps", 1], "compile")],
     "steps:\n- checkout\n- compile  # slow\nmatrix:\n  os:\n  - linux\n  - macos\nname: ci\n"),
    ("comment-item", [("_set_comment_path", ["steps", 0], "first", False)],
     "steps:\n- checkout  # first\n- build  # slow\nmatrix:\n  os:\n  - linux\n  - macos\n"
     "name: ci\n"),
    ("set-after-sequence", [("_set_path", ["name"], "build")],
     "steps:\n- checkout\n- build  # slow\nmatrix:\n  os:\n  - linux\n  - macos\nname: build\n"),
    ("append-item", [("_append_path", ["steps"], "test")],
     "steps:\n- checkout\n- build  # slow\n- test\nmatrix:\n  os:\n  - linux\n  - macos\n"
     "name: ci\n"),
    ("append-nested-item", [("_append_path", ["matrix", "os"], "windows")],
     "steps:\n- checkout\n- build  # slow\nmatrix:\n  os:\n  - linux\n  - macos\n  - windows\n"
     "name: ci\n"),
    ("three-inserts", [("_insert_path", ["steps"], 0, "lint"),
                       ("_insert_path", ["steps"], 2, "fmt"),
                       ("_append_path", ["steps"], "test")],
     "steps:\n- lint\n- checkout\n- fmt\n- build  # slow\n- test\nmatrix:\n  os:\n  - linux\n"
     "  - macos\nname: ci\n"),
    ("append-mapping-item", [("_append_path", ["steps"], {"run": "make", "env": "ci"})],
     "steps:\n- checkout\n- build  # slow\n- run: make\n  env: ci\nmatrix:\n  os:\n  - linux\n"
     "  - macos\nname: ci\n"),
    ("append-sequence-key", [("_set_path", ["matrix", "arch"], ["x64", "arm"])],
     "steps:\n- checkout\n- build  # slow\nmatrix:\n  os:\n  - linux\n  - macos\n  arch:\n"
     "  - x64\n  - arm\nname: ci\n"),
    ("delete-item", [("_delete_path", ["steps", 0])],
     "steps:\n- build  # slow\nmatrix:\n  os:\n  - linux\n  - macos\nname: ci\n"),
    # (deleting the last pair first would empty the block mapping, which
    # only a re-emit can write)
    ("delete-sequence-pair", [("_set_path", ["matrix", "arch"], "x64"),
                              ("_delete_path", ["matrix", "os"])],
     "steps:\n- checkout\n- build  # slow\nmatrix:\n  arch: x64\nname: ci\n"),
    ("flush-between", [
        ("_append_path", ["steps"], "test"),
        (SOURCE, "steps:\n- checkout\n- build  # slow\n- test\nmatrix:\n  os:\n  - linux\n"
                 "  - macos\nname: ci\n"),
        ("_set_path", ["steps", 0], "fetch"),
        (SOURCE, "steps:\n- fetch\n- build  # slow\n- test\nmatrix:\n  os:\n  - linux\n"
                 "  - macos\nname: ci\n"),
        ("_delete_path", ["matrix", "os", 0])],
     "steps:\n- fetch\n- build  # slow\n- test\nmatrix:\n  os:\n  - macos\nname: ci\n"),
]


# ---- item mappings that start on the "-" line ----------------------------------

WORKFLOW = (
    "jobs:\n"
    "  build:\n"
    "    runs-on: ubuntu-latest\n"
    "    steps:\n"
    "      - uses: actions/checkout@v4\n"
    "      - name: Test\n"
    "        run: make test  # all\n"
    "        env:\n"
    "          CI: true\n"
)
STEPS = ["jobs", "build", "steps"]

WORKFLOW_ROWS = [
    ("set-first-key", [("_set_path", STEPS + [0, "uses"], "actions/checkout@v5")],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - uses: actions/checkout@v5\n      - name: Test\n        run: make test  # all\n"
     "        env:\n          CI: true\n"),
    ("set-first-key-of-several", [("_set_path", STEPS + [1, "name"], "Unit tests")],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - uses: actions/checkout@v4\n      - name: Unit tests\n        run: make test  # all\n"
     "        env:\n          CI: true\n"),
    ("set-later-key", [("_set_path", STEPS + [1, "run"], "make check")],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - uses: actions/checkout@v4\n      - name: Test\n        run: make check  # all\n"
     "        env:\n          CI: true\n"),
    ("comment-first-key", [("_set_comment_path", STEPS + [0, "uses"], "pinned", False)],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - uses: actions/checkout@v4  # pinned\n      - name: Test\n"
     "        run: make test  # all\n        env:\n          CI: true\n"),
    ("tag-first-key", [("_set_tag_path", STEPS + [0, "uses"], "!!str")],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - uses: !!str actions/checkout@v4\n      - name: Test\n"
     "        run: make test  # all\n        env:\n          CI: true\n"),
    ("style-first-key", [("_set_scalar_style_path", STEPS + [1, "name"], "single_quoted")],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - uses: actions/checkout@v4\n      - name: 'Test'\n        run: make test  # all\n"
     "        env:\n          CI: true\n"),
    ("set-first-key-twice", [("_set_path", STEPS + [0, "uses"], "actions/checkout@v5"),
                             ("_set_path", STEPS + [1, "name"], "Unit tests")],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - uses: actions/checkout@v5\n      - name: Unit tests\n        run: make test  # all\n"
     "        env:\n          CI: true\n"),
    ("append-key-to-item", [("_set_path", STEPS + [1, "shell"], "bash")],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - uses: actions/checkout@v4\n      - name: Test\n        run: make test  # all\n"
     "        env:\n          CI: true\n        shell: bash\n"),
    ("append-mapping-key-to-item", [("_set_path", STEPS + [0, "with"], {"fetch-depth": 0})],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - uses: actions/checkout@v4\n        with:\n          fetch-depth: 0\n"
     "      - name: Test\n        run: make test  # all\n        env:\n          CI: true\n"),
    ("append-item", [("_append_path", STEPS, {"name": "Lint", "run": "make lint"})],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - uses: actions/checkout@v4\n      - name: Test\n        run: make test  # all\n"
     "        env:\n          CI: true\n      - name: Lint\n        run: make lint\n"),
    ("two-inserts", [("_insert_path", STEPS, 0, {"uses": "actions/cache@v4"}),
                     ("_insert_path", STEPS, 2, {"run": "make"})],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - uses: actions/cache@v4\n      - uses: actions/checkout@v4\n      - run: make\n"
     "      - name: Test\n        run: make test  # all\n        env:\n          CI: true\n"),
    ("append-nested-item", [("_append_path", STEPS, {"uses": "a/b@v1", "with": {"k": 1}})],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - uses: actions/checkout@v4\n      - name: Test\n        run: make test  # all\n"
     "        env:\n          CI: true\n      - uses: a/b@v1\n        with:\n          k: 1\n"),
    ("delete-item", [("_delete_path", STEPS + [0])],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - name: Test\n        run: make test  # all\n        env:\n          CI: true\n"),
    ("delete-later-key", [("_delete_path", STEPS + [1, "env"])],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - uses: actions/checkout@v4\n      - name: Test\n        run: make test  # all\n"),
    ("delete-first-key", [("_delete_path", STEPS + [1, "name"])],
     "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
     "      - uses: actions/checkout@v4\n      - run: make test  # all\n        env:\n"
     "          CI: true\n"),
    ("flush-between", [
        ("_set_path", STEPS + [0, "uses"], "actions/checkout@v5"),
        (SOURCE, "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
                 "      - uses: actions/checkout@v5\n      - name: Test\n"
                 "        run: make test  # all\n        env:\n          CI: true\n"),
        ("_set_path", STEPS + [1, "run"], "make check"),
        (SOURCE, "jobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n"
                 "      - uses: actions/checkout@v5\n      - name: Test\n"
                 "        run: make check  # all\n        env:\n          CI: true\n"),
        ("_set_path", ["jobs", "build", "runs-on"], "macos-latest")],
     "jobs:\n  build:\n    runs-on: macos-latest\n    steps:\n"
     "      - uses: actions/checkout@v5\n      - name: Test\n        run: make check  # all\n"
     "        env:\n          CI: true\n"),
]

PLAYBOOK = (
    "- name: install git\n"
    "  package:\n"
    "    name: git\n"
    "    state: present\n"
    "- name: start\n"
    "  service: {name: sshd, state: started}\n"
)

PLAYBOOK_ROWS = [
    ("set-first-key", [("_set_path", [0, "name"], "install tools")],
     "- name: install tools\n  package:\n    name: git\n    state: present\n- name: start\n"
     "  service: {name: sshd, state: started}\n"),
    ("set-nested", [("_set_path", [0, "package", "name"], "htop")],
     "- name: install git\n  package:\n    name: htop\n    state: present\n- name: start\n"
     "  service: {name: sshd, state: started}\n"),
    ("set-in-flow", [("_set_path", [1, "service", "state"], "restarted")],
     "- name: install git\n  package:\n    name: git\n    state: present\n- name: start\n"
     "  service: {name: sshd, state: restarted}\n"),
    ("append-item", [("_append_path", [], {"name": "reboot", "reboot": {"timeout": 60}})],
     "- name: install git\n  package:\n    name: git\n    state: present\n- name: start\n"
     "  service: {name: sshd, state: started}\n- name: reboot\n  reboot:\n    timeout: 60\n"),
    ("insert-first", [("_insert_path", [], 0, {"name": "update", "apt": {"update_cache": True}})],
     "- name: update\n  apt:\n    update_cache: true\n- name: install git\n  package:\n"
     "    name: git\n    state: present\n- name: start\n  service: {name: sshd, state: started}\n"),
    ("append-key-to-item", [("_set_path", [0, "become"], True)],
     "- name: install git\n  package:\n    name: git\n    state: present\n  become: true\n"
     "- name: start\n  service: {name: sshd, state: started}\n"),
]


# ---- flow collections ------------------------------------------------------------

FLOW = (
    "tags: [a, b]  # labels\n"
    "point: {x: 1, y: 2}\n"
    "empty: []\n"
    "nested:\n"
    "    hosts: [h1, h2]\n"
)

FLOW_ROWS = [
    ("set-item", [("_set_path", ["tags", 1], "c")],
     "tags: [a, c]  # labels\npoint: {x: 1, y: 2}\nempty: []\nnested:\n    hosts: [h1, h2]\n"),
    ("set-value", [("_set_path", ["point", "y"], 5)],
     "tags: [a, b]  # labels\npoint: {x: 1, y: 5}\nempty: []\nnested:\n    hosts: [h1, h2]\n"),
    ("set-quoted", [("_set_path", ["tags", 0], "x, y")],
     "tags: [\"x, y\", b]  # labels\npoint: {x: 1, y: 2}\nempty: []\nnested:\n"
     "    hosts: [h1, h2]\n"),
    ("append", [("_append_path", ["tags"], "c")],
     "tags: [a, b, c]  # labels\npoint: {x: 1, y: 2}\nempty: []\nnested:\n    hosts: [h1, h2]\n"),
    ("append-twice", [("_append_path", ["tags"], "c"), ("_append_path", ["tags"], "d")],
     "tags: [a, b, c, d]  # labels\npoint: {x: 1, y: 2}\nempty: []\nnested:\n"
     "    hosts: [h1, h2]\n"),
    ("insert-first", [("_insert_path", ["tags"], 0, "z")],
     "tags: [z, a, b]  # labels\npoint: {x: 1, y: 2}\nempty: []\nnested:\n    hosts: [h1, h2]\n"),
    ("append-to-empty", [("_append_path", ["empty"], "a")],
     "tags: [a, b]  # labels\npoint: {x: 1, y: 2}\nempty: [a]\nnested:\n    hosts: [h1, h2]\n"),
    ("append-nested", [("_append_path", ["nested", "hosts"], "h3")],
     "tags: [a, b]  # labels\npoint: {x: 1, y: 2}\nempty: []\nnested:\n"
     "    hosts: [h1, h2, h3]\n"),
    ("delete-first", [("_delete_path", ["tags", 0])],
     "tags: [b]  # labels\npoint: {x: 1, y: 2}\nempty: []\nnested:\n    hosts: [h1, h2]\n"),
    ("delete-last", [("_delete_path", ["tags", 1])],
     "tags: [a]  # labels\npoint: {x: 1, y: 2}\nempty: []\nnested:\n    hosts: [h1, h2]\n"),
    ("add-key", [("_set_path", ["point", "z"], 3)],
     "tags: [a, b]  # labels\npoint: {x: 1, y: 2, z: 3}\nempty: []\nnested:\n"
     "    hosts: [h1, h2]\n"),
    ("delete-key", [("_delete_path", ["point", "x"])],
     "tags: [a, b]  # labels\npoint: {y: 2}\nempty: []\nnested:\n    hosts: [h1, h2]\n"),
    ("edits-in-two-collections", [("_append_path", ["tags"], "c"),
                                  ("_set_path", ["point", "x"], 0),
                                  ("_delete_path", ["nested", "hosts", 0])],
     "tags: [a, b, c]  # labels\npoint: {x: 0, y: 2}\nempty: []\nnested:\n    hosts: [h2]\n"),
    ("block-key-next-to-flow", [("_set_path", ["nested", "port"], 22)],
     "tags: [a, b]  # labels\npoint: {x: 1, y: 2}\nempty: []\nnested:\n    hosts: [h1, h2]\n"
     "    port: 22\n"),
    ("flush-between", [
        ("_append_path", ["tags"], "c"),
        (SOURCE, "tags: [a, b, c]  # labels\npoint: {x: 1, y: 2}\nempty: []\nnested:\n"
                 "    hosts: [h1, h2]\n"),
        ("_delete_path", ["point", "x"]),
        (SOURCE, "tags: [a, b, c]  # labels\npoint: {y: 2}\nempty: []\nnested:\n"
                 "    hosts: [h1, h2]\n"),
        ("_append_path", ["tags"], "d")],
     "tags: [a, b, c, d]  # labels\npoint: {y: 2}\nempty: []\nnested:\n    hosts: [h1, h2]\n"),
]


# ---- comment lines between entries ---------------------------------------------

COMMENTED = (
    "ports:\n"
    "  # http\n"
    "  - 80\n"
    "  # https\n"
    "  - 443\n"
    "\n"
    "# settings\n"
    "env:\n"
    "  # how fast\n"
    "  mode: fast\n"
    "  # how loud\n"
    "  level: 3\n"
)

COMMENTED_ROWS = [
    ("set-item", [("_set_path", ["ports", 1], 8443)],
     "ports:\n  # http\n  - 80\n  # https\n  - 8443\n\n# settings\nenv:\n  # how fast\n"
     "  mode: fast\n  # how loud\n  level: 3\n"),
    ("set-pair", [("_set_path", ["env", "mode"], "slow")],
     "ports:\n  # http\n  - 80\n  # https\n  - 443\n\n# settings\nenv:\n  # how fast\n"
     "  mode: slow\n  # how loud\n  level: 3\n"),
    ("insert-between", [("_insert_path", ["ports"], 1, 8080)],
     "ports:\n  # http\n  - 80\n  - 8080\n  # https\n  - 443\n\n# settings\nenv:\n"
     "  # how fast\n  mode: fast\n  # how loud\n  level: 3\n"),
    ("append-item", [("_append_path", ["ports"], 9000)],
     "ports:\n  # http\n  - 80\n  # https\n  - 443\n  - 9000\n\n# settings\nenv:\n"
     "  # how fast\n  mode: fast\n  # how loud\n  level: 3\n"),
    ("delete-item", [("_delete_path", ["ports", 1])],
     "ports:\n  # http\n  - 80\n\n# settings\nenv:\n  # how fast\n  mode: fast\n"
     "  # how loud\n  level: 3\n"),
    ("delete-pair", [("_delete_path", ["env", "level"])],
     "ports:\n  # http\n  - 80\n  # https\n  - 443\n\n# settings\nenv:\n  # how fast\n"
     "  mode: fast\n"),
    ("append-key", [("_set_path", ["env", "debug"], True)],
     "ports:\n  # http\n  - 80\n  # https\n  - 443\n\n# settings\nenv:\n  # how fast\n"
     "  mode: fast\n  # how loud\n  level: 3\n  debug: true\n"),
    ("flush-between", [
        ("_delete_path", ["ports", 1]),
        (SOURCE, "ports:\n  # http\n  - 80\n\n# settings\nenv:\n  # how fast\n  mode: fast\n"
                 "  # how loud\n  level: 3\n"),
        ("_set_path", ["env", "mode"], "slow"),
        (SOURCE, "ports:\n  # http\n  - 80\n\n# settings\nenv:\n  # how fast\n  mode: slow\n"
                 "  # how loud\n  level: 3\n"),
        ("_append_path", ["ports"], 443)],
     "ports:\n  # http\n  - 80\n  - 443\n\n# settings\nenv:\n  # how fast\n  mode: slow\n"
     "  # how loud\n  level: 3\n"),
]


# ---- line ends and byte order mark -------------------------------------------------
#
# The same edits in a CRLF document give the same text with CRLF on every
# line, old and new; in a document that starts with a byte order mark, the
# same text after the mark.

def crlf(text):
    return text.replace("\n", "\r\n")


def bom(text):
    return "\ufeff" + text


def variant(rows, source, form):
    out = []
    for name, steps, expected in rows:
        steps = [(SOURCE, form(s[1])) if s[0] == SOURCE else s for s in steps]
        out.append((name, form(source), steps, form(expected)))
    return out


def table(prefix, rows):
    return [pytest.param(source, steps, expected, id=f"{prefix}-{name}")
            for name, source, steps, expected in rows]


def plain(rows, source):
    return variant(rows, source, lambda text: text)


ROWS = (
    table("two", plain(TWO_ROWS, TWO))
    + table("four", plain(FOUR_ROWS, FOUR))
    + table("mixed", plain(MIXED_ROWS, MIXED))
    + table("key-column", plain(KEY_COLUMN_ROWS, KEY_COLUMN))
    + table("workflow", plain(WORKFLOW_ROWS, WORKFLOW))
    + table("playbook", plain(PLAYBOOK_ROWS, PLAYBOOK))
    + table("flow", plain(FLOW_ROWS, FLOW))
    + table("commented", plain(COMMENTED_ROWS, COMMENTED))
    + table("crlf-two", variant(TWO_ROWS, TWO, crlf))
    + table("crlf-four", variant(FOUR_ROWS, FOUR, crlf))
    + table("crlf-workflow", variant(WORKFLOW_ROWS, WORKFLOW, crlf))
    + table("crlf-flow", variant(FLOW_ROWS, FLOW, crlf))
    + table("crlf-commented", variant(COMMENTED_ROWS, COMMENTED, crlf))
    + table("bom-two", variant(TWO_ROWS, TWO, bom))
    + table("bom-key-column", variant(KEY_COLUMN_ROWS, KEY_COLUMN, bom))
    + table("bom-playbook", variant(PLAYBOOK_ROWS, PLAYBOOK, bom))
    + table("bom-crlf-two", variant(TWO_ROWS, TWO, lambda text: bom(crlf(text))))
)


@pytest.mark.parametrize("source, steps, expected", ROWS)
def test_edits_keep_the_layout_of_each_block(source, steps, expected):
    doc = korvel.parse(source)
    apply(doc, steps)
    out = doc.source()
    assert out == expected
    assert korvel.safe_load(out) == doc.to_dict()


# Edits that reach the first line of a document that starts with a byte
# order mark: the mark stays first.
BOM_FIRST_LINE = [
    pytest.param("a: 1\nb: 2\n", [("_delete_path", ["a"])], "b: 2\n", id="delete-pair"),
    pytest.param("a: 1\nb: 2\n", [("_set_path", ["a"], 5)], "a: 5\nb: 2\n", id="set"),
    pytest.param("a: 1\nb: 2\n", [("_rename_path", ["a"], "z")], "z: 1\nb: 2\n", id="rename"),
    pytest.param("- 1\n- 2\n", [("_insert_path", [], 0, 0)], "- 0\n- 1\n- 2\n",
                 id="insert-item"),
    pytest.param("- 1\n- 2\n", [("_delete_path", [0])], "- 2\n", id="delete-item"),
    pytest.param("- a: 1\n  b: 2\n", [("_delete_path", [0, "a"])], "- b: 2\n",
                 id="delete-first-key"),
]


@pytest.mark.parametrize("source, steps, expected", BOM_FIRST_LINE)
@pytest.mark.parametrize("form", [bom, lambda text: bom(crlf(text))], ids=["lf", "crlf"])
def test_byte_order_mark_stays_first(source, steps, expected, form):
    doc = korvel.parse(form(source))
    apply(doc, steps)
    out = doc.source()
    assert out == form(expected)
    assert korvel.safe_load(out) == doc.to_dict()
