"""Drawing objects of the corpus files (found by a record scan, MSODRAWING): our BIFF8 copy
reads back the same objects (kind, anchor, name, text, image by hash), our .xlsx holds a
drawing part with an anchor per object and each image once as a media part, openpyxl
reads the pictures there at their anchors, and LibreOffice finds as many pictures (the
same image bytes) and shapes in our BIFF8 copy as in the original."""

import collections
import hashlib
import os
import re
import zipfile

import openpyxl
import pytest

from corpus import copies_of_files_with_record, dump, libreoffice_xlsx_of


def drawings_of(path):
    """Each sheet's drawing objects as the dump lists them, without the ids a writer gives."""
    sheets = []
    for sheet in dump(path, 65001, all_objects=True)[1]["sheets"]:
        sheets.append([strip_ids(o) for o in sheet["drawing"]])
    return sheets


def strip_ids(o):
    o = dict(o)
    o.pop("id")
    if "children" in o:
        o["children"] = [strip_ids(c) for c in o["children"]]
    return o


def flat(objects):
    for o in objects:
        yield o
        yield from flat(o.get("children", []))


@pytest.fixture(scope="module")
def copies(tmp_path_factory, peer_checks):
    return copies_of_files_with_record(0x00EC, tmp_path_factory, peer_checks, at_least=25)


def test_every_kind_is_read(copies):
    made, _ = copies
    kinds = {}
    for path in made:
        for sheet in drawings_of(path):
            for o in flat(sheet):
                kinds[o["kind"]] = kinds.get(o["kind"], 0) + 1
    # The corpus's pictures (PNG, JPEG, EMF), text boxes and lines, rectangles and ovals
    # (the shapes drawn on chart sheets are their charts', not the sheets' drawings).
    assert kinds.get("picture", 0) >= 12, kinds
    assert kinds.get("text box", 0) >= 8, kinds
    assert kinds.get("shape", 0) >= 8, kinds


def test_objects_survive_our_biff8(copies):
    made, _ = copies
    for path, files in made.items():
        assert drawings_of(files["xls"]) == drawings_of(path), path


def media_of(package):
    with zipfile.ZipFile(package) as archive:
        names = archive.namelist()
        media = {hashlib.sha1(archive.read(n)).hexdigest() for n in names if n.startswith("xl/media/")}
        drawings = [archive.read(n).decode("utf-8") for n in names if re.match(r"xl/drawings/drawing\d+\.xml$", n)]
    return media, drawings


def test_our_xlsx_holds_each_object_and_image(copies):
    made, _ = copies
    for path, files in made.items():
        sheets = drawings_of(path)
        media, drawings = media_of(files["xlsx"])
        pictures = [o for sheet in sheets for o in flat(sheet) if o["kind"] == "picture"]
        assert media == {o["image"]["sha1"] for o in pictures}, path
        top = [o for sheet in sheets for o in sheet]  # charts too: each a graphic frame
        assert sum(d.count("<xdr:twoCellAnchor") for d in drawings) == len(top), path
        assert sum(d.count("<xdr:pic>") for d in drawings) == len(pictures), path
        book = openpyxl.load_workbook(files["xlsx"])
        for index, sheet in enumerate(sheets):
            # openpyxl keeps the bitmaps (it drops metafiles); a chart sheet has none
            expected = [o["anchor"] for o in sheet if o["kind"] == "picture" and o["image"]["format"] in ("png", "jpeg", "bmp")]
            name = book.sheetnames[index]
            if name not in [w.title for w in book.worksheets]:
                assert not expected, (path, index)
                continue
            images = book[name]._images
            got = [[i.anchor._from.col, i.anchor._from.row, i.anchor.to.col, i.anchor.to.row] for i in images]
            assert got == [[a[0], a[2], a[4], a[6]] for a in expected], (path, index)


def libreoffice_objects(package):
    """The sizes of the media parts (LibreOffice may append bytes of its own past an
    image's end, so their hashes differ between runs), the pictures and the shapes."""
    with zipfile.ZipFile(package) as archive:
        media = collections.Counter(i.file_size for i in archive.infolist() if i.filename.startswith("xl/media/"))
    _, drawings = media_of(package)
    return media, sum(d.count("<xdr:pic>") for d in drawings), sum(d.count("<xdr:sp>") + d.count("<xdr:sp ") for d in drawings)


# Files whose picture shows an embedded object: LibreOffice keeps the object (an OLE
# object, no picture in its .xlsx); our copies keep the picture alone.
EMBEDDED = {"deb-python3-pyspectral__MSG_SEVIRI_Spectral_Response_Characterisation.XLS": 1}
# Form controls LibreOffice keeps as shapes; our copies do not carry them (the warnings
# name them).
FORM_CONTROLS = {"gnumeric__objs.xls": 16, "poi__50939.xls": 1, "poi__StringContinueRecords.xls": 4,
                 "sheetjs__BlankSheetTypes.xls": 3}
# Shapes drawn inside charts, which LibreOffice keeps and our copies name as not carried
# ("drawings inside charts").
CHART_DRAWINGS = {"poi__12843-1.xls": 4}


def libreoffice_copies(folder, path, files):
    """LibreOffice's .xlsx of the original and of our BIFF8 copy."""
    out = folder / "libreoffice"
    return [str(out / (os.path.splitext(os.path.basename(p))[0] + ".xlsx")) for p in (path, files["xls"])]


@pytest.mark.peer_check
def test_libreoffice_finds_the_same_pictures_and_shapes(copies):
    made, folder = copies
    pictures = 0
    for path, files in made.items():
        theirs, ours = (libreoffice_objects(p) for p in libreoffice_copies(folder, path, files))
        embedded = EMBEDDED.get(os.path.basename(path), 0)
        if embedded:
            assert (theirs[1], ours[1]) == (0, embedded), path
            continue
        # The same pictures and shapes; the images LibreOffice makes of the charts it
        # reads are left out of the comparison.
        controls = FORM_CONTROLS.get(os.path.basename(path), 0) + CHART_DRAWINGS.get(os.path.basename(path), 0)
        assert (ours[1], ours[2] + controls) == theirs[1:], path
        assert not ours[0] - theirs[0], path
        pictures += theirs[1]
    assert pictures >= 10


def test_python_sheets_give_their_pictures(copies):
    import qvorn
    made, _ = copies
    seen = 0
    for path in made:
        sheets = drawings_of(path)
        book = qvorn.read(path)
        for index, sheet in enumerate(sheets):
            expected = [o for o in flat(sheet) if o["kind"] == "picture"]
            got = book.sheets[index].pictures
            assert len(got) == len(expected), (path, index)
            for mine, picture in zip(expected, got):
                a = mine["anchor"]
                assert picture["anchor"] == ((a[0], a[1], a[2], a[3]), (a[4], a[5], a[6], a[7])), path
                assert picture["name"] == mine["name"] and picture["description"] == mine.get("description", "")
                assert picture["format"] == mine["image"]["format"]
                assert hashlib.sha1(picture["image"]).hexdigest() == mine["image"]["sha1"]
                seen += 1
    assert seen >= 12


def xlrd_notes(path):
    import xlrd
    book = xlrd.open_workbook(path)
    return {sheet.name: sorted((cell, note.text) for cell, note in sheet.cell_note_map.items()) for sheet in book.sheets()}


def test_comments_survive_our_biff8_in_xlrd(copies):
    """The comments' boxes share the drawing with the other objects; xlrd reads each
    comment's cell and text from our copy as from the original (whether it is shown is
    not kept)."""
    made, _ = copies
    total = 0
    for path, files in made.items():
        try:
            theirs = xlrd_notes(path)
        except (AssertionError, IndexError):
            continue  # xlrd does not read the original (shared strings whose counts lie)
        ours = xlrd_notes(files["xls"])  # chart sheets are worksheets there
        assert {name: ours.get(name) for name in theirs} == theirs, path
        total += sum(len(s) for s in theirs.values())
    assert total >= 100


def libreoffice_comments(package):
    with zipfile.ZipFile(package) as archive:
        return sum(archive.read(n).count(b"<comment ") for n in archive.namelist() if re.match(r"xl/comments\d+\.xml$", n))


@pytest.mark.peer_check
def test_libreoffice_finds_the_same_comments(copies):
    made, folder = copies
    total = 0
    for path, files in made.items():
        theirs, ours = (libreoffice_comments(p) for p in libreoffice_copies(folder, path, files))
        assert ours == theirs, path
        total += ours
    assert total >= 100


@pytest.fixture(scope="module")
def libreoffice_of_our_xlsx(copies, tmp_path_factory, peer_checks):
    """LibreOffice's .xlsx of each of our .xlsx copies (one run), in "from-xlsx"."""
    made, folder = copies
    out = folder / "from-xlsx"
    if peer_checks:
        libreoffice_xlsx_of([], [m["xlsx"] for m in made.values()], out, tmp_path_factory)
    return out


@pytest.mark.peer_check
def test_libreoffice_reads_our_xlsx_drawings(copies, libreoffice_of_our_xlsx):
    made, _ = copies
    pictures = 0
    for path, files in made.items():
        objects = [o for sheet in drawings_of(path) for o in flat(sheet)]
        media, pics, shapes = libreoffice_objects(str(libreoffice_of_our_xlsx / os.path.basename(files["xlsx"])))
        assert pics == sum(o["kind"] == "picture" for o in objects), path
        assert shapes == sum(o["kind"] in ("shape", "text box") for o in objects), path
        pictures += pics
    assert pictures >= 12
