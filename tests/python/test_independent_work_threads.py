"""Threads each working on inputs of their own get what a lone thread gets.

Every thread builds its own text, values, documents and files: objects shared
between threads (even a shared input string, through its reference count)
order the threads' calls as a side effect, and would hide from
ThreadSanitizer (`make test-tsan`) a race between two calls inside the
library."""
import threading

import pytest

import korvel

pytestmark = pytest.mark.threads
THREADS = 4
ROUNDS = 3


def text_of(i):
    return "".join(f"k{j}:\n  name: item {i}-{j}  # note\n  tags: [a, {i}, {j}]\n  n: {j}.5\n"
                   for j in range(300))


def load_text(i, _):
    return korvel.safe_load(text_of(i))


def parse_bytes(i, _):
    return korvel.parse(text_of(i).encode()).to_dict()


def load_stream(i, _):
    return korvel.safe_loads(text_of(i) + "---\n" + text_of(i + 1))


def load_json(i, _):
    return korvel.from_json('{"id": %d, "items": [%s]}' % (i, ", ".join(map(str, range(i + 50)))))


def dump_values(i, _):
    return korvel.safe_dump({f"k{j}": {"id": i, "tags": ["a", j], "x": j / 4} for j in range(300)})


def edit_document(i, _):
    doc = korvel.parse(text_of(i))
    doc["k3"] = {"edited": i}
    doc["k7"]["tags"] = [i, i + 1]
    source = doc.source()
    doc.reparse()
    return source, doc.to_dict()


def edit_stream(i, _):
    first, second = korvel.parse_all_docs(text_of(i) + "---\n" + text_of(i + 1))
    second["k1"] = i
    return first.source(), second.to_dict()


def files_round_trip(i, folder):
    path = str(folder / f"data{i}.yaml")
    korvel.dump_file({"id": i, "items": list(range(i + 100))}, path)
    return korvel.parse_file(path).to_dict()


@pytest.mark.parametrize("work", [
    load_text, parse_bytes, load_stream, load_json, dump_values, edit_document, edit_stream,
    files_round_trip,
], ids=lambda work: work.__name__)
def test_threads_with_their_own_inputs_agree_with_one_thread(work, tmp_path):
    expected = [work(i, tmp_path) for i in range(THREADS)]
    got = [[] for _ in range(THREADS)]
    barrier = threading.Barrier(THREADS)

    def run(i):
        barrier.wait()
        for _ in range(ROUNDS):
            got[i].append(work(i, tmp_path))

    threads = [threading.Thread(target=run, args=(i,)) for i in range(THREADS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert got == [[expected[i]] * ROUNDS for i in range(THREADS)]
