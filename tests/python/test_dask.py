"""qvorn.dask on a distributed.LocalCluster with two worker processes: a DataFrame over
many workbooks (one partition per file and per sheet), and conversions on the workers
with a report of the failures."""

import os

import pytest

import qvorn

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")
pd = pytest.importorskip("pandas")
import qvorn.dask  # noqa: E402


@pytest.fixture(scope="module")
def client():
    os.environ["QVORN_ACP"] = "65001"  # the workers' processes take it from here
    # (and the Created time of SpreadsheetML documents, so that theirs and the command's
    # are the same bytes)
    os.environ["SOURCE_DATE_EPOCH"] = "1700000000"
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


@pytest.fixture(scope="module")
def archive(tmp_path_factory):
    qvorn.set_ansi_code_page(65001)
    folder = tmp_path_factory.mktemp("archive")
    for n in range(4):
        book = qvorn.Book()
        for s in range(2):
            sheet = book.add_sheet("S%d" % s)
            sheet.append(["file", "part", "value", "label"])
            for r in range(5):
                sheet.append([n, s, n * 100 + s * 10 + r, "行%d" % r])
        book.save(folder / ("book%d.xls" % n))
    (folder / "broken.xls").write_bytes(b"not a workbook")
    return folder


def test_one_partition_per_file_and_per_sheet(client, archive):
    assert len(client.scheduler_info()["workers"]) == 2
    frame = qvorn.dask.read_excel(str(archive / "book*.xls"))
    assert frame.npartitions == 4
    result = frame.compute()
    assert len(result) == 20 and sorted(result["file"].unique()) == [0, 1, 2, 3]
    assert (result["part"] == 0).all() and list(result.columns) == ["file", "part", "value", "label"]
    expected = pd.concat([qvorn.read_excel(str(archive / ("book%d.xls" % n))) for n in range(4)])
    pd.testing.assert_frame_equal(result, expected)

    every = qvorn.dask.read_excel(sorted(str(p) for p in archive.glob("book*.xls")), sheet_name=None,
                                  include_path=True)
    assert every.npartitions == 8
    total = every.groupby("sheet")["value"].sum().compute()
    assert total.to_dict() == {"S0": sum(n * 100 + r for n in range(4) for r in range(5)),
                               "S1": sum(n * 100 + 10 + r for n in range(4) for r in range(5))}
    assert set(every["path"].unique().compute()) == {str(archive / ("book%d.xls" % n)) for n in range(4)}


def test_convert_on_the_workers_reports_what_failed(client, archive, tmp_path):
    inputs = sorted(str(p) for p in archive.glob("*.xls")) + [str(archive / "missing.xls")]
    report = qvorn.dask.convert(inputs, tmp_path / "out", to="xml")
    assert not report.ok
    assert sorted(os.path.basename(p) for p in report.converted) == ["book%d.xls" % n for n in range(4)]
    assert set(report.failed) == {str(archive / "broken.xls"), str(archive / "missing.xls")}
    assert "not a workbook" in report.failed[str(archive / "broken.xls")]
    assert report.failed[str(archive / "missing.xls")].startswith("ReadError: [Errno 2] no such file")
    text = (tmp_path / "out" / "book1.xml").read_text(encoding="utf-8")
    assert '<Worksheet ss:Name="S1">' in text and "行4" in text
    report = qvorn.dask.convert(str(archive / "book*.xls"), tmp_path / "xls")
    assert report.ok and len(report.converted) == 4
    assert qvorn.read(tmp_path / "xls" / "book3.xls")["S1"].cell(5, 2) == 314.0


@pytest.fixture(scope="module")
def tree(tmp_path_factory, archive):
    """Workbooks of equal names in different folders, a damaged one among them, and a
    file the walk passes over (not .xls)."""
    root = tmp_path_factory.mktemp("tree")
    for n, folder in enumerate(["", "north", "south", "south/old", "SOUTH"]):
        (root / folder).mkdir(parents=True, exist_ok=True)
        (root / folder / "sales.xls").write_bytes((archive / ("book%d.xls" % (n % 4))).read_bytes())
    (root / "north" / "Report.XLS").write_bytes((archive / "book1.xls").read_bytes())
    (root / "south" / "damaged.xls").write_bytes((archive / "book2.xls").read_bytes()[:1000])
    (root / "north" / "notes.txt").write_text("not a workbook")
    return root


def relative_outputs(folder):
    return sorted(os.path.relpath(os.path.join(d, n), folder) for d, _, names in os.walk(folder) for n in names)


@pytest.mark.parametrize("inputs", ["folder", "files"])
def test_convert_names_outputs_as_the_command_does(client, tree, tmp_path, inputs):
    """A folder's files keep their folders below the output folder; files given one by
    one go to it by name, the later ones of a name numbered, as `qvorn convert --out`."""
    from corpus import run_qvorn

    given = [str(tree)] if inputs == "folder" else sorted(str(p) for p in tree.rglob("*") if p.suffix.lower() == ".xls")
    result = run_qvorn(["convert", "--to", "xml", "--out", str(tmp_path / "command")] + given, 65001)
    assert result.returncode == 1, result.stderr  # the damaged file fails in both
    report = qvorn.dask.convert(given, tmp_path / "dask", to="xml")
    assert relative_outputs(tmp_path / "dask") == relative_outputs(tmp_path / "command")
    assert len(report.converted) == 6 and list(report.failed) == [str(tree / "south" / "damaged.xls")]
    for source, output in report.converted.items():
        assert open(output, "rb").read() == open(output.replace("dask", "command", 1), "rb").read(), source
    if inputs == "folder":
        assert sorted(relative_outputs(tmp_path / "dask")) == sorted(
            os.path.join(*p) for p in [("SOUTH", "sales.xml"), ("north", "Report.xml"), ("north", "sales.xml"),
                                       ("sales.xml",), ("south", "old", "sales.xml"), ("south", "sales.xml")])
    else:
        assert sorted(relative_outputs(tmp_path / "dask")) == ["Report.xml", "sales-2.xml", "sales-3.xml",
                                                               "sales-4.xml", "sales-5.xml", "sales.xml"]


def test_the_report_names_each_failure_and_why(client, tree, tmp_path):
    report = qvorn.dask.convert(str(tree / "**" / "*.xls"), tmp_path, to="xls")
    text = repr(report)
    assert text.startswith("<ConversionReport: 5 converted, 1 failed\n")  # (the glob's case: not Report.XLS)
    damaged = str(tree / "south" / "damaged.xls")
    assert "  %s: %s" % (damaged, report.failed[damaged]) in text and "ValueError" in report.failed[damaged]
    # A glob keeps the folders below its fixed start, as a folder does.
    assert os.path.exists(tmp_path / "south" / "old" / "sales.xls")
    assert repr(qvorn.dask.ConversionReport({"a.xls": "a.xml"}, {})) == "<ConversionReport: 1 converted, 0 failed>"


@pytest.mark.parametrize("to", ["xls", "xlsx", "xml", "csv"])
def test_every_output_format(client, tree, tmp_path, to):
    """Each format the command writes, the same bytes as the command's (a CSV of each sheet,
    SpreadsheetML), or the same values read back (.xls, .xlsx)."""
    from corpus import run_qvorn

    report = qvorn.dask.convert([str(tree / "north")], tmp_path / "dask", to=to)
    assert report.ok and len(report.converted) == 2
    assert run_qvorn(["convert", "--to", to, "--out", str(tmp_path / "command"), str(tree / "north")],
                     65001).returncode == 0
    for source, output in report.converted.items():
        theirs = output.replace("dask", "command", 1)
        if to == "csv":
            # book.csv is written as book.<sheet>.csv for each sheet, as the command does.
            stem = os.path.basename(output)[:-len(".csv")] + "."
            mine = sorted(n for n in os.listdir(os.path.dirname(output)) if n.startswith(stem))
            assert mine and mine == sorted(n for n in os.listdir(os.path.dirname(theirs)) if n.startswith(stem))
            for name in mine:
                assert open(os.path.join(os.path.dirname(output), name), "rb").read() == \
                    open(os.path.join(os.path.dirname(theirs), name), "rb").read()
        elif to == "xml":
            assert open(output, "rb").read() == open(theirs, "rb").read()
        elif to == "xls":
            ours = qvorn.read(output)
            assert [s.values() for s in ours.sheets] == [s.values() for s in qvorn.read(source).sheets]
        else:
            openpyxl = pytest.importorskip("openpyxl")
            book = openpyxl.load_workbook(output)
            assert [[list(r) for r in ws.iter_rows(values_only=True)] for ws in book.worksheets] == \
                [s.values() for s in qvorn.read(source).sheets]
    if to == "csv":
        first = report.converted[str(tree / "north" / "sales.xls")][:-len(".csv")] + ".S0.csv"
        lines = open(first, "rb").read().split(b"\r\n")
        assert lines[0] == b"file,part,value,label" and lines[1] == "1,0,100,行0".encode()


def test_progress_through_dask_diagnostics(client, tree, tmp_path, capsys):
    report = qvorn.dask.convert([str(tree / "north")], tmp_path / "cluster", to="xml", progress=True)
    assert report.ok and len(report.converted) == 2
    # On a cluster the tasks are in the scheduler's task stream under their own name.
    assert any("qvorn-convert" in str(key) for key in client.run_on_scheduler(
        lambda dask_scheduler: list(dask_scheduler.task_prefixes)))


def test_progress_bar_of_the_local_scheduler(tree, tmp_path):
    import subprocess
    import sys

    code = ("import qvorn.dask, dask; dask.config.set(scheduler='synchronous'); "
            "print(qvorn.dask.convert([%r], %r, to='csv', progress=True))" % (str(tree / "north"), str(tmp_path)))
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert "100% Completed" in result.stdout and "2 converted, 0 failed" in result.stdout
