# Thin entry points; the work is in scripts/ and CMake.
#   make test           bootstrap, build, run every test (free-threaded + GIL interpreter)
#   make wheel          a self-contained wheel for the free-threaded interpreter in dist/
#   make test-wheel     the pytest suite against that wheel, installed in a fresh venv
#   make check-314      compile the bindings against CPython 3.14's headers (GIL and
#                       free-threaded layouts); skips when the headers cannot be fetched
#   make demo           build and run the example
#   make test-sanitize  C++ core tests under ASan + UBSan
#   make test-tsan      thread tests under ThreadSanitizer (own CPython build; not in `test`)
#   make bench          benchmarks against peers (prints figures, draws docs/img/*.png)
#   make docs           the documentation site (MkDocs, --strict) into build/site
#   make fuzz           libFuzzer on the parser for FUZZ_SECONDS (clang)
#   make fuzz-all       every libFuzzer target, then the Python-level fuzz script, each for
#                       FUZZ_SECONDS; fails when any of them finds a crash
#   make format         check clang-format and the 100-column limit (FIX=1 rewrites)

SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c
JOBS ?= 2
VENV := .venv
VENV_GIL := .venv-gil
GIL_PYTHON ?= $(shell command -v python3.11 || command -v python3)
CORE_BUILD := build/core
ASAN_BUILD := build/asan
BENCH_BUILD := build/bench
FUZZ_BUILD := build/fuzz
FUZZ_SECONDS ?= 600
FUZZ_CXX ?= clang++

.PHONY: test demo deps venv venv-gil build build-gil test-core test-python test-python-gil \
        test-sanitize test-tsan bench fuzz fuzz-all fuzz-build fuzz-corpus format clean \
        wheel test-wheel check-314 docs

test: test-core test-python test-python-gil test-wheel check-314 docs

deps:
	@scripts/install-system-deps.sh

$(VENV)/bin/python venv: deps
	@scripts/setup-venv.sh "$$(scripts/bootstrap-python.sh | tail -n1)" $(VENV)

venv-gil: deps
	@scripts/setup-venv.sh "$(GIL_PYTHON)" $(VENV_GIL)

build: venv
	$(VENV)/bin/python -m pip install -q --no-build-isolation . 

build-gil: venv-gil
	$(VENV_GIL)/bin/python -m pip install -q --no-build-isolation .

test-core: deps
	cmake -S . -B $(CORE_BUILD) -DKORVEL_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(CORE_BUILD) -j$(JOBS)
	ctest --test-dir $(CORE_BUILD) --output-on-failure -j$(JOBS)
	@ln -sfn $(CORE_BUILD)/compile_commands.json compile_commands.json
	@# The suite runners ran under ctest above; show their figures from its log.
	@grep -hE '^(events|errors|incremental|[yni]_):' \
	  $(CORE_BUILD)/Testing/Temporary/LastTest.log 2>/dev/null || true

test-python: build
	$(VENV)/bin/python -m pytest -q -p no:cacheprovider tests/python

test-python-gil: build-gil
	$(VENV_GIL)/bin/python -m pytest -q -p no:cacheprovider tests/python

wheel: venv
	scripts/build-wheel.sh $(VENV) dist

test-wheel: wheel
	scripts/test-wheel.sh "$$(scripts/bootstrap-python.sh | tail -n1)" dist build/wheel-venv

check-314: build
	scripts/check-314.sh

test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DKORVEL_BUILD_TESTS=ON -DKORVEL_SANITIZE=ON \
	  -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

# The tests that start threads, on a CPython and an extension both built with
# ThreadSanitizer (.venv-tsan); any report outside CPython's own suppressions
# fails. The interpreter is built once per machine (slow on 2 cores).
test-tsan: deps
	scripts/test-tsan.sh

demo: build
	$(VENV)/bin/python examples/demo.py examples/config.yaml
	@echo "== korvel set examples/config.yaml service.port 9090 (every other line kept):"
	@$(VENV)/bin/korvel set examples/config.yaml service.port 9090 \
	  | diff -u examples/config.yaml - || true

bench: build
	cmake -S . -B $(BENCH_BUILD) -DKORVEL_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BENCH_BUILD) -j$(JOBS)
	@# PyYAML has no free-threaded wheel: it builds from source against libyaml. matplotlib
	@# does have wheels, but not for its newest release, whose source build downloads FreeType.
	$(VENV)/bin/python -m pip install -q --prefer-binary -r bench/requirements.txt
	@if ! ls bench/corpus/*.yaml >/dev/null 2>&1; then $(VENV)/bin/python bench/make_corpus.py; fi
	$(BENCH_BUILD)/bench/parser_bench
	@for script in load dump document edit stream schema extension; do \
	  echo "== $${script}_bench"; $(VENV)/bin/python bench/$${script}_bench.py; done
	$(VENV)/bin/python bench/charts.py

# The documentation site. Its tools live in a virtual environment of their own
# (any interpreter serves: the site does not import korvel), refreshed when
# docs/requirements.txt changes; --strict turns a broken link into a failure
# (not with --quiet, which hides the warnings --strict counts).
DOCS_VENV := build/docs-venv
docs: venv
	@if [[ ! -x $(DOCS_VENV)/bin/python ]]; then \
	  python=$$(scripts/bootstrap-python.sh | tail -n1); "$$python" -m venv $(DOCS_VENV); fi
	@want=$$(sha256sum docs/requirements.txt | cut -d' ' -f1); \
	if [[ "$$(cat $(DOCS_VENV)/.requirements.sha 2>/dev/null)" != "$$want" ]]; then \
	  $(DOCS_VENV)/bin/python -m pip install -q --prefer-binary -r docs/requirements.txt; \
	  echo "$$want" > $(DOCS_VENV)/.requirements.sha; fi
	NO_MKDOCS_2_WARNING=1 $(DOCS_VENV)/bin/mkdocs build --strict

# libFuzzer targets (clang, installed when missing): the parser (whole text and
# chunked input compared), the tree through the emitter and back, the JSON
# reader, and edit sequences on a document.
FUZZ_TARGETS := parser_fuzz tree_emit_fuzz json_fuzz edit_fuzz
FUZZ_SEED ?= 1

fuzz-build: deps
	@scripts/install-system-deps.sh clang
	cmake -S . -B $(FUZZ_BUILD) -DKORVEL_BUILD_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) >/dev/null
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target $(FUZZ_TARGETS)

# One corpus per target under fuzz/corpus/<target>, seeded from ../shared when
# present: the YAML suite's inputs for the YAML targets (for edit_fuzz behind
# a header that picks "the text after an empty edit script"), the JSON
# suite's files for the JSON reader. Seeds are named by content, so
# re-seeding adds nothing twice.
fuzz-corpus:
	@for t in $(FUZZ_TARGETS); do mkdir -p fuzz/corpus/$$t; done
	@seed() { local dir=$$1 prefix=$$2; shift 2; for f in "$$@"; do [[ -f $$f ]] || continue; \
	  local out="fuzz/corpus/$$dir/seed-$$(md5sum <"$$f" | cut -c1-16)"; \
	  [[ -e $$out ]] || { printf "$$prefix"; cat "$$f"; } >"$$out"; done; }; \
	yaml=(../shared/yaml-test-suite/*/in.yaml ../shared/yaml-test-suite/*/*/in.yaml); \
	seed parser_fuzz "" "$${yaml[@]}"; seed tree_emit_fuzz "" "$${yaml[@]}"; \
	seed edit_fuzz '\x08\x00' "$${yaml[@]}"; \
	seed json_fuzz "" ../shared/json-test-suite/test_parsing/*.json

fuzz: fuzz-build fuzz-corpus
	$(FUZZ_BUILD)/fuzz/parser_fuzz fuzz/corpus/parser_fuzz -max_total_time=$(FUZZ_SECONDS) \
	  -print_final_stats=1

# Each target runs in turn with its own corpus; crash inputs land in
# fuzz/crashes/<target>/. A target that finds a crash fails the run at the end.
fuzz-all: fuzz-build fuzz-corpus build
	@failed=(); for t in $(FUZZ_TARGETS); do mkdir -p fuzz/crashes/$$t; \
	  echo "== $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz/$$t fuzz/corpus/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=25 \
	    -rss_limit_mb=4096 -artifact_prefix=fuzz/crashes/$$t/ -print_final_stats=1 \
	    2>fuzz/crashes/$$t.log || failed+=($$t); tail -n 12 fuzz/crashes/$$t.log; done; \
	echo "== python_fuzz.py for $(FUZZ_SECONDS) s"; \
	$(VENV)/bin/python fuzz/python_fuzz.py $(FUZZ_SECONDS) $(FUZZ_SEED) fuzz/crashes/python \
	  || failed+=(python_fuzz); \
	if (( $${#failed[@]} )); then echo "fuzz-all: crashes in $${failed[*]}"; exit 1; fi

format:
	@scripts/install-system-deps.sh clang-format
	@scripts/check-format.sh $(if $(FIX),--fix,)

clean:
	rm -rf build $(VENV) $(VENV_GIL) .venv-tsan
