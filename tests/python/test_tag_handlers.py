"""Tag handlers: Python callables that rewrite tagged scalars while loading."""
import threading

import pytest

import korvel


@pytest.fixture(autouse=True)
def empty_registries():
    """The registries are process-wide: every test starts and ends with none."""
    korvel.clear_tag_handlers()
    korvel.clear_type_handlers()
    yield
    korvel.clear_tag_handlers()
    korvel.clear_type_handlers()


def skip(text):
    raise korvel.YamlTagSkip()


def answer(value):
    return lambda text: value


def recorder(calls, name, result=skip):
    def handler(text):
        calls.append((name, text))
        return result(text)
    return handler


@pytest.mark.parametrize("b_result, expected_calls, expected", [
    (answer("from B"), ["B"], "from B"),
    (skip, ["B", "A"], "from A"),
])
def test_handlers_run_by_ascending_priority_until_one_answers(b_result, expected_calls, expected):
    calls = []
    korvel.register_tag("!env", recorder(calls, "A", answer("from A")), priority=10)
    korvel.register_tag("!env", recorder(calls, "B", b_result), priority=0)
    assert korvel.safe_load("v: !env x") == {"v": expected}
    assert calls == [(name, "x") for name in expected_calls]


def test_every_handler_declining_leaves_the_text():
    calls = []
    korvel.register_tag("!env", recorder(calls, "A"), priority=10)
    korvel.register_tag("!env", recorder(calls, "B"))

    class Declined(korvel.YamlTagSkip):
        pass

    def subclass_skip(text):
        raise Declined()
    korvel.register_tag("!env", subclass_skip, priority=5)
    assert korvel.safe_load("v: !env x") == {"v": "x"}
    assert calls == [("B", "x"), ("A", "x")]


def test_equal_priorities_run_in_registration_order():
    calls = []
    for name in "PQR":
        korvel.register_tag("!t", recorder(calls, name), priority=3)
    korvel.register_tag("!t", recorder(calls, "same handler again"), priority=3)
    korvel.safe_load("- !t a\n- !t b")
    assert [name for name, _ in calls] == ["P", "Q", "R", "same handler again"] * 2
    assert [text for _, text in calls] == ["a"] * 4 + ["b"] * 4


class StrFails(Exception):
    def __str__(self):
        raise RuntimeError("no text")


def raiser(exception):
    def handler(text):
        raise exception
    return handler


@pytest.mark.parametrize("handler, message", [
    (answer(42), "Tag handler '!env' must return a string"),
    (answer(None), "Tag handler '!env' must return a string"),
    (answer(b"bytes"), "Tag handler '!env' must return a string"),
    (raiser(ValueError("boom")), "Tag handler '!env' failed: ValueError: boom"),
    (raiser(KeyError("k")), "Tag handler '!env' failed: KeyError: 'k'"),
    (raiser(StrFails()), "Tag handler '!env' failed: StrFails: <exception str() failed>"),
    (raiser(korvel.YamlTagError("own")), "Tag handler '!env' failed: YamlTagError: own"),
    ("not callable", "Tag handler '!env' failed: TypeError: 'str' object is not callable"),
])
def test_failures_end_the_load_with_a_tag_error(handler, message):
    korvel.register_tag("!env", handler)
    with pytest.raises(korvel.YamlTagError) as raised:
        korvel.safe_load("a: 1\nport: !env PORT")
    assert type(raised.value) is korvel.YamlTagError
    assert str(raised.value) == message


def test_a_raising_handler_is_the_cause_and_later_handlers_are_not_called():
    calls = []
    korvel.register_tag("!env", raiser(ValueError("boom")))
    korvel.register_tag("!env", recorder(calls, "later", answer("x")), priority=1)
    with pytest.raises(korvel.YamlTagError) as raised:
        korvel.safe_load("[!env a, !env b]")
    assert isinstance(raised.value.__cause__, ValueError)
    assert calls == []


@pytest.mark.parametrize("text, schema, expected", [
    ("port: !env PORT", "core", {"port": 8080}),
    ("port: !env PORT", "failsafe", {"port": "8080"}),
    # Only the text changes: a quoted scalar stays a string.
    ("port: !env 'PORT'", "core", {"port": "8080"}),
    # Keys and collections are never offered.
    ("!env k: v", "core", {"k": "v"}),
    ("a: !env [x]\nb: !env {x: y}", "core", {"a": ["x"], "b": {"x": "y"}}),
    # Aliases see the rewritten anchor.
    ("a: &p !env PORT\nb: *p", "core", {"a": 8080, "b": 8080}),
    # Other tags are left alone.
    ("a: !other PORT\nb: !!str PORT", "core", {"a": "PORT", "b": "PORT"}),
])
def test_rewritten_text_is_loaded_like_any_scalar_text(text, schema, expected):
    korvel.register_tag("!env", answer("8080"))
    assert korvel.safe_load(text, schema=schema) == expected


def test_merged_scalars_are_rewritten_from_their_source_text():
    calls = []
    korvel.register_tag("!n", recorder(calls, "n", lambda text: text + "!"))
    loaded = korvel.safe_load("base: &b {x: !n v}\nc:\n  <<: *b\n  y: 1\n")
    assert loaded == {"base": {"x": "v!"}, "c": {"x": "v!", "y": 1}}
    assert calls and set(calls) == {("n", "v")}


def write_file(tmp_path, text):
    path = tmp_path / "in.yaml"
    path.write_text(text)
    return str(path)


APPLYING = {
    "safe_load": lambda text, tmp: korvel.safe_load(text)["a"],
    "parse": lambda text, tmp: korvel.parse(text)["a"],
    "parse_file": lambda text, tmp: korvel.parse_file(write_file(tmp, text))["a"],
    "YAML.parse": lambda text, tmp: korvel.YAML().parse(text)["a"],
}
NOT_APPLYING = {
    "safe_loads": lambda text, tmp: korvel.safe_loads(text)[0]["a"],
    "parse_all_docs": lambda text, tmp: korvel.parse_all_docs(text)[0]["a"],
    "YAML.safe_load": lambda text, tmp: korvel.YAML().safe_load(text)["a"],
    "YAML.safe_loads": lambda text, tmp: korvel.YAML().safe_loads(text)[0]["a"],
    "YAML.parse_all_docs": lambda text, tmp: korvel.YAML().parse_all_docs(text)[0]["a"],
    "YAML.parse_file": lambda text, tmp: korvel.YAML().parse_file(write_file(tmp, text))["a"],
    "reparse": lambda text, tmp: reparsed(korvel.parse(text))["a"],
}


def reparsed(doc):
    doc.reparse()
    return doc


@pytest.mark.parametrize("entry, applies", [(name, True) for name in APPLYING]
                         + [(name, False) for name in NOT_APPLYING])
def test_which_entry_points_apply_handlers(entry, applies, tmp_path):
    korvel.register_tag("!env", answer("new"))
    load = {**APPLYING, **NOT_APPLYING}[entry]
    assert load("a: !env old\n", tmp_path) == ("new" if applies else "old")


def test_a_parsed_document_holds_the_new_text_and_keeps_its_source():
    korvel.register_tag("!env", answer("8080"))
    doc = korvel.parse("a: !env X\nb: 1\n")
    assert doc["a"] == 8080
    assert doc.source() == "a: !env X\nb: 1\n"
    doc["b"] = 2
    assert doc.source() == "a: !env X\nb: 2\n"
    assert doc.to_dict() == {"a": 8080, "b": 2}


@pytest.mark.parametrize("call, error", [
    (lambda: korvel.register_tag("!t", skip, -1), OverflowError),
    (lambda: korvel.register_tag("!t", skip, 2**32), OverflowError),
    (lambda: korvel.register_tag("!t", skip, "1"), TypeError),
    (lambda: korvel.register_tag(b"!t", skip), TypeError),
    (lambda: korvel.remove_tag(None), TypeError),
])
def test_bad_arguments(call, error):
    with pytest.raises(error):
        call()
    assert korvel.safe_load("!t x") == "x"


def test_removing_and_clearing():
    korvel.register_tag("!a", answer("A"), priority=2**32 - 1)
    korvel.register_tag("!a", answer("A2"))
    korvel.register_tag("!b", answer("B"))
    assert korvel.remove_tag("!unknown") is None
    assert korvel.safe_load("[!a x, !b x]") == ["A2", "B"]
    assert korvel.remove_tag("!a") is None
    assert korvel.safe_load("[!a x, !b x]") == ["x", "B"]
    assert korvel.clear_tag_handlers() is None
    assert korvel.safe_load("[!a x, !b x]") == ["x", "x"]


def test_handlers_may_change_the_registry_while_they_run():
    def rewiring(text):
        # The list of this scalar was copied before it ran: the handler it
        # adds serves the next scalar only.
        korvel.remove_tag("!r")
        korvel.register_tag("!r", answer("second"))
        korvel.register_tag("!other", answer("other"))
        return "first"
    korvel.register_tag("!r", rewiring)
    assert korvel.safe_load("[!r a, !r b, !other c]") == ["first", "second", "other"]
    korvel.register_tag("!c", lambda text: korvel.clear_tag_handlers() or "cleared")
    assert korvel.safe_load("[!c a, !c b]") == ["cleared", "b"]


@pytest.mark.threads
def test_registering_while_other_threads_load():
    """Loaders see, per scalar, one sorted copy of its list: the handlers of a
    scalar are called by ascending priority, each at most once."""
    calls = []
    stop = threading.Event()
    failures = []

    def handler_with(priority, serial):
        def handler(text):
            calls.append((text, priority, serial))
            if serial % 7 == 0:
                korvel.register_tag("!u", skip, priority)  # from inside a handler
            raise korvel.YamlTagSkip()
        return handler

    barrier = threading.Barrier(6)

    def registrar(seed):
        serial = seed
        barrier.wait()
        while not stop.is_set():
            serial += 4
            korvel.register_tag("!t", handler_with(serial % 13, serial), serial % 13)
            if serial % 5 == 0:
                korvel.remove_tag("!t")
            if serial % 17 == 0:
                korvel.clear_tag_handlers()

    def loader(tid):
        barrier.wait()
        try:
            # On a busy machine the registrars may not have run yet: go on
            # until some handler has, within a bound.
            round_ = 0
            while round_ < 60 or (not calls and round_ < 20000):
                round_ += 1
                for way, load in (("s", korvel.safe_load),
                                  ("p", lambda y: korvel.parse(y).to_dict())):
                    # Every scalar text is loaded once, so its calls are one load's.
                    texts = [f"{tid}-{round_}-{way}-{i}" for i in range(8)]
                    yaml = "".join(f"- !t {text}\n- !u {text}\n" for text in texts)
                    if load(yaml) != [text for text in texts for _ in range(2)]:
                        failures.append("values changed")
        except Exception as error:  # pragma: no cover - reported below
            failures.append(repr(error))

    registrars = [threading.Thread(target=registrar, args=(i,)) for i in range(2)]
    loaders = [threading.Thread(target=loader, args=(i,)) for i in range(4)]
    for thread in registrars + loaders:
        thread.start()
    for thread in loaders:
        thread.join()
    stop.set()
    for thread in registrars:
        thread.join()
    assert failures == []
    by_scalar = {}
    for text, priority, serial in calls:
        by_scalar.setdefault(text, []).append((priority, serial))
    assert by_scalar, "no handler ever ran"
    for runs in by_scalar.values():
        assert [priority for priority, _ in runs] == sorted(priority for priority, _ in runs)
        assert len({serial for _, serial in runs}) == len(runs)
