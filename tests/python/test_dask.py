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
