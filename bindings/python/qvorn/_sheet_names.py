"""The sheet names xlrd gives, for the modules that answer as xlrd (and pandas through it)
do: the model names the one sheet of a BIFF2 to BIFF4 worksheet file after the file."""


def xlrd_sheet_names(book):
    """The names of `book`'s sheets as xlrd names them: "Sheet 1" for the sheet of a BIFF2
    to BIFF4 worksheet file (which stores no name), else the model's names."""
    names = book.sheet_names
    if book.biff_version < 50 and len(names) == 1:
        return ["Sheet 1"]
    return names
