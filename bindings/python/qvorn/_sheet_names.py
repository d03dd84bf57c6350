"""The sheet names xlrd gives, for the modules that answer as xlrd (and pandas through it)
does: the model names the one sheet of a BIFF2 to BIFF4 worksheet file after the file."""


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


def xlrd_sheet_names(book):
    """The names of `book`'s sheets as xlrd names them: "Sheet 1" for the sheet of a BIFF2
    to BIFF4 worksheet file (which stores no name), else the model's names."""
    names = book.sheet_names
    if book.biff_version < 50 and len(names) == 1 and not biff4_workbook(book):
        return ["Sheet 1"]
    return names
