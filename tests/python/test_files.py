"""Reading and writing files: the paths taken, and no stall of other threads
while a file is opened, read or written."""

import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

import korvel


@pytest.mark.parametrize("as_path", [str, pathlib.Path, os.fsencode])
def test_file_entry_points_take_any_path_form(tmp_path, as_path):
    target = tmp_path / "data.yaml"
    korvel.dump_file({"a": [1, 2]}, as_path(str(target)))
    assert target.read_text() == "a:\n  - 1\n  - 2\n"
    assert korvel.parse_file(as_path(str(target))).to_dict() == {"a": [1, 2]}
    assert korvel.YAML().parse_file(as_path(str(target))).to_dict() == {"a": [1, 2]}


@pytest.mark.parametrize("call", [
    lambda path: korvel.dump_file({"a": 1}, path),
    lambda path: korvel.parse_file(path),
    lambda path: korvel.YAML().parse_file(path),
])
def test_a_path_with_a_nul_byte_is_refused(tmp_path, call):
    victim = tmp_path / "victim"
    victim.write_text("kept\n")
    with pytest.raises(ValueError, match="embedded null byte"):
        call(str(victim) + "\0.yaml")
    assert victim.read_text() == "kept\n"


@pytest.mark.threads
@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="needs FIFOs")
@pytest.mark.parametrize("entry", ["korvel.parse_file(fifo)", "korvel.dump_file({'a': 1}, fifo)"])
def test_waiting_on_a_file_does_not_stall_other_threads(tmp_path, entry):
    # One thread waits in open() on a FIFO nobody has opened yet; another
    # collects garbage (which stops every attached thread) and then serves
    # the FIFO. Waiting attached would deadlock both.
    fifo = str(tmp_path / "pipe")
    os.mkfifo(fifo)
    serve = ("open(fifo, 'w').write('a: 1\\n')" if "parse" in entry
             else "open(fifo).read()")
    script = textwrap.dedent(f"""
        import gc, threading, korvel
        fifo = {fifo!r}
        worker = threading.Thread(target=lambda: {entry})
        worker.start()
        import time; time.sleep(0.3)
        gc.collect()
        {serve}
        worker.join()
        print("done")
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            timeout=60)
    assert result.stdout.strip() == "done", result.stderr


def test_dump_file_replaces_the_file_whole(tmp_path):
    target = tmp_path / "data.yaml"
    target.write_text("old: 1\n")
    target.chmod(0o640)
    link = tmp_path / "link.yaml"
    link.symlink_to(target)
    korvel.dump_file({"new": 2}, str(link))
    assert link.is_symlink() and target.read_text() == "new: 2\n"
    assert target.stat().st_mode & 0o777 == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == ["data.yaml", "link.yaml"]


@pytest.mark.skipif(sys.platform != "linux", reason="needs a file size limit")
def test_a_dump_that_fails_part_way_leaves_the_old_file(tmp_path):
    # A file size limit stops the write part-way, in a child process.
    target = tmp_path / "data.yaml"
    target.write_text("old: 1\n")
    script = textwrap.dedent(f"""
        import resource, signal, korvel
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        try:
            korvel.dump_file({{"k": "x" * 100000}}, {str(target)!r})
        except OSError as e:
            print("refused", e)
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            timeout=60)
    assert result.stdout.startswith("refused"), result.stderr
    assert target.read_text() == "old: 1\n"
    assert [p.name for p in tmp_path.iterdir()] == ["data.yaml"]
