#!/usr/bin/python3
"""Damaged variants of .xls files, made where the formats hurt: the compound file (sector
shifts, FAT and DIFAT loops and entries out of range, directory cycles, stream sizes too
large or too small, duplicate stream names, mini FAT loops) and the BIFF records of the
workbook stream (lengths 0, one off or past the stream; BOF, EOF, SST, CONTINUE and
BOUNDSHEET removed; sheet offsets into the middle of records; counts of 2^31; strings
running past their CONTINUEs; high-byte flags flipped at CONTINUE boundaries; inverted
ranges; formula tokens cut or pointing nowhere; indexes past their tables; CODEPAGE set to
each page we read, with 8-bit texts ending on a lone lead byte or a pair the converter
refuses). The record tables are fuzz/damage/biff_damage_table.def, which the libFuzzer
custom mutator uses too. Of .xlsx packages it damages the ZIP container and the XML of the
parts (scripts/package_damage.py, by fuzz/damage/package_damage_table.def).

  damage.py --out DIR --count N [--seed S] SOURCE...

SOURCE is an .xls or .xlsx file or a folder of them. DIR gets N variants named
<number>-<family>.xls (or .xlsx) and MANIFEST.tsv (name, family, source, what was done).
"""

import argparse
import math
import os
import random
import re
import struct
import sys
import zlib

import package_damage

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "fuzz", "damage", "biff_damage_table.def")

ENDOFCHAIN, FREESECT, FATSECT, DIFSECT, NOSTREAM = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFC, 0xFFFFFFFF
CONTINUE, SST, BOUNDSHEET, CODEPAGE, FORMULA = 0x003C, 0x00FC, 0x0085, 0x0042, 0x0006


def hex_bytes(text):
    return bytes(int(part, 16) for part in text.split())


def load_table(path=TABLE):
    table = {"REMOVABLE": [], "COUNT": [], "INDEX": [], "RANGE": [], "TOKENS": [], "CODEPAGE": []}
    for line in open(path):
        match = re.match(r"\s*DAMAGE_(\w+)\((.*)\)", line.split("//")[0])
        if not match:
            continue
        fields = [f.strip() for f in match.group(2).split(",")]
        values = [hex_bytes(f.strip('"')) if f.startswith('"') else int(f, 0) for f in fields]
        table[match.group(1)].append(values[0] if len(values) == 1 else tuple(values))
    return table


# ---- BIFF records

def records(stream):
    """(id, start, length) of each whole record."""
    found, pos = [], 0
    while pos + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, pos)
        if pos + 4 + length > len(stream):
            break
        found.append((rid, pos, length))
        pos += 4 + length
    return found


def biff_version(stream):
    """8, 5 (BIFF5/7), 4, 3, 2 by the first BOF, or 0."""
    if len(stream) < 8:
        return 0
    rid, _, version = struct.unpack_from("<HHH", stream, 0)
    return {0x0809: 8 if version == 0x0600 else 5, 0x0409: 4, 0x0209: 3, 0x0009: 2}.get(rid, 0)


def put(buffer, pos, width, value):
    buffer[pos:pos + width] = (value & ((1 << (8 * width)) - 1)).to_bytes(width, "little")


def get(buffer, pos, width):
    return int.from_bytes(buffer[pos:pos + width], "little")


def body_offset(length, offset, width):
    """The position of a field in a body of LENGTH, or None where it does not fit."""
    pos = offset if offset >= 0 else length + offset
    return pos if 0 <= pos and pos + width <= length else None


def fix_sheet_offsets(stream, at, delta):
    """Moves the BOUNDSHEET offsets past AT by DELTA, as a writer would have."""
    for rid, start, length in records(stream):
        if rid == BOUNDSHEET and length >= 4:
            offset = get(stream, start + 4, 4)
            if offset > at:
                put(stream, start + 4, 4, offset + delta)


def damage_record_length(rng, stream, table, version):
    found = records(stream)
    if not found:
        return None
    rid, start, length = rng.choice(found)
    how = rng.choice(["zero", "minus one", "plus one", "past the stream", "0xFFFF"])
    value = {"zero": 0, "minus one": max(length - 1, 0), "plus one": length + 1, "0xFFFF": 0xFFFF,
             "past the stream": min(len(stream) - start - 4 + rng.randint(1, 64), 0xFFFF)}[how]
    out = bytearray(stream)
    put(out, start + 2, 2, value)
    return out, "record 0x%04X at %d: length %d -> %d (%s)" % (rid, start, length, value, how)


def damage_record_removed(rng, stream, table, version):
    found = [r for r in records(stream) if r[0] in table["REMOVABLE"]]
    if not found:
        return None
    rid = rng.choice(sorted({r[0] for r in found}))
    _, start, length = rng.choice([r for r in found if r[0] == rid])
    out = bytearray(stream[:start] + stream[start + 4 + length:])
    fixed = rng.random() < 0.5
    if fixed:
        fix_sheet_offsets(out, start, -(4 + length))
    return out, "record 0x%04X at %d removed%s" % (rid, start, ", sheet offsets moved" if fixed else "")


def damage_sheet_offset(rng, stream, table, version):
    found = records(stream)
    sheets = [r for r in found if r[0] == BOUNDSHEET and r[2] >= 4]
    if not sheets:
        return None
    _, start, _ = rng.choice(sheets)
    target = rng.choice(found)
    how = rng.choice(["into a record", "past the stream", "zero", "its own record", "2^31"])
    value = {"into a record": target[1] + rng.randint(1, 3), "past the stream": len(stream) + rng.randint(0, 4096),
             "zero": 0, "its own record": start, "2^31": 0x80000000}[how]
    out = bytearray(stream)
    put(out, start + 4, 4, value)
    return out, "BOUNDSHEET at %d: offset -> %d (%s)" % (start, value, how)


def field_hits(stream, entries):
    """(record start, length, entry) for each table entry whose field fits a record."""
    by_id = {}
    for entry in entries:
        by_id.setdefault(entry[0], []).append(entry)
    hits = []
    for rid, start, length in records(stream):
        for entry in by_id.get(rid, []):
            if all(body_offset(length, offset, entry[-1]) is not None for offset in entry[1:-1]):
                hits.append((start, length, entry))
    return hits


def damage_field(rng, stream, entries, word, choices):
    """One field of ENTRIES (record, offset, bytes) set to one of CHOICES(old, bytes)."""
    hits = field_hits(stream, entries)
    if not hits:
        return None
    start, length, (rid, offset, width) = rng.choice(hits)
    pos = start + 4 + body_offset(length, offset, width)
    old = get(stream, pos, width)
    value = rng.choice(choices(old, width)) & ((1 << 8 * width) - 1)
    out = bytearray(stream)
    put(out, pos, width, value)
    return out, "record 0x%04X at %d: %s at %d %d -> %d" % (rid, start, word, offset, old, value)


def damage_count(rng, stream, table, version):
    return damage_field(rng, stream, table["COUNT"], "count", lambda old, width: {
        4: [0x80000000, 0xFFFFFFFF, 0x7FFFFFFF], 2: [0xFFFF, 0x8000], 1: [0xFF]}[width] + [0, old + 1])


def damage_index(rng, stream, table, version):
    return damage_field(rng, stream, table["INDEX"], "index", lambda old, width: {
        4: [0xFFFFFFFF, 0x7FFFFFFF, old + 1000], 2: [0xFFFF, 0x0FFF, old + 1000], 1: [0xFF]}[width])


def damage_range(rng, stream, table, version):
    hits = field_hits(stream, table["RANGE"])
    if not hits:
        return None
    start, length, (rid, first, last, width) = rng.choice(hits)
    first_pos = start + 4 + body_offset(length, first, width)
    last_pos = start + 4 + body_offset(length, last, width)
    low, high = get(stream, first_pos, width), get(stream, last_pos, width)
    if low == high:
        high = max(low - 1, 0) if low else 0
        low = low + 1
    out = bytearray(stream)
    put(out, first_pos, width, max(low, high))
    put(out, last_pos, width, min(low, high))
    return out, "record 0x%04X at %d: range %d..%d inverted" % (rid, start, max(low, high), min(low, high))


def sst_layout(stream):
    """The SST's strings: (position of the character count, [positions of the option
    bytes that begin each CONTINUE the characters run into]), and the body segments."""
    found = records(stream)
    index = next((i for i, r in enumerate(found) if r[0] == SST), None)
    if index is None or found[index][2] < 8:
        return [], []
    segments = [(found[index][1] + 4, found[index][1] + 4 + found[index][2])]
    for rid, start, length in found[index + 1:]:
        if rid != CONTINUE:
            break
        segments.append((start + 4, start + 4 + length))
    strings, seg, pos = [], 0, segments[0][0] + 8
    unique = get(stream, segments[0][0] + 4, 4)
    while len(strings) < min(unique, 100000):
        if pos + 3 > segments[seg][1]:
            seg += 1
            if seg >= len(segments):
                break
            pos = segments[seg][0]
            continue
        count, flags = get(stream, pos, 2), stream[pos + 2]
        entry, pos = (pos, []), pos + 3
        extra = 0
        if flags & 0x08:
            extra += 4 * get(stream, pos, 2)
            pos += 2
        if flags & 0x04:
            extra += get(stream, pos, 4)
            pos += 4
        wide = flags & 0x01
        while count > 0:
            room = (segments[seg][1] - pos) // (2 if wide else 1)
            take = min(count, room)
            pos += take * (2 if wide else 1)
            count -= take
            if count:
                seg += 1
                if seg >= len(segments):
                    return strings + [entry], segments
                pos = segments[seg][0]
                entry[1].append(pos)
                wide = stream[pos] & 0x01
                pos += 1
        while extra > 0 and seg < len(segments):
            take = min(extra, segments[seg][1] - pos)
            pos += take
            extra -= take
            if extra:
                seg += 1
                if seg < len(segments):
                    pos = segments[seg][0]
        strings.append(entry)
        if seg >= len(segments):
            break
    return strings, segments


def damage_sst_string_length(rng, stream, table, version):
    strings, segments = sst_layout(stream)
    if not strings:
        return None
    crossing = [s for s in strings if s[1]] or strings[-1:]
    pos, _ = rng.choice(crossing)
    total = sum(end - start for start, end in segments)
    value = rng.choice([0xFFFF, min(total + 1, 0xFFFF)])
    out = bytearray(stream)
    put(out, pos, 2, value)
    return out, "SST string at %d: %d characters, more than its CONTINUEs hold" % (pos, value)


def damage_continue_flag(rng, stream, table, version):
    strings, _ = sst_layout(stream)
    flags = [flag for _, boundary in strings for flag in boundary]
    if not flags:
        return None
    pos = rng.choice(flags)
    out = bytearray(stream)
    value = rng.choice([out[pos] ^ 0x01, 0xFF, 0x08])
    out[pos] = value
    return out, "option byte at the CONTINUE boundary %d -> 0x%02X" % (pos, value)


def damage_formula(rng, stream, table, version):
    cells = [r for r in records(stream) if r[0] == FORMULA and r[2] >= 22]
    if not cells:
        return None
    _, start, length = rng.choice(cells)
    body = bytearray(stream[start + 4:start + 4 + length])
    count = get(body, 20, 2)
    how = rng.choice(["cut in the record", "count cut", "nowhere"])
    if how == "cut in the record" and count > 1:
        body = body[:22 + rng.randint(0, count - 1)]
    elif how == "count cut" and count > 1:
        put(body, 20, 2, rng.randint(0, count - 1))
    else:
        tokens = rng.choice(table["TOKENS"])
        how = "nowhere: " + tokens.hex(" ")
        body = body[:20] + len(tokens).to_bytes(2, "little") + tokens + body[22 + count:]
    out = bytearray(stream[:start]) + struct.pack("<HH", FORMULA, len(body)) + body + stream[start + 4 + length:]
    fix_sheet_offsets(out, start, len(body) - length)
    return out, "FORMULA at %d (%d bytes of tokens): %s" % (start, count, how)


def eight_bit_texts(stream, version):
    """(position, length) of the 8-bit texts of LABEL records, whose bytes can be replaced."""
    texts = []
    for rid, start, length in records(stream):
        body = start + 4
        if rid == 0x0204 and length >= 8:          # LABEL of BIFF3 to BIFF7
            count = get(stream, body + 6, 2)
            if 8 + count <= length and count:
                texts.append((body + 8, count))
        elif rid == 0x0004 and length >= 8:        # LABEL of BIFF2
            count = stream[body + 7]
            if 8 + count <= length and count:
                texts.append((body + 8, count))
    return texts


def damage_code_page(rng, stream, table, version):
    if version not in (2, 3, 4, 5):
        return None
    page, valid, lead, refused = rng.choice(table["CODEPAGE"])
    found = records(stream)
    out = bytearray(stream)
    marks = [r for r in found if r[0] == CODEPAGE and r[2] >= 2]
    if marks:
        put(out, marks[0][1] + 4, 2, page)
    else:
        first = found[0] if found else None
        if not first:
            return None
        at = first[1] + 4 + first[2]
        out[at:at] = struct.pack("<HHH", CODEPAGE, 2, page)
        fix_sheet_offsets(out, at - 1, 6)
    ending = rng.choice([e for e in (lead, refused) if e] or [b""])
    texts = eight_bit_texts(out, version)
    rng.shuffle(texts)
    for pos, count in texts[:8]:
        text = (valid * count)[:count]
        if ending and len(ending) <= count:
            text = text[:count - len(ending)] + ending
        out[pos:pos + count] = text
    return out, "CODEPAGE %d, %d texts of high bytes ending %s" % (page, min(len(texts), 8), ending.hex(" ") or "whole")


BIFF_FAMILIES = {
    "record_length": damage_record_length,
    "record_removed": damage_record_removed,
    "sheet_offset": damage_sheet_offset,
    "count": damage_count,
    "index": damage_index,
    "range_inverted": damage_range,
    "sst_string_length": damage_sst_string_length,
    "continue_flag": damage_continue_flag,
    "formula_tokens": damage_formula,
    "code_page": damage_code_page,
}


# ---- compound files

class Compound:
    """What a compound file's header, FAT, directory and mini FAT say, with where each
    of their entries lies in the file. Raises ValueError on what it cannot follow."""

    def __init__(self, data):
        if data[:8] != bytes.fromhex("d0cf11e0a1b11ae1") or len(data) < 512:
            raise ValueError("no compound file")
        self.data = data
        self.size = 1 << get(data, 0x1E, 2)
        if self.size not in (512, 4096):
            raise ValueError("sector size")
        self.cutoff = get(data, 0x38, 4)
        difat = [get(data, 0x4C + 4 * i, 4) for i in range(109)]
        sector, seen = get(data, 0x44, 4), set()
        while sector < 0xFFFFFFFA and sector not in seen and self.offset(sector) + self.size <= len(data):
            seen.add(sector)
            per = self.size // 4
            difat += [get(data, self.offset(sector) + 4 * i, 4) for i in range(per - 1)]
            sector = get(data, self.offset(sector) + 4 * (per - 1), 4)
        self.fat_sectors = [s for s in difat if s < 0xFFFFFFFA][:get(data, 0x2C, 4)]
        self.fat_positions = [self.offset(s) + 4 * i for s in self.fat_sectors for i in range(self.size // 4)
                              if self.offset(s) + 4 * i + 4 <= len(data)]
        self.fat = [get(data, p, 4) for p in self.fat_positions]
        self.dir_chain = self.chain(get(data, 0x30, 4))
        self.entries = []
        for sector in self.dir_chain:
            for i in range(self.size // 128):
                pos = self.offset(sector) + 128 * i
                if pos + 128 <= len(data):
                    self.entries.append(pos)
        self.minifat_chain = self.chain(get(data, 0x3C, 4))
        self.minifat_positions = [self.offset(s) + 4 * i for s in self.minifat_chain for i in range(self.size // 4)]

    def offset(self, sector):
        return (sector + 1) * self.size

    def chain(self, start, fat=None):
        fat = self.fat if fat is None else fat
        found, seen = [], set()
        while start < len(fat) and start not in seen:
            seen.add(start)
            found.append(start)
            start = fat[start]
        return found

    def entry(self, index):
        pos = self.entries[index]
        d = self.data
        length = get(d, pos + 64, 2)
        return {"pos": pos, "name": d[pos:pos + max(length - 2, 0)].decode("utf-16-le", "replace"),
                "type": d[pos + 66], "left": get(d, pos + 68, 4), "right": get(d, pos + 72, 4),
                "child": get(d, pos + 76, 4), "start": get(d, pos + 116, 4), "size": get(d, pos + 120, 4)}

    def read(self, index):
        entry = self.entry(index)
        if entry["size"] < self.cutoff and entry["type"] == 2:
            root = self.entry(0)
            mini = b"".join(self.data[self.offset(s):self.offset(s) + self.size] for s in self.chain(root["start"]))
            minifat = [get(self.data, p, 4) for p in self.minifat_positions]
            data = b"".join(mini[64 * s:64 * s + 64] for s in self.chain(entry["start"], minifat))
        else:
            data = b"".join(self.data[self.offset(s):self.offset(s) + self.size] for s in self.chain(entry["start"]))
        return data[:entry["size"]]

    def streams(self):
        """(index, name) of the streams of the root storage (not of storages within it)."""
        found, stack, seen = [], [self.entry(0)["child"]], set()
        while stack:
            index = stack.pop()
            if index >= len(self.entries) or index in seen:
                continue
            seen.add(index)
            entry = self.entry(index)
            stack += [entry["right"], entry["left"]]
            if entry["type"] == 2:
                found.append((index, entry["name"]))
        return sorted(found)

    def workbook(self):
        """The stream a reader reads: Workbook before Book, as BIFF8 readers look."""
        names = {name.lower(): i for i, name in reversed(self.streams())}
        return names.get("workbook", names.get("book"))


def build_compound(streams):
    """A version 3 compound file holding STREAMS ((name, bytes), in the root storage)."""
    size, cutoff = 512, 4096
    small = [(n, d) for n, d in streams if len(d) < cutoff]
    big = [(n, d) for n, d in streams if len(d) >= cutoff]
    mini, mini_starts, minifat = b"", {}, []
    for name, data in small:
        sectors = math.ceil(len(data) / 64)
        mini_starts[name] = len(minifat) if sectors else ENDOFCHAIN
        minifat += [len(minifat) + k + 1 for k in range(sectors - 1)] + ([ENDOFCHAIN] if sectors else [])
        mini += data.ljust(64 * sectors, b"\0")
    entries = 1 + len(streams)
    layout = [("dir", math.ceil(entries * 128 / size)), ("minifat", math.ceil(len(minifat) * 4 / size)),
              ("mini", math.ceil(len(mini) / size))] + [(name, math.ceil(len(d) / size)) for name, d in big]
    body = sum(count for _, count in layout)
    fat_count = 1
    while (body + fat_count) * 4 > fat_count * size:
        fat_count += 1
    if fat_count > 109:
        raise ValueError("too large to rebuild")
    fat, starts, sector = [FATSECT] * fat_count, {}, fat_count
    for name, count in layout:
        starts[name] = sector if count else ENDOFCHAIN
        fat += [sector + k + 1 for k in range(count - 1)] + ([ENDOFCHAIN] if count else [])
        sector += count
    fat += [FREESECT] * (fat_count * size // 4 - len(fat))

    def dir_entry(name, kind, start, length, child=NOSTREAM, right=NOSTREAM):
        encoded = name.encode("utf-16-le") + b"\0\0"
        return (encoded.ljust(64, b"\0") + struct.pack("<HBBIII", len(encoded), kind, 1, NOSTREAM, right, child) +
                b"\0" * 36 + struct.pack("<IQ", start, length))

    directory = dir_entry("Root Entry", 5, starts["mini"], len(mini), child=1 if streams else NOSTREAM)
    for number, (name, data) in enumerate(streams):
        start = mini_starts[name] if len(data) < cutoff else starts[name]
        directory += dir_entry(name, 2, start, len(data), right=number + 2 if number + 1 < len(streams) else NOSTREAM)
    header = (bytes.fromhex("d0cf11e0a1b11ae1") + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) +
              b"\0" * 6 + struct.pack("<IIIIIIII", 0, fat_count, starts["dir"], 0, cutoff,
                                      starts["minifat"] if minifat else ENDOFCHAIN, layout[1][1], ENDOFCHAIN) +
              struct.pack("<I", 0))
    header += b"".join(struct.pack("<I", s) for s in range(fat_count)) + struct.pack("<I", FREESECT) * (109 - fat_count)
    while len(directory) % size:
        empty = b"\0" * 64 + struct.pack("<HBBIII", 0, 0, 0, NOSTREAM, NOSTREAM, NOSTREAM) + b"\0" * 48
        directory += empty
    parts = [header, b"".join(struct.pack("<I", f) for f in fat)]
    pieces = {"dir": directory, "minifat": b"".join(struct.pack("<I", f) for f in minifat), "mini": mini}
    pieces.update(dict(big))
    for name, count in layout:
        parts.append(pieces[name].ljust(count * size, b"\0"))
    return b"".join(parts)


def rebuilt(compound, index, stream):
    """The compound file with stream INDEX replaced by STREAM (its other streams kept)."""
    return build_compound([(name, stream if i == index else compound.read(i)) for i, name in compound.streams()])


def damage_sector_shift(rng, data, compound):
    out = bytearray(data)
    if rng.random() < 0.5:
        field, value = rng.choice([(0x1E, rng.choice([0, 7, 8, 10, 12, 13, 16, 31, 0xFFFF])),
                                   (0x20, rng.choice([0, 5, 9, 12, 20, 0xFFFF]))])
        put(out, field, 2, value)
        return out, "header field 0x%02X (sector shift) -> %d" % (field, value)
    shift = rng.choice([1, 4, 64, 511, 513])
    if rng.random() < 0.5:
        out[512:512] = bytes(shift)
        return out, "sectors moved %d bytes on" % shift
    del out[512:512 + shift]
    return out, "sectors moved %d bytes back" % shift


def damage_fat_loop(rng, data, compound):
    index = compound.workbook()
    chains = [compound.chain(compound.entry(i)["start"]) for i, _ in compound.streams()
              if compound.entry(i)["size"] >= compound.cutoff]
    chains = [c for c in chains if c] + [compound.dir_chain]
    chain = rng.choice(chains)
    out = bytearray(data)
    at = rng.choice(chain)
    target = rng.choice([chain[0], at])
    put(out, compound.fat_positions[at], 4, target)
    return out, "FAT entry %d -> %d (a loop; workbook %s)" % (at, target, index)


def damage_fat_range(rng, data, compound):
    out = bytearray(data)
    count = len(compound.fat)
    value = rng.choice([count, count + 1, 0x7FFFFFFF, 0xFFFFFFFA, 0xFFFFFFFB, FATSECT, DIFSECT, FREESECT])
    index = compound.workbook()
    if rng.random() < 0.3 and index is not None:
        put(out, compound.entry(index)["pos"] + 116, 4, value)
        return out, "workbook's first sector -> 0x%X" % value
    chain = compound.chain(compound.entry(index)["start"]) if index is not None else []
    at = rng.choice(chain or compound.dir_chain)
    put(out, compound.fat_positions[at], 4, value)
    return out, "FAT entry %d -> 0x%X" % (at, value)


def damage_difat(rng, data, compound):
    out = bytearray(data)
    how = rng.choice(["chain to itself", "chain to a FAT sector", "count", "entry out of range",
                      "entry a directory sector", "entry repeated", "FAT sectors 2^31"])
    first = compound.fat_sectors[0] if compound.fat_sectors else 0
    if how == "chain to itself":
        put(out, 0x44, 4, first)
        put(out, 0x48, 4, rng.choice([1, 0xFFFF]))
    elif how == "chain to a FAT sector":
        put(out, 0x44, 4, first)
        put(out, 0x48, 4, 1)
    elif how == "count":
        put(out, 0x48, 4, rng.choice([1, 0x7FFFFFFF]))
    elif how == "entry out of range":
        put(out, 0x4C + 4 * rng.randrange(max(len(compound.fat_sectors), 1)), 4, rng.choice([0x7FFFFFF0, len(compound.fat) + 1]))
    elif how == "entry a directory sector":
        put(out, 0x4C, 4, compound.dir_chain[0] if compound.dir_chain else 0)
    elif how == "entry repeated":
        put(out, 0x4C + 4 * min(1, 108), 4, first)
        put(out, 0x2C, 4, max(2, get(out, 0x2C, 4)))
    else:
        put(out, 0x2C, 4, 0x80000000)
    return out, "DIFAT: " + how


def damage_directory_cycle(rng, data, compound):
    out = bytearray(data)
    used = [i for i in range(len(compound.entries)) if compound.entry(i)["type"] in (1, 2, 5)]
    at = rng.choice(used)
    field = rng.choice([68, 72, 76])
    target = rng.choice([at, 0, used[-1], len(compound.entries) + 5, 0x7FFFFFFF])
    put(out, compound.entries[at] + field, 4, target)
    if rng.random() < 0.3 and len(used) > 1:   # two entries naming each other
        other = rng.choice([u for u in used if u != at])
        put(out, compound.entries[at] + 72, 4, other)
        put(out, compound.entries[other] + 72, 4, at)
        return out, "directory entries %d and %d each other's sibling" % (at, other)
    return out, "directory entry %d: %s -> %d" % (at, {68: "left", 72: "right", 76: "child"}[field], target)


def damage_stream_size(rng, data, compound):
    index = rng.choice([compound.workbook()] * 3 + [0])
    if index is None:
        return None
    out = bytearray(data)
    entry = compound.entry(index)
    size = entry["size"]
    # Only sizes other than the stream's own: a variant that changes nothing damages nothing.
    value = rng.choice([v for v in (0, 1, max(size - 1, 0), size + 1, size * 2, 0x7FFFFFFF, 0xFFFFFFFF, 4095, 4096,
                                    size + compound.size) if v != size])
    put(out, entry["pos"] + 120, 4, value)
    if rng.random() < 0.2:
        put(out, entry["pos"] + 124, 4, 1)
        return out, "entry %d size %d -> %d, high word 1" % (index, size, value)
    return out, "entry %d size %d -> %d" % (index, size, value)


def damage_duplicate_name(rng, data, compound):
    index = compound.workbook()
    if index is None:
        return None
    out = bytearray(data)
    name = compound.entry(index)
    others = [i for i in range(1, len(compound.entries)) if i != index]
    free = [i for i in others if compound.entry(i)["type"] == 0]
    if free and rng.random() < 0.6:
        slot = rng.choice(free)
        pos = compound.entries[slot]
        out[pos:pos + 128] = data[name["pos"]:name["pos"] + 128]
        put(out, pos + 68, 4, NOSTREAM)
        put(out, pos + 72, 4, NOSTREAM)
        put(out, pos + 76, 4, NOSTREAM)
        put(out, pos + 116, 4, rng.choice([0, compound.dir_chain[0], name["start"]]))
        put(out, name["pos"] + 72, 4, slot)
        return out, "a second %s stream in entry %d" % (name["name"], slot)
    named = [i for i in others if compound.entry(i)["type"] in (1, 2)]
    if not named:
        return None
    other = rng.choice(named)
    pos = compound.entries[other]
    out[pos:pos + 66] = data[name["pos"]:name["pos"] + 66]
    return out, "entry %d renamed %s" % (other, name["name"])


def damage_mini_fat(rng, data, compound):
    if not compound.minifat_positions:
        return None
    out = bytearray(data)
    at = rng.randrange(min(len(compound.minifat_positions), 64))
    value = rng.choice([at, 0, 0x7FFFFFFF, len(compound.minifat_positions) + 3])
    put(out, compound.minifat_positions[at], 4, value)
    return out, "mini FAT entry %d -> %d" % (at, value)


COMPOUND_FAMILIES = {
    "cfb_sector_shift": damage_sector_shift,
    "cfb_fat_loop": damage_fat_loop,
    "cfb_fat_out_of_range": damage_fat_range,
    "cfb_difat": damage_difat,
    "cfb_directory_cycle": damage_directory_cycle,
    "cfb_stream_size": damage_stream_size,
    "cfb_duplicate_name": damage_duplicate_name,
    "cfb_mini_fat": damage_mini_fat,
}


# ---- variants

def variant(rng, data, table, family):
    """The bytes of one variant of DATA in FAMILY and what was done, or None."""
    try:
        compound = Compound(data)
    except ValueError:
        compound = None
    if family in COMPOUND_FAMILIES:
        return COMPOUND_FAMILIES[family](rng, data, compound) if compound else None
    if compound is None:
        damaged = BIFF_FAMILIES[family](rng, data, table, biff_version(data))
        return (bytes(damaged[0]), damaged[1]) if damaged else None
    index = compound.workbook()
    if index is None:
        return None
    stream = compound.read(index)
    damaged = BIFF_FAMILIES[family](rng, stream, table, biff_version(stream))
    if not damaged:
        return None
    try:
        return rebuilt(compound, index, bytes(damaged[0])), damaged[1]
    except ValueError:
        return None


def sources(paths):
    found = []
    for path in paths:
        if os.path.isdir(path):
            for folder, _, names in os.walk(path):
                found += [os.path.join(folder, n) for n in names if n.lower().endswith((".xls", ".xlw", ".xlsx", ".xlsm"))]
        elif os.path.isfile(path):
            found.append(path)
        else:
            sys.exit("damage: no file or folder " + path)
    return sorted(found)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    table = load_table()
    package_table = package_damage.load_table()
    files = sources(args.paths)
    if not files:
        sys.exit("damage: no .xls or .xlsx files in " + " ".join(args.paths))
    # Large files get a fifth of a small one's share: the run stays short, the damage the same.
    weights = [1.0 if os.path.getsize(f) <= 256 * 1024 else 0.2 for f in files]
    shares = [math.ceil(args.count * w / sum(weights)) for w in weights]
    workbook_families = list(BIFF_FAMILIES) + list(COMPOUND_FAMILIES)
    package_families = list(package_damage.PACKAGE_FAMILIES)
    os.makedirs(args.out, exist_ok=True)
    made = 0
    with open(os.path.join(args.out, "MANIFEST.tsv"), "w") as manifest:
        manifest.write("name\tfamily\tsource\tdamage\n")
        for path, share in zip(files, shares):
            data = open(path, "rb").read()
            is_package = data[:4] == b"PK\x03\x04"
            families = package_families if is_package else workbook_families
            rng = random.Random("%d:%s" % (args.seed, os.path.basename(path)))
            turn = zlib.crc32(path.encode())
            for _ in range(share):
                if made >= args.count:
                    break
                for attempt in range(len(families)):
                    family = families[(turn + attempt) % len(families)]
                    result = (package_damage.package_variant(rng, data, package_table, family) if is_package
                              else variant(rng, data, table, family))
                    if result:
                        break
                turn += attempt + 1
                if not result:
                    continue
                name = "%05d-%s.%s" % (made, family, "xlsx" if is_package else "xls")
                with open(os.path.join(args.out, name), "wb") as out:
                    out.write(result[0])
                manifest.write("%s\t%s\t%s\t%s\n" % (name, family, os.path.relpath(path), result[1]))
                made += 1
    print("damage: %d variants of %d files in %s" % (made, len(files), args.out))


if __name__ == "__main__":
    main()
