"""The sheets of a Book as xlrd lists them, for the modules that answer as xlrd and pandas do."""


def xlrd_sheets(book):
    """(name, Sheet) of each sheet xlrd gives, in order. xlrd leaves out what the file's
    sheet directory marks as no worksheet (charts, macro sheets, Visual Basic modules;
    a dialog sheet is a worksheet there), and a BIFF2 to BIFF4 worksheet file (one
    sheet, not a BIFF4 workbook), which holds no sheet name, has its sheet called
    "Sheet 1"; every other sheet keeps the name the file gives it."""
    sheets = book.sheets
    if 0 < book.biff_version < 50 and len(sheets) == 1:
        return [("Sheet 1", sheets[0])]
    return [(sheet.name, sheet) for sheet in sheets if sheet._sheet_type == 0]


def xlrd_sheet_names(book):
    """The names of xlrd_sheets(book)."""
    return [name for name, _ in xlrd_sheets(book)]
