"""Running out of memory, as the command and Python meet it: with the failing malloc of
tests/allocation/ preloaded (QVORN_FAILING_MALLOC names the library), the N-th allocation
of a run fails, for N spread over all of the run's allocations. The command must then end
with status 1 and say "out of memory" (or do its job whole, where a layer did without),
never crash, and leave no half-written output; Python must raise MemoryError (or read
the whole workbook). The sanitizer builds own malloc, so there the tests are skipped."""

import ctypes
import os
import subprocess
import sys

import pytest

from corpus import corpus_file, qvorn_command

FILES = ["biff8/xlrd__formula_test_sjmachin.xls", "biff5/calamine__biff5_write.xls", "xlsx:xlrd__sample.xlsx"]


def library():
    path = os.environ.get("QVORN_FAILING_MALLOC", "")
    if not os.path.isfile(path):
        pytest.fail("QVORN_FAILING_MALLOC does not name the failing malloc library")
    if not ctypes.CDLL(path).qvorn_failing_malloc_active():
        pytest.skip("the sanitizers own malloc in this build")
    return path


def source(name):
    if name.startswith("xlsx:"):
        path = os.path.join(os.environ.get("QVORN_CORPUS_XLSX", ""), name[5:])
        if not os.path.isfile(path):
            pytest.fail("the .xlsx corpus has no " + name[5:])
        return path
    return corpus_file(name)


def failing_run(args, n, tmp_path, **environment):
    """The command with the N-th allocation failing (0: none): status, stderr, count."""
    count = tmp_path / "count"
    env = dict(os.environ, LD_PRELOAD=library(), QVORN_FAIL_ALLOCATION=str(n), QVORN_ALLOCATION_COUNT=str(count),
               **environment)
    env.pop("ASAN_OPTIONS", None)
    run = subprocess.run(args, capture_output=True, env=env, timeout=120)
    total = int(count.read_text().split()[0]) if count.exists() else 0
    return run.returncode, run.stderr.decode("utf-8", "replace"), total


def spread(total, points=40):
    """The first few N and POINTS more spread over the rest."""
    return sorted(set(list(range(1, min(total, 12) + 1)) + [1 + total * i // points for i in range(points)]))


@pytest.mark.parametrize("name", FILES)
@pytest.mark.parametrize("form", ["info", "dump", ".xls", ".xlsx"])
def test_the_command_says_out_of_memory(name, form, tmp_path):
    path = source(name)
    target = tmp_path / ("out" + form)
    args = [qvorn_command(), form, path] if form in ("info", "dump") else [qvorn_command(), "convert", path, str(target)]
    status, err, total = failing_run(args, 0, tmp_path, SOURCE_DATE_EPOCH="1000000000")
    assert status == 0, err
    whole = target.read_bytes() if target.exists() else None
    said = 0
    for n in spread(total):
        if target.exists():
            target.unlink()
        status, err, _ = failing_run(args, n, tmp_path, SOURCE_DATE_EPOCH="1000000000")
        where = "N=%d of %d: status %d, %s" % (n, total, status, err.strip()[-300:])
        if status == 0:
            # A layer did without the allocation: the output is what a run without failures writes.
            assert whole is None or target.read_bytes() == whole, where
            continue
        assert status == 1, where
        assert err.rstrip().endswith("out of memory"), where
        # Nothing half-written: no file, or (the memory ran short after the file was in
        # place, in reporting what the conversion left out) the whole of it.
        assert not target.exists() or target.read_bytes() == whole, where
        said += 1
    assert said > len(spread(total)) // 2


READ_WITH_FAILURES = r"""
import ctypes, sys
import qvorn
failing = ctypes.CDLL(sys.argv[1])
path = sys.argv[2]
qvorn.read(path)  # the modules it imports are loaded before counting
failing.qvorn_arm_allocation_failure(ctypes.c_ulonglong(0))
whole = qvorn.read(path)
total = failing.qvorn_disarm_allocation_failure()
cells = sum(s.nrows * s.ncols for s in whole)
points = sorted(set(list(range(1, 13)) + [1 + total * i // 40 for i in range(40)]))
for n in points:
    failing.qvorn_arm_allocation_failure(ctypes.c_ulonglong(n))
    try:
        book = qvorn.read(path)
        answer = "read"
    except MemoryError:
        answer = "MemoryError"
    except BaseException as error:
        answer = "other " + repr(error)
    failing.qvorn_disarm_allocation_failure()
    if answer == "read":
        answer = "read whole" if sum(s.nrows * s.ncols for s in book) == cells else "read in part"
    print(n, answer)
"""


@pytest.mark.parametrize("name", FILES)
def test_python_raises_memory_error(name):
    lib = library()
    env = dict(os.environ, LD_PRELOAD=lib)
    env.pop("ASAN_OPTIONS", None)
    run = subprocess.run([sys.executable, "-c", READ_WITH_FAILURES, lib, source(name)], capture_output=True,
                         env=env, timeout=300)
    assert run.returncode == 0, run.stderr.decode()[-2000:]
    answers = [line.split(" ", 1) for line in run.stdout.decode().splitlines()]
    wrong = [a for a in answers if a[1] not in ("MemoryError", "read whole")]
    assert not wrong, wrong
    assert sum(a[1] == "MemoryError" for a in answers) > len(answers) // 2, answers
