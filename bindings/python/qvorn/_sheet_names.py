"""Sheet names as xlrd gives them, for the modules that answer as xlrd and pandas do."""


def xlrd_sheet_names(book):
    """The names of a Book's sheets as xlrd names them: a BIFF2 to BIFF4 worksheet file
    (one sheet, not a BIFF4 workbook) holds no sheet name, and xlrd calls its sheet
    "Sheet 1"; every other sheet keeps the name the file gives it."""
    names = book.sheet_names
    if 0 < book.biff_version < 50 and len(names) == 1:
        return ["Sheet 1"]
    return names
