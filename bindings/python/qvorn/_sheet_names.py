"""The sheets of a Book as xlrd lists them and names them, for the modules that answer as
xlrd (and pandas through it) does."""


def biff4_workbook(book):
    """Whether `book` was read from a BIFF4 workbook (xlrd's BIFF version 45: sheets
    bundled in one file, named by it), not a BIFF4 worksheet file."""
    if book.biff_version != 40:
        return False
    try:
        with open(book.control.FileName, "rb") as f:
            bof = f.read(8)
    except OSError:
        return False
    # The first BOF's substream type: 0x0100 for a workbook's globals.
    return bof[:2] == b"\x09\x04" and bof[6:8] == b"\x00\x01"


def _single_worksheet_file(book):
    return 0 < book.biff_version < 50 and len(book.sheets) == 1 and not biff4_workbook(book)


def xlrd_sheet_names(book):
    """The names of `book`'s sheets as xlrd names them: "Sheet 1" for the sheet of a BIFF2
    to BIFF4 worksheet file (which stores no name), else the model's names."""
    if _single_worksheet_file(book):
        return ["Sheet 1"]
    return book.sheet_names


def xlrd_sheets(book):
    """(name, Sheet) of each sheet xlrd gives, in order: xlrd leaves out what the file's
    sheet directory marks as no worksheet (charts, macro sheets, Visual Basic modules; a
    dialog sheet is a worksheet there); names as xlrd_sheet_names."""
    sheets = book.sheets
    if _single_worksheet_file(book):
        return [("Sheet 1", sheets[0])]
    return [(sheet.name, sheet) for sheet in sheets if sheet._sheet_type == 0]
