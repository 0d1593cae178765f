"""Type plugins: Python handlers that load tagged scalars into objects of
their own and write those objects back as tagged scalars."""
import datetime
import decimal
import threading

import pytest

import korvel


@pytest.fixture(autouse=True)
def empty_registries():
    """The registries are process-wide: every test starts and ends with none."""
    korvel.clear_type_handlers()
    korvel.clear_tag_handlers()
    yield
    korvel.clear_type_handlers()
    korvel.clear_tag_handlers()


class Money:
    def __init__(self, amount, currency):
        self.amount = amount
        self.currency = currency

    def __eq__(self, other):
        return isinstance(other, Money) and (self.amount, self.currency) == (
            other.amount, other.currency)


class MoneyPlugin:
    python_type = Money

    def can_parse(self, value):
        return isinstance(value, str) and len(value.split()) == 2

    def from_yaml(self, value):
        amount, currency = value.split()
        return Money(decimal.Decimal(amount), currency)

    def to_yaml(self, money):
        return f"{money.amount} {money.currency}"

    def validate(self, money):
        return money.amount >= 0


class Plugin:
    """A handler built from keyword arguments: python_type and methods."""

    def __init__(self, **members):
        for name, member in members.items():
            setattr(self, name, member)


def recording(calls, name, result=True, python_type=object):
    def method(value):
        calls.append((name, value))
        return result
    return Plugin(python_type=python_type, can_parse=method, validate=method,
                  from_yaml=lambda value: (name, value), to_yaml=lambda obj: f"<{obj}>")


PRICES = "price: !money 12.50 EUR\nitems:\n  - !money 3.00 USD\n  - 7\n"


def test_money_round_trip():
    korvel.register_type("!money", MoneyPlugin())
    loaded = korvel.safe_load(PRICES)
    assert loaded == {"price": Money(decimal.Decimal("12.50"), "EUR"),
                      "items": [Money(decimal.Decimal("3.00"), "USD"), 7]}
    assert korvel.safe_dump(loaded) == PRICES
    assert korvel.safe_load(korvel.safe_dump(loaded)) == loaded


def test_money_survives_document_edits():
    korvel.register_type("!money", MoneyPlugin())
    doc = korvel.parse(PRICES)
    doc["items"] = [7, 8]
    assert doc.source() == "price: !money 12.50 EUR\nitems:\n  - 7\n  - 8\n"
    assert doc.to_dict()["price"] == Money(decimal.Decimal("12.50"), "EUR")
    doc["refund"] = Money(decimal.Decimal("1.25"), "EUR")
    assert doc.source().endswith("refund: !money 1.25 EUR\n")
    assert korvel.parse(doc.source()).to_dict()["refund"] == Money(decimal.Decimal("1.25"), "EUR")
    # over a value of its own, an untagged one or one tagged otherwise, the
    # plugin's tag is written
    doc["items"] = Money(decimal.Decimal("2.50"), "USD")
    doc["price"] = Money(decimal.Decimal("9.99"), "EUR")
    plain = korvel.parse("n: 0\nt: !x 1\n")
    plain["n"] = Money(decimal.Decimal("2.50"), "USD")
    plain["t"] = Money(decimal.Decimal("3.50"), "USD")
    assert plain.source() == "n: !money 2.50 USD\nt: !money 3.50 USD\n"
    assert "items: !money 2.50 USD\n" in doc.source()
    assert doc.source().startswith("price: !money 9.99 EUR\n")


@pytest.mark.parametrize("text, schema, offered", [
    ("p: !pt 12", "core", 12),
    ("p: !pt 12", "failsafe", "12"),
    ("p: !pt 1,2", "core", "1,2"),
    ("p: !pt '12'", "core", "12"),
    ("p: !pt ~", "core", None),
    ("p: !pt 1.5", "json", 1.5),
])
def test_the_resolved_value_is_offered(text, schema, offered):
    calls = []
    korvel.register_type("!pt", recording(calls, "pt"))
    assert korvel.safe_load(text, schema=schema) == {"p": ("pt", offered)}
    assert calls == [("pt", offered)]


def test_what_is_never_offered():
    calls = []
    korvel.register_type("!pt", recording(calls, "pt"))
    korvel.register_type("pt", recording(calls, "bare"))
    loaded = korvel.safe_load("!pt k: v\nc: !pt [1]\nd: !other 1\ne: pt 1\n")
    assert loaded == {"k": "v", "c": [1], "d": 1, "e": "pt 1"}
    assert calls == []


def test_can_parse_decides():
    korvel.register_type("!pt", recording([], "pt", result=False))
    assert korvel.safe_load("p: !pt 12") == {"p": 12}
    korvel.register_type("!pt", recording([], "pt", result=1))
    with pytest.raises(TypeError):
        korvel.safe_load("p: !pt 12")


class PluginError(Exception):
    pass


def raising(error):
    def method(*args):
        raise error
    return method


@pytest.mark.parametrize("members", [
    {"can_parse": raising(PluginError("can")), "from_yaml": lambda v: v},
    {"can_parse": lambda v: True, "from_yaml": raising(PluginError("from"))},
])
def test_load_failures_propagate_unchanged(members):
    korvel.register_type("!pt", Plugin(**members))
    for load in (korvel.safe_load, lambda text: korvel.parse(text).to_dict()):
        with pytest.raises(PluginError):
            load("a: 1\np: !pt 12\n")


def test_registry_order_and_metadata():
    for name in "abc":
        korvel.register_type(name, Plugin(python_type=int))
    korvel.remove_type("a")
    assert [tag for tag, _ in korvel.list_plugins()] == ["c", "b"]
    korvel.register_type("b", Plugin(python_type=str))
    korvel.register_type("d", Plugin())
    assert korvel.list_plugins() == [("c", "<class 'int'>"), ("b", "<class 'str'>"), ("d", "")]
    assert korvel.remove_type("unknown") is None
    assert korvel.get_plugin("b") == ("b", "<class 'str'>")
    assert korvel.get_plugin("d") == ("d", "")
    assert korvel.get_plugin("!x") is None
    assert korvel.clear_type_handlers() is None
    assert korvel.list_plugins() == []


def test_type_text_of_an_unprintable_python_type():
    class Unprintable(type):
        def __repr__(cls):
            raise RuntimeError("no repr")
    korvel.register_type("!u", Plugin(python_type=Unprintable("U", (), {})))
    assert korvel.get_plugin("!u") == ("!u", "")


@pytest.mark.parametrize("call", [
    lambda: korvel.register_type(1, Plugin()),
    lambda: korvel.remove_type(b"x"),
    lambda: korvel.get_plugin(None),
])
def test_names_must_be_str(call):
    with pytest.raises(TypeError):
        call()


def test_dump_writes_the_registration_name_after_one_bang():
    korvel.register_type("pt", Plugin(python_type=tuple, to_yaml=lambda t: f"{t[0]},{t[1]}"))
    korvel.register_type("!!dec", Plugin(python_type=decimal.Decimal, to_yaml=str))
    data = {"p": (1, 2), "list": [(3, 4), {"k": (5, 6)}], "d": decimal.Decimal("1.10")}
    assert korvel.safe_dump(data) == (
        "p: !pt 1,2\nlist:\n  - !pt 3,4\n  - \n    k: !pt 5,6\nd: !dec 1.10\n")
    assert korvel.safe_dump((7, 8)) == "!pt 7,8\n"


def test_decimal_is_offered_before_its_float_text():
    data = {"k": decimal.Decimal("1.10")}
    assert korvel.safe_dump(data) == "k: 1.1\n"
    korvel.register_type("decimal", Plugin(python_type=decimal.Decimal, to_yaml=str))
    assert korvel.safe_dump(data) == "k: !decimal 1.10\n"
    doc = korvel.parse("k: 0\n")
    doc["d"] = decimal.Decimal("2.50")
    assert doc.source() == "k: 0\nd: !decimal 2.50\n"


def test_the_most_recent_matching_registration_writes():
    korvel.register_type("!num", Plugin(python_type=(int, float), to_yaml=lambda n: "num"))
    korvel.register_type("!none", Plugin(python_type=None, to_yaml=lambda n: "never"))
    korvel.register_type("!bad", Plugin(python_type="not a type", to_yaml=lambda n: "never"))
    korvel.register_type("!other", Plugin(to_yaml=lambda n: "never"))
    assert korvel.safe_dump([1.5, 2]) == "- !num num\n- 2\n"
    korvel.register_type("!float", Plugin(python_type=float, to_yaml=lambda n: "float"))
    assert korvel.safe_dump([1.5, 2]) == "- !float float\n- 2\n"


def test_an_object_written_as_no_text():
    korvel.register_type("!t", Plugin(python_type=(tuple, float), to_yaml=lambda obj: 5))
    assert korvel.safe_dump({"f": 1.5}) == "f: 1.5\n"
    with pytest.raises(korvel.YamlTypeError, match="Unsupported Python type"):
        korvel.safe_dump({"t": (1,)})


def test_keys_are_not_offered():
    korvel.register_type("!t", Plugin(python_type=(tuple, float), to_yaml=lambda obj: "t"))
    assert korvel.safe_dump({1.5: 1}) == "1.5: 1\n"
    with pytest.raises(korvel.YamlTypeError):
        korvel.safe_dump({(1,): 1})


def test_a_failing_plugin_leaves_no_partial_result(tmp_path):
    korvel.register_type("!money", Plugin(python_type=Money,
                                          to_yaml=raising(PluginError("no text"))))
    money = Money(1, "EUR")
    path = tmp_path / "out.yaml"
    path.write_text("old: text\n")
    with pytest.raises(PluginError):
        korvel.dump_file({"a": 1, "m": money}, str(path))
    assert path.read_text() == "old: text\n"

    doc = korvel.parse("a: 1\n")
    with pytest.raises(PluginError):
        doc["m"] = {"inner": [money]}
    with pytest.raises(PluginError):
        doc._set_path(["a"], money)
    assert doc.source() == "a: 1\n"
    assert doc.to_dict() == {"a": 1}


def test_plugins_may_change_the_registry_while_they_run():
    def can_parse(value):
        korvel.remove_type("!r")
        korvel.register_type("!r", Plugin(can_parse=lambda v: True, from_yaml=lambda v: "second"))
        return True
    korvel.register_type("!r", Plugin(can_parse=can_parse, from_yaml=lambda v: "first"))
    assert korvel.safe_load("[!r a, !r b]") == ["first", "second"]

    def to_yaml(obj):
        korvel.clear_type_handlers()
        return "gone"
    korvel.register_type("!t", Plugin(python_type=tuple, to_yaml=to_yaml))
    assert korvel.safe_dump((1,)) == "!t gone\n"
    with pytest.raises(korvel.YamlTypeError):
        korvel.safe_dump((1,))


def dates_plugin(calls, name, verdict):
    return Plugin(python_type=datetime.date,
                  validate=lambda value: calls.append((name, value)) or verdict(value))


def test_validate_asks_the_most_recent_matching_registration():
    calls = []
    first, second = datetime.date(2024, 1, 1), datetime.date(1999, 1, 1)
    korvel.register_type("!old", dates_plugin(calls, "old", lambda d: False))
    korvel.register_type("!date", dates_plugin(calls, "date", lambda d: d.year > 2000))
    korvel.register_type("!num", recording([], "num", python_type=int))
    with pytest.raises(ValueError) as raised:
        korvel.validate_custom_types({"when": [first, second, datetime.date(2025, 1, 1)]})
    assert str(raised.value) == "value failed validation for custom type '!date'"
    assert type(raised.value) is ValueError
    assert calls == [("date", first), ("date", second)]


def test_validate_walks_containers_and_only_offers_leaves():
    calls = []
    korvel.register_type("!any", recording(calls, "any"))
    korvel.register_type("!dict", recording(calls, "dict", python_type=dict))
    data = {"k": [1, ("t", frozenset({2}))], "s": {3}, "d": {}, "e": []}
    assert korvel.validate_custom_types(data) is None
    assert calls == [("any", 1), ("any", "t"), ("any", 2), ("any", 3)]


def test_validate_without_a_match_or_without_plugins():
    class Unreadable:
        def __getattribute__(self, name):
            raise RuntimeError("do not look")
    assert korvel.validate_custom_types([Unreadable()]) is None
    korvel.register_type("!date", dates_plugin([], "date", lambda d: False))
    assert korvel.validate_custom_types(5) is None
    assert korvel.validate_custom_types({"a": [5, "x", None]}) is None


@pytest.mark.parametrize("verdict, error", [
    (1, TypeError),
    (None, TypeError),
    (raising(PluginError("bad")), PluginError),
])
def test_validate_failures(verdict, error):
    method = verdict if callable(verdict) else (lambda value: verdict)
    korvel.register_type("!i", Plugin(python_type=int, validate=method))
    with pytest.raises(error):
        korvel.validate_custom_types([1])


def test_validate_on_a_structure_that_contains_itself():
    korvel.register_type("!i", recording([], "i", python_type=int))
    looped = [1]
    looped.append(looped)
    nested = {}
    nested["self"] = [nested]
    for data in (looped, nested):
        with pytest.raises(RecursionError):
            korvel.validate_custom_types(data)


@pytest.mark.threads
def test_registering_while_other_threads_load_and_dump():
    stop = threading.Event()
    barrier = threading.Barrier(6)
    failures = []
    money = Money(decimal.Decimal("2.00"), "EUR")

    def registrar(seed):
        barrier.wait()
        serial = seed
        while not stop.is_set():
            serial += 1
            korvel.register_type("!money", MoneyPlugin())
            if serial % 3 == 0:
                korvel.remove_type("!money")
            if serial % 11 == 0:
                korvel.clear_type_handlers()

    def worker():
        barrier.wait()
        try:
            for _ in range(200):
                loaded = korvel.safe_load("m: !money 2.00 EUR\n")["m"]
                if loaded not in (money, "2.00 EUR"):
                    failures.append(f"loaded {loaded!r}")
                try:
                    text = korvel.safe_dump({"m": money})
                    if text != "m: !money 2.00 EUR\n":
                        failures.append(f"dumped {text!r}")
                except korvel.YamlTypeError:
                    pass
                korvel.validate_custom_types([money, 1])
        except Exception as error:  # pragma: no cover - reported below
            failures.append(repr(error))

    registrars = [threading.Thread(target=registrar, args=(i,)) for i in range(2)]
    workers = [threading.Thread(target=worker) for _ in range(4)]
    for thread in registrars + workers:
        thread.start()
    for thread in workers:
        thread.join()
    stop.set()
    for thread in registrars:
        thread.join()
    assert failures == []
