"""`qvorn dump --all` of every corpus file gives the same document whether the sheets are
read on one thread (QVORN_READ_THREADS=1) or on several, and converting a workbook with
`-j` gives the package that one thread gives."""

import os
import subprocess
import tempfile

import pytest
import xlrd

from corpus import corpus_files, qvorn_command

FILES = corpus_files()


def dump_all(path, threads):
    env = dict(os.environ, QVORN_ACP="65001", QVORN_READ_THREADS=str(threads))
    result = subprocess.run([qvorn_command(), "dump", "--all", path], capture_output=True, env=env, timeout=120)
    return result.returncode, result.stdout, result.stderr


@pytest.mark.parametrize("path", FILES, ids=[os.path.relpath(f, os.environ["QVORN_CORPUS"]) for f in FILES])
def test_dump_is_the_same_on_one_thread_and_on_four(path):
    one = dump_all(path, 1)
    four = dump_all(path, 4)
    assert four[0] == one[0]
    assert four[1] == one[1]


def test_convert_with_threads_gives_the_package_of_one_thread():
    # The corpus's largest BIFF8 file of several sheets, read and written on 1 and on 6 threads.
    def sheets(path):
        try:
            return xlrd.open_workbook(path, on_demand=True, logfile=open(os.devnull, "w")).nsheets
        except Exception:
            return 0
    path = max((f for f in FILES if os.sep + "biff8" + os.sep in f and sheets(f) > 2), key=os.path.getsize)
    env = dict(os.environ, QVORN_ACP="65001", SOURCE_DATE_EPOCH="1700000000")
    env.pop("QVORN_READ_THREADS", None)
    with tempfile.TemporaryDirectory() as folder:
        packages = []
        for threads in ("1", "6"):
            target = os.path.join(folder, threads + ".xlsx")
            subprocess.run([qvorn_command(), "convert", "-j", threads, path, target], check=True, env=env, timeout=120)
            with open(target, "rb") as package:
                packages.append(package.read())
    assert packages[0] == packages[1]
