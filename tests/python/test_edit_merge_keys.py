"""Documents with merge keys: the "<<" entries stay as written, reads see the
merged values as a load of the text does, and edits change the text the user
wrote without expanding the shared configuration into copies."""
import threading

import pytest

import korvel

COMPOSE = (
    "x-defaults: &d\n"
    "  restart: always\n"
    "  image: a\n"
    "services:\n"
    "  web:\n"
    "    <<: *d\n"
    "    image: b\n"
)

# A merged mapping and sequence one level down, and an anchor inside the
# merged value that a later alias refers to.
NESTED = (
    "base: &b\n"
    "  env: &e\n"
    "    A: 1\n"
    "    B: 2\n"
    "  ports:\n"
    "    - 80\n"
    "app:\n"
    "  <<: *b\n"
    "  name: x\n"
    "other: *e\n"
)


def assert_reads_as_its_text(doc):
    text = doc.source()
    assert doc.to_dict() == korvel.safe_load(text)
    assert korvel.parse(text).to_dict() == doc.to_dict()
    return text


def assert_unchanged(doc, text):
    assert doc.source() == text
    assert doc._revision() == 0
    assert doc.to_dict() == korvel.safe_load(text)


# ---------------------------------------------------------------------------
# Reads


@pytest.mark.parametrize("read, expected", [
    (lambda d: d["services"]["web"], {"restart": "always", "image": "b"}),
    (lambda d: d.get("services")["web"]["restart"], "always"),
    (lambda d: d._copy_path(["services", "web"]), {"restart": "always", "image": "b"}),
    (lambda d: d._copy_path(["services", "web", "restart"]), "always"),
    (lambda d: ("services", "web", "restart") in d._walk_paths(), True),
    (lambda d: ("services", "web", "<<") in d._walk_paths(), False),
    (lambda d: d._scalar_paths()[-2:], [("services", "web", "restart"),
                                        ("services", "web", "image")]),
    (lambda d: d._get_scalar_style(["services", "web", "restart"]), "plain"),
    (lambda d: d.to_dict(), korvel.safe_load(COMPOSE)),
])
def test_reads_see_the_merged_values(read, expected):
    doc = korvel.parse(COMPOSE)
    assert read(doc) == expected
    assert doc.source() == COMPOSE


def test_the_root_mapping_reads_merged_for_len_iteration_and_membership():
    doc = korvel.parse("defaults: &d {a: 1, b: 2}\n<<: *d\nc: 3\n")
    assert len(doc) == 4
    assert list(doc) == ["a", "b", "defaults", "c"]
    assert "a" in doc and "<<" not in doc
    assert doc["b"] == 2 and doc.get("a") == 1


def test_a_document_without_merge_resolution_reads_the_entries_as_written():
    doc = korvel.parse(COMPOSE, resolve_merges=False)
    assert doc._copy_path(["services", "web"]) == {"<<": {"restart": "always", "image": "a"},
                                                   "image": "b"}
    doc._delete_path(["services", "web", "image"])
    assert "restart" not in doc._copy_path(["services", "web"])


# ---------------------------------------------------------------------------
# Edits keep the "<<" entries


@pytest.mark.parametrize("edit, text, web", [
    # a written key: its line changes, nothing else
    (lambda d: d._set_path(["services", "web", "image"], "c"),
     COMPOSE.replace("image: b", "image: c"), {"restart": "always", "image": "c"}),
    # the shared mapping: every mapping merging it sees the change
    (lambda d: d._set_path(["x-defaults", "restart"], "never"),
     COMPOSE.replace("restart: always", "restart: never"), {"restart": "never", "image": "b"}),
    # deleting the written key uncovers the merged one
    (lambda d: d._delete_path(["services", "web", "image"]),
     COMPOSE.replace("    image: b\n", ""), {"restart": "always", "image": "a"}),
    (lambda d: d._set_comment_path(["services", "web", "image"], "pinned", False),
     COMPOSE.replace("image: b", "image: b  # pinned"), {"restart": "always", "image": "b"}),
])
def test_edits_splice_and_keep_the_merge(edit, text, web):
    doc = korvel.parse(COMPOSE)
    edit(doc)
    assert assert_reads_as_its_text(doc) == text
    assert doc["services"]["web"] == web


def test_setting_a_merged_key_adds_an_override_to_its_mapping():
    doc = korvel.parse(COMPOSE)
    doc._set_path(["services", "web", "restart"], "no")
    text = assert_reads_as_its_text(doc)
    assert "<<: *d" in text
    assert doc._copy_path(["x-defaults"]) == {"restart": "always", "image": "a"}
    assert doc["services"]["web"]["restart"] == "no"
    # the override is a key of its own: deleting it uncovers the merged value
    doc._delete_path(["services", "web", "restart"])
    assert assert_reads_as_its_text(doc).count("restart") == 1
    assert doc["services"]["web"]["restart"] == "always"


def test_setting_through_a_merged_value_overrides_the_whole_value():
    doc = korvel.parse(NESTED)
    doc._set_path(["app", "env", "A"], 5)
    doc._append_path(["app", "ports"], 443)
    doc._set_path(["app", "env", "C", "D"], 1, create_missing=True)
    text = assert_reads_as_its_text(doc)
    assert "<<: *b" in text
    assert doc["app"]["env"] == {"A": 5, "B": 2, "C": {"D": 1}}
    assert doc["app"]["ports"] == [80, 443]
    # the shared mapping and the alias to its anchored value are untouched
    assert doc["base"] == {"env": {"A": 1, "B": 2}, "ports": [80]}
    assert doc["other"] == {"A": 1, "B": 2}


def test_a_stream_document_keeps_its_merge_and_the_other_documents():
    text = "d: &d {k: 1}\nm:\n  <<: *d\n  j: 2\n---\nz: 3\n"
    docs = korvel.parse_all_docs(text)
    docs[0]._set_path(["m", "j"], 5)
    assert docs[0].source() == text.replace("j: 2", "j: 5")
    assert docs[0].to_dict() == korvel.safe_loads(docs[0].source())[0]


# ---------------------------------------------------------------------------
# Refusals: a key the mapping only has through a merge cannot be taken away


@pytest.mark.parametrize("text, edit, key", [
    (COMPOSE, lambda d: d._delete_path(["services", "web", "restart"]), "restart"),
    (COMPOSE, lambda d: d._rename_path(["services", "web", "restart"], "policy"), "restart"),
    (COMPOSE, lambda d: d._move_path(["services", "web", "restart"], ["r"]), "restart"),
    (COMPOSE, lambda d: d._set_tag_path(["services", "web", "restart"], "!!str"), "restart"),
    (COMPOSE, lambda d: d._remove_comment_path(["services", "web", "restart"]), "restart"),
    (NESTED, lambda d: d._delete_path(["app", "env", "A"]), "env"),
    (NESTED, lambda d: d._delete_path(["app", "ports", 0]), "ports"),
    (NESTED, lambda d: d._sort_keys_path(["app", "env"]), "env"),
    ("d: &d {k: 1}\n<<: *d\n", lambda d: d.__delitem__("k"), "k"),
])
def test_taking_a_merged_key_away_is_refused(text, edit, key):
    doc = korvel.parse(text)
    with pytest.raises(korvel.YamlEditError) as info:
        edit(doc)
    assert str(info.value) == f"edit failed: merged-key:{key}"
    assert_unchanged(doc, text)


def test_a_key_missing_everywhere_keeps_its_own_failure():
    doc = korvel.parse(COMPOSE)
    with pytest.raises(korvel.YamlEditError, match="^edit failed: missing-path$"):
        doc._delete_path(["services", "web", "nope"])
    with pytest.raises(korvel.YamlEditError, match="^edit failed: merged-key:env$"):
        korvel.parse(NESTED)._delete_path(["app", "env", "nope"])


def test_a_failed_edit_after_an_override_changes_nothing():
    doc = korvel.parse(NESTED)
    with pytest.raises(korvel.YamlEditError, match="index-out-of-range-edit:5"):
        doc._set_path(["app", "ports", 5], 1)
    assert_unchanged(doc, NESTED)
    with pytest.raises(korvel.YamlEditError):
        doc._set_many_path([(["app", "env", "A"], 2), (["app", "name", "x"], 1)])
    assert_unchanged(doc, NESTED)


def test_rollback_restores_the_merged_reads():
    doc = korvel.parse(COMPOSE)
    with pytest.raises(KeyError):
        with doc:
            doc._set_path(["services", "web", "restart"], "no")
            assert doc["services"]["web"]["restart"] == "no"
            raise KeyError("undo")
    assert doc["services"]["web"] == {"restart": "always", "image": "b"}
    assert doc.source() == COMPOSE


def test_every_edit_then_reparse_keeps_the_merge():
    doc = korvel.parse(COMPOSE)
    for step in range(3):
        doc._set_path(["services", "web", "image"], f"v{step}")
        doc._set_path(["services", "web", f"k{step}"], step)
        doc.source()
        doc.reparse()
        assert doc.source().count("<<: *d") == 1
        assert doc.to_dict() == korvel.safe_load(doc.source())


@pytest.mark.threads
def test_readers_in_threads_share_one_merged_view():
    doc = korvel.parse(NESTED + "".join(f"r{i}:\n  <<: *b\n  n: {i}\n" for i in range(300)))
    expected = korvel.safe_load(doc.source())
    barrier = threading.Barrier(4)
    results = []

    def read():
        barrier.wait()
        results.append((doc.to_dict(), doc["r7"], len(doc)))

    threads = [threading.Thread(target=read) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [(expected, expected["r7"], len(expected))] * 4


@pytest.mark.parametrize("text", [
    "d: &d {a: 1}\ne:\n  # note\n  <<: *d\n",
    "d: &d {a: 1}\ne:\n  <<: *d  # note\n",
])
def test_a_comment_at_a_merge_key_changes_no_data(text):
    assert korvel.safe_load(text)["e"] == {"a": 1}
    doc = korvel.parse(text)
    assert doc.to_dict()["e"] == {"a": 1}
    doc._set_comment_path(["e"], "about e", True)
    assert korvel.safe_load(doc.source()) == doc.to_dict()
