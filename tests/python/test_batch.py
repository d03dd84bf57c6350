"""Batch conversion: many files and folders, worker processes, the summary and the
progress bar."""

import os
import shutil

import xlrd

from corpus import corpus_files, run_qvorn, run_qvorn_on_a_terminal


def corpus_file(name):
    return next(p for p in corpus_files() if os.path.basename(p) == name)


def make_inputs(folder):
    os.makedirs(os.path.join(folder, "nested", "deeper"))
    shutil.copy(corpus_file("freexl__oocalc_simple97.xls"), os.path.join(folder, "a.xls"))
    shutil.copy(corpus_file("freexl__simple2003_21.xls"), os.path.join(folder, "nested", "b.XLS"))
    shutil.copy(corpus_file("poi__password.xls"), os.path.join(folder, "nested", "deeper", "locked.xls"))
    with open(os.path.join(folder, "nested", "damaged.xls"), "wb") as out:
        out.write(b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 600)
    with open(os.path.join(folder, "notes.txt"), "w") as out:
        out.write("not a workbook")


def test_convert_a_folder_with_workers(tmp_path):
    inputs, out = tmp_path / "in", tmp_path / "out"
    make_inputs(str(inputs))
    result = run_qvorn(["convert", "-j", "3", "--out", str(out), str(inputs)])
    assert result.returncode == 1  # two of the four workbooks cannot be read
    summary = result.stderr.decode()
    assert "converted 2, failed 2" in summary
    assert "locked.xls: needs a password" in summary
    assert "damaged.xls: a damaged compound document" in summary
    assert "\r" not in summary  # no progress bar when stderr is not a terminal
    written = sorted(os.path.relpath(os.path.join(d, f), out) for d, _, fs in os.walk(out) for f in fs)
    assert written == ["a.xls", os.path.join("nested", "b.xls")]
    assert xlrd.open_workbook(str(out / "a.xls")).nsheets >= 1


def test_every_success_exits_zero_and_names_do_not_collide(tmp_path):
    out = tmp_path / "out"
    same = corpus_file("freexl__oocalc_simple97.xls")
    other = tmp_path / "freexl__oocalc_simple97.xls"
    shutil.copy(corpus_file("freexl__simple2003_21.xls"), other)
    result = run_qvorn(["xml", "--out", str(out), same, str(other)])
    assert result.returncode == 0, result.stderr
    assert b"converted 2, failed 0" in result.stderr
    assert sorted(os.listdir(out)) == ["freexl__oocalc_simple97-2.xml", "freexl__oocalc_simple97.xml"]


def test_missing_inputs_fail_without_stopping_the_batch(tmp_path):
    result = run_qvorn(["convert", "--out", str(tmp_path), str(tmp_path / "nothing.xls"),
                        corpus_file("freexl__oocalc_simple97.xls")])
    assert result.returncode == 1
    assert b"converted 1, failed 1" in result.stderr and b"no such file" in result.stderr


def test_progress_bar_on_a_terminal(tmp_path):
    inputs = tmp_path / "in"
    make_inputs(str(inputs))
    _, shown = run_qvorn_on_a_terminal(["convert", "--out", str(tmp_path / "out"), str(inputs)])
    assert b"4/4" in shown and b"\r[" in shown, shown


def test_batch_usage():
    for args in (["convert", "--out"], ["convert", "-j", "0", "--out", "x", "y"], ["xml", "--out", "x"]):
        assert run_qvorn(args).returncode == 2, args


def test_linked_files_are_written_under_the_output_folder(tmp_path):
    # A folder of symbolic links: each copy goes under --out, never beside the link's
    # target (which would overwrite the original).
    source, inputs, out = tmp_path / "source", tmp_path / "in", tmp_path / "out"
    source.mkdir()
    (inputs / "sub").mkdir(parents=True)
    original = source / "book.XLS"
    shutil.copy(corpus_file("freexl__oocalc_simple97.xls"), original)
    before = original.read_bytes()
    os.symlink(original, inputs / "sub" / "linked.xls")
    result = run_qvorn(["convert", "--out", str(out), str(inputs)])
    assert result.returncode == 0, result.stderr
    assert sorted(os.listdir(source)) == ["book.XLS"] and original.read_bytes() == before
    assert xlrd.open_workbook(str(out / "sub" / "linked.xls")).nsheets >= 1
