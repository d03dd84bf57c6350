#!/usr/bin/python3
"""Seed corpora for the fuzz targets, from the real-file corpus (and any extra folders of
.xls files given): whole compound documents, their workbook streams, plain BIFF2-BIFF4
files, the SST records of BIFF8 streams, the cached cells of other files (XCT and CRN
records), for the decryption the encrypted workbook
streams with some plain ones and their CryptoAPI FILEPASS records altered (the workbook
streams also seed the .xlsx writer's target), whole .xlsx packages for the ZIP layer
and the .xlsx reader, and for the encrypted packages' target the streams of the
corpus's encrypted packages and of small packages encrypted here (a few spins, the
password "password", so that the fuzzing reaches the decrypted package)."""

import glob
import itertools
import os
import struct
import sys
import zipfile
import zlib

import olefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
from encrypted_packages import agile_streams, standard_streams  # noqa: E402

MAX_SEED = 256 * 1024


def records(stream):
    pos = 0
    while pos + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, pos)
        yield rid, pos, pos + 4 + length
        pos += 4 + length


def workbook_stream(path):
    with olefile.OleFileIO(path) as ole:
        for entry in ole.listdir():
            if len(entry) == 1 and entry[0].lower() in ("workbook", "book"):
                return ole.openstream(entry).read()
    return None


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data[:MAX_SEED])


# Formula texts for the compiler's target: each construct it reads, and some it refuses.
FORMULA_TEXTS = [
    "=1+2*3-4/5^6&\"a\"", "=-A1%", "=$A$1:B$2 C:D", "=SUM((A1,B2:C3),1:3)", "=IF(A1<>1,TRUE,#N/A)",
    "=ROUND(1.5E+20,-2)", "=\"x\"\"y\"", "=A1<=B1", "=(((1)))", "=Sheet1!A1", "=NOSUCH(1)", "={1,2}",
    "=ABS()", "=\"\u20ac\"",
]
# The same in workbook tables: a first byte 1 to 3 (2: the shared-formula form, 3: on the
# second sheet), the cell's row (two bytes) and column, then the text.
# A macro sheet's formulas: commands with and without their dialog box.
COMMAND_TEXTS = ['=BEEP()', '=OPEN?("a.xls",,TRUE)', '=SELECT(A1:B2)', '=IF(A1,RUN("M"),ALIGNMENT(,,,3))']

CONTEXT_TEXTS = [
    "='Other sheet'!A1+Sheet1:3!B2:C3", "=Rate*Local", "=[Book.xls]Data!$A$1+'C:\\dir\\Book.xls'!Total",
    "=EOMONTH(A1,1)+_xlfn.IFERROR(1,0)", "=#REF!A1+Sheet1!#REF!", "=CHOOSE(2,A1,B2:C3,{1,2;3,4})",
    "=SUMPRODUCT((A1:A3>1)*B1:B3) + ROWS( ROW(A1:A2) )",
]


# Selection texts for the window's selection target.
SELECTION_TEXTS = ["A1", "b2:C3", "$A$1:$IV$65536, D4 ,E5:E5", "C4:A1", "A0", "IW1", "A1:,B2", "AAAA1"]


# The first byte of an xlsx_part seed chooses the part its text stands for.
PART_KINDS = (("externallink", 6), ("sheet", 0), ("sharedstrings", 1), ("styles", 2), ("workbook.xml", 3),
              ("comments", 4), ("core.xml", 5), ("theme/theme", 7))


def write_package_parts(folder, name, path):
    """A package's sheet, shared strings, styles, workbook, comments, core properties,
    external link and theme parts, each behind the byte that names its kind (the first of
    each only)."""
    try:
        with zipfile.ZipFile(path) as package:
            taken = set()
            for member in package.namelist():
                lower = member.lower()
                kind = next((k for word, k in PART_KINDS if word in lower and lower.endswith(".xml")
                             and "_rels" not in lower), None)
                if kind is None or kind in taken:
                    continue
                data = package.read(member)
                if len(data) <= MAX_SEED:
                    taken.add(kind)
                    write(folder, "%s-%d" % (name, kind), bytes([kind]) + data)
    except Exception:  # noqa: BLE001 - a damaged package gives no part seeds
        pass


def file_pass_variants(stream):
    """The stream with its RC4 CryptoAPI FILEPASS changed where the fuzzers seldom get by
    themselves: cut short, another cipher or hash, odd key sizes, odd salt sizes."""
    rid, start, end = list(itertools.islice(records(stream), 2))[1]
    body = bytearray(stream[start + 4:end])
    if len(body) < 14 + 32 or body[0:2] != b"\x01\x00" or body[4:6] != b"\x02\x00":
        return []
    def rebuilt(new_body):
        return stream[:start] + struct.pack("<HH", rid, len(new_body)) + bytes(new_body) + stream[end:]
    def patched(offset, value):
        changed = bytearray(body)
        struct.pack_into("<I", changed, offset, value)
        return rebuilt(changed)
    header_size = struct.unpack_from("<I", body, 10)[0]
    return [("cut", rebuilt(body[:12])), ("cut-verifier", rebuilt(body[:14 + header_size + 8])),
            ("aes", patched(14 + 8, 0x6610)), ("md5", patched(14 + 12, 0x8003)),
            ("key56", patched(14 + 16, 56)), ("key44", patched(14 + 16, 44)), ("key136", patched(14 + 16, 136)),
            ("salt8", patched(14 + header_size, 8))]


def encrypted_package_seed(info, stream, derive=True):
    """The encrypted_package target's form: the mode, EncryptionInfo's length, both streams."""
    return bytes([1 if derive else 0]) + struct.pack("<I", len(info)) + info + stream


def write_encrypted_package_seeds(folder, name, path, data):
    if data[:2] == b"PK":
        if len(data) > 64 * 1024 or zlib.crc32(name.encode()) % 4 != 0:
            return  # small packages, one in four, are encrypted
        write(folder, name + "-agile", encrypted_package_seed(*agile_streams(data, "password", "SHA256", 128, 16)))
        if zlib.crc32(name.encode()) % 8 == 0:  # the DES family too
            write(folder, name + "-des", encrypted_package_seed(*agile_streams(data, "password", "MD5", 64, 16,
                                                                               cipher="DES")))
            write(folder, name + "-3des", encrypted_package_seed(*agile_streams(data, "password", "SHA1", 128, 16,
                                                                                cipher="3DES_112")))
        if zlib.crc32(name.encode()) % 16 == 0:  # each try of a Standard key is 50,000 hashes
            write(folder, name + "-standard", encrypted_package_seed(*standard_streams(data, "password")))
        return
    with olefile.OleFileIO(path) as ole:
        if not (ole.exists("EncryptionInfo") and ole.exists("EncryptedPackage")):
            return
        info, stream = ole.openstream("EncryptionInfo").read(), ole.openstream("EncryptedPackage").read()
    write(folder, name, encrypted_package_seed(info, stream))
    write(folder, name + "-fixed-key", encrypted_package_seed(info, stream, derive=False))


def drawing_seeds(stream):
    """The drawing records' target: the drawing group's bytes (MSODRAWINGGROUP and its
    CONTINUE records) after their 16-bit length, then the records of each sheet that has
    a drawing, from its first MSODRAWING to its EOF."""
    group = b""
    listed = list(records(stream))
    for index, (rid, start, end) in enumerate(listed):
        if rid == 0x00EB and not group:
            group = stream[start + 4:end]
            for next_id, next_start, next_end in listed[index + 1:]:
                if next_id not in (0x003C, 0x00EB):
                    break
                group += stream[next_start + 4:next_end]
    group = group[:0xFFFF]
    first = None
    for rid, start, end in listed:
        if rid == 0x00EC and first is None:
            first = start
        if rid == 0x000A and first is not None:
            yield struct.pack("<H", len(group)) + group + stream[first:start]
            first = None


def main(out_dir, sources):
    for number, text in enumerate(FORMULA_TEXTS):
        write(os.path.join(out_dir, "formula_text"), "text-%d" % number, text.encode("utf-8"))
    for number, text in enumerate(SELECTION_TEXTS):
        write(os.path.join(out_dir, "selection_text"), "text-%d" % number, text.encode("utf-8"))
    for number, text in enumerate(COMMAND_TEXTS):
        write(os.path.join(out_dir, "formula_text"), "command-%d" % number, b"\x04" + text.encode("utf-8"))
    for number, text in enumerate(CONTEXT_TEXTS):
        for mode in (1, 2, 3):
            write(os.path.join(out_dir, "formula_text"), "context-%d-%d" % (mode, number),
                  bytes([mode, 5, 0, 2]) + text.encode("utf-8"))
    files = []
    for number, source in enumerate(sources):
        # Seeds are named by source and path, so that a converted copy keeps its own seed.
        files += [(path, "%d-%s" % (number, os.path.relpath(path, source).replace(os.sep, "_")))
                  for path in glob.glob(os.path.join(source, "**", "*"), recursive=True)]
    for path, name in sorted(f for f in files if os.path.isfile(f[0])):
        data = open(path, "rb").read()
        if data[:2] == b"PK" or olefile.isOleFile(path):
            try:
                write_encrypted_package_seeds(os.path.join(out_dir, "encrypted_package"), name, path, data)
            except Exception:
                pass  # a damaged compound file seeds the other targets only
        if data[:2] == b"PK":  # a package: the ZIP layer's and the .xlsx reader's, and its parts
            if len(data) <= MAX_SEED:
                write(os.path.join(out_dir, "zip_archive"), name, data)
                write(os.path.join(out_dir, "read_xlsx"), name, data)
            write_package_parts(os.path.join(out_dir, "xlsx_part"), name, path)
            continue
        if not olefile.isOleFile(path):
            write(os.path.join(out_dir, "read_plain"), name, data)
            continue
        if len(data) <= MAX_SEED:
            write(os.path.join(out_dir, "compound_file"), name, data)
        try:
            stream = workbook_stream(path)
        except Exception:
            continue
        if not stream:
            continue
        write(os.path.join(out_dir, "read_compound"), name, stream)
        second = next((rid for index, (rid, _, _) in enumerate(records(stream)) if index == 1), None)
        if second == 0x002F or zlib.crc32(name.encode()) % 8 == 0:  # FILEPASS, or one plain stream in eight
            write(os.path.join(out_dir, "read_encrypted"), name, stream)
        if second == 0x002F:
            for label, variant in file_pass_variants(stream):
                write(os.path.join(out_dir, "read_encrypted"), "%s-%s" % (name, label), variant)
        write(os.path.join(out_dir, "write_xlsx"), name, stream)
        write(os.path.join(out_dir, "write_xlsx_streamed"), name, stream)
        if any(rid in (0x0006, 0x0206, 0x0406) for rid, _, _ in records(stream)):
            write(os.path.join(out_dir, "formula_cells"), name, stream)  # streams with formula cells
        write(os.path.join(out_dir, "write_biff"), name, stream)
        write(os.path.join(out_dir, "read_sheet_threads"), name, stream)
        for number, seed in enumerate(drawing_seeds(stream)):
            write(os.path.join(out_dir, "drawing_records"), "%s-%d" % (name, number), seed)
        formulas = 0
        for rid, start, end in records(stream):
            if rid == 0x0006 and formulas < 16 and end - start > 26:
                # A BIFF8 FORMULA's tokens, behind the target's header (version, tables, cell).
                body = stream[start + 4:end]
                count = body[20] | (body[21] << 8)
                header = bytes([4, 1, body[0], body[1], body[2], count & 0xFF, count >> 8])
                write(os.path.join(out_dir, "formula_tokens"), "%s-%d" % (name, formulas), header + body[22:])
                formulas += 1
            if rid == 0x0809 and end - start >= 8 and stream[start + 6] == 0x20:
                # A chart substream: its records after the BOF, up to its EOF.
                stop = end
                for next_id, _, next_end in records(stream[end:]):
                    if next_id == 0x000A:
                        break
                    stop = end + next_end
                charts = len(glob.glob(os.path.join(out_dir, "chart_substream", name + "-*")))
                if charts < 8:
                    write(os.path.join(out_dir, "chart_substream"), "%s-%d" % (name, charts), stream[end:stop])
            if rid == 0x0059 and not os.path.exists(os.path.join(out_dir, "external_cache", name)):
                # The first cache of another file's sheet: its XCT, CRN and CONTINUE records.
                stop = end
                for next_id, _, next_end in records(stream[end:]):
                    if next_id not in (0x0059, 0x005A, 0x003C):
                        break
                    stop = end + next_end
                # The target's book has three sheets: each XCT's sheet is made one of them.
                run = bytearray(stream[start:stop])
                for run_id, run_start, run_end in records(bytes(run)):
                    if run_id == 0x0059 and run_end - run_start >= 8:
                        run[run_start + 6] %= 3
                        run[run_start + 7] = 0
                write(os.path.join(out_dir, "external_cache"), name, bytes(run))
            if rid == 0x00FC:  # the SST and the CONTINUE records after it
                stop = end
                for next_id, _, next_end in records(stream[end:]):
                    if next_id != 0x003C:
                        break
                    stop = end + next_end
                write(os.path.join(out_dir, "continued_strings"), name, stream[start:stop])
                # With the record after them, normally EXTSST.
                following = next(iter(records(stream[stop:])), None)
                write(os.path.join(out_dir, "shared_string_threads"), name,
                      stream[start:stop + following[2]] if following else stream[start:stop])
                break


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
