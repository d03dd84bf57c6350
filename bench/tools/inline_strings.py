#!/usr/bin/python3
"""Rewrites a package whose text cells name shared strings (as our writer makes them) into
one whose cells hold their texts in place (t="inlineStr"), without the shared-strings
part: the inline-strings case of the .xlsx reading benchmark.

    inline_strings.py IN.xlsx OUT.xlsx
"""

import re
import sys
import zipfile

ITEM = re.compile(rb"<si>(.*?)</si>", re.S)
CELL = re.compile(rb'<c ([^>]*?)t="s"([^>]*)><v>(\d+)</v></c>')


def main(source, target):
    with zipfile.ZipFile(source) as package:
        names = package.namelist()
        strings_part = next(n for n in names if n.lower().endswith("sharedstrings.xml"))
        items = ITEM.findall(package.read(strings_part))
        with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as out:
            for name in names:
                if name == strings_part:
                    continue
                data = package.read(name)
                if name.startswith("xl/worksheets/") and name.endswith(".xml"):
                    data = CELL.sub(lambda m: b"<c " + m.group(1) + b't="inlineStr"' + m.group(2) + b"><is>" +
                                    items[int(m.group(3))] + b"</is></c>", data)
                elif name == "[Content_Types].xml":
                    data = re.sub(rb'<Override[^>]*sharedStrings[^>]*/>', b"", data)
                elif name.endswith("workbook.xml.rels"):
                    data = re.sub(rb'<Relationship[^>]*sharedStrings[^>]*/>', b"", data)
                out.writestr(name, data)


if __name__ == "__main__":
    main(*sys.argv[1:3])
