"""Calls the stubs must refuse. Each line marked `# expect: CODE` must get a
mypy error with that code; no other line may get one."""

import io

import korvel

korvel.safe_load(42)  # expect: arg-type
korvel.safe_load("a: 1", max_dept=3)  # expect: call-arg
korvel.parse(None)  # expect: arg-type
korvel.YAML(typ="fast")  # expect: arg-type
korvel.YAML().load_stream("a: 1")  # expect: arg-type
korvel.YAML().dump_stream(io.BytesIO(), [{"a": 1}])  # expect: arg-type
korvel.dump_file({"a": 1}, 3)  # expect: arg-type
korvel.register_tag("!x", lambda text: 42)  # expect: return-value
port: int = korvel.safe_dump({"port": 8080})  # expect: assignment

doc = korvel.parse("a: 1\n")
doc.set_scalar_style("a", "bold")  # expect: arg-type
doc.set("a", 2, True, 4)  # expect: call-arg
doc.insert("a", "0", 1)  # expect: arg-type
doc.set(1.5, 2)  # expect: arg-type
style: str = doc.flow_style("a")  # expect: assignment

for event in korvel.parse_stream("a: 1\n"):
    event["kind"]  # expect: typeddict-item

try:
    korvel.safe_load("a: [")
except korvel.YamlParseError as e:
    e.lineno + 1  # expect: operator
