"""Damaged variants of .xlsx packages for scripts/damage.py: the ZIP container (lying
local and central sizes and offsets, cut deflate streams, duplicate names, bombs) and the
XML of its parts (cut elements, document types with entities, deep nesting, references
past the grid, indexes past their tables, counts of billions). The table of attributes and
values is fuzz/damage/package_damage_table.def, which the libFuzzer custom mutator uses too.
Each family takes (rng, data, table) and gives (bytes, what was done) or None."""

import os
import re
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "fuzz", "damage", "package_damage_table.def")
PART_LIMIT = 64 << 20


def load_table(path=TABLE):
    table = {}
    for line in open(path):
        match = re.match(r'\s*PACKAGE_(\w+)\(((?:"[^"]*"|[^)"])*)\)', line)
        if not match:
            continue
        fields = [m.group(1) if m.group(1) is not None else int(m.group(2))
                  for m in re.finditer(r'"([^"]*)"|(-?\d+)', match.group(2))]
        table.setdefault(match.group(1), []).append(fields[0] if len(fields) == 1 else tuple(fields))
    return table


def get(data, pos, width):
    return int.from_bytes(data[pos:pos + width], "little")


def put(buffer, pos, width, value):
    buffer[pos:pos + width] = (value & ((1 << (8 * width)) - 1)).to_bytes(width, "little")


# ---- the container

class Layout:
    """Where a ZIP container's end record and central and local headers lie, read leniently.
    Raises ValueError where the directory does not hold together."""

    def __init__(self, data):
        self.data = data
        at = data.rfind(b"PK\x05\x06", max(0, len(data) - 22 - 0xFFFF))
        if at < 0 or at + 22 > len(data):
            raise ValueError("no end record")
        self.end = at
        self.entries = []
        pos = get(data, at + 16, 4)
        for _ in range(get(data, at + 10, 2)):
            if pos + 46 > len(data) or data[pos:pos + 4] != b"PK\x01\x02":
                raise ValueError("central directory")
            name_length = get(data, pos + 28, 2)
            extra = get(data, pos + 30, 2) + get(data, pos + 32, 2)
            local = get(data, pos + 42, 4)
            if local + 30 > len(data) or data[local:local + 4] != b"PK\x03\x04":
                raise ValueError("local header")
            start = local + 30 + get(data, local + 26, 2) + get(data, local + 28, 2)
            entry = {"central": pos, "local": local, "data": start, "method": get(data, pos + 10, 2),
                     "compressed": get(data, pos + 20, 4), "size": get(data, pos + 24, 4),
                     "name": data[pos + 46:pos + 46 + name_length].decode("utf-8", "replace")}
            if start + entry["compressed"] > len(data):
                raise ValueError("entry past the file")
            self.entries.append(entry)
            pos += 46 + name_length + extra

    def content(self, entry):
        raw = self.data[entry["data"]:entry["data"] + entry["compressed"]]
        if entry["method"] == 0:
            return raw
        if entry["method"] != 8:
            raise ValueError("method")
        inflater = zlib.decompressobj(-15)
        out = inflater.decompress(raw, PART_LIMIT)
        if not inflater.eof:
            raise ValueError("does not inflate")
        return out

    def parts(self):
        """[(name, content, deflated)] of every entry."""
        return [(e["name"], self.content(e), e["method"] == 8) for e in self.entries]


def deflated(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def build_zip(parts, local_names=None, compressed=None):
    """A container of PARTS [(name, content, deflated)]; LOCAL_NAMES may give a local
    header a name of its own, COMPRESSED the deflated bytes already made (by index)."""
    out, central = bytearray(), bytearray()
    for i, (name, content, deflate) in enumerate(parts):
        body = (compressed or {}).get(i) or (deflated(content) if deflate else content)
        crc = zlib.crc32(content)
        local_name = ((local_names or {}).get(i) or name).encode()
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8 if deflate else 0, 0, 0x21, crc, len(body),
                           len(content), len(local_name), 0) + local_name + body
        encoded = name.encode()
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8 if deflate else 0, 0, 0x21, crc,
                               len(body), len(content), len(encoded), 0, 0, 0, 0, 0, offset) + encoded
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(parts), len(parts), len(central), len(out), 0)
    return bytes(out + central + end)


def lying_size(rng, data, size):
    """A size other than SIZE (which is 0 where a data descriptor follows the entry)."""
    choices = [0, 1, max(size - 1, 0), size + 1, size * 2, 0x7FFFFFFF, 0xFFFFFFFF, len(data), 0xFFFFFFFE]
    return rng.choice([c for c in choices if c != size])


def zip_local_size(rng, data, table, layout):
    entry = rng.choice(layout.entries)
    field, word = rng.choice([(18, "compressed"), (22, "uncompressed")])
    out = bytearray(data)
    value = lying_size(rng, data, get(data, entry["local"] + field, 4))
    put(out, entry["local"] + field, 4, value)
    return out, "%s: local %s size -> %d" % (entry["name"], word, value)


def zip_central_size(rng, data, table, layout):
    entry = rng.choice(layout.entries)
    (field, local), word = rng.choice([((20, 18), "compressed"), ((24, 22), "uncompressed")])
    out = bytearray(data)
    value = lying_size(rng, data, get(data, entry["central"] + field, 4))
    put(out, entry["central"] + field, 4, value)
    both = rng.random() < 0.33
    if both:
        put(out, entry["local"] + local, 4, value)
    return out, "%s: central %s size -> %d%s" % (entry["name"], word, value, " (and local)" if both else "")


def zip_offset(rng, data, table, layout):
    entry, other = rng.choice(layout.entries), rng.choice(layout.entries)
    out = bytearray(data)
    how = rng.choice(["local header", "directory offset", "directory size", "entry count"])
    if how == "local header":
        value = rng.choice([other["local"], entry["local"] + 1, entry["data"], len(data), 0xFFFFFFFF, 0])
        put(out, entry["central"] + 42, 4, value)
        return out, "%s: local header offset -> %d" % (entry["name"], value)
    if how == "directory offset":
        value = rng.choice([0, entry["central"] + 1, layout.end, len(data), 0xFFFFFFFF, other["data"]])
        put(out, layout.end + 16, 4, value)
    elif how == "directory size":
        size = get(data, layout.end + 12, 4)
        value = rng.choice([0, max(size - 1, 0), size + 1, 0xFFFFFFFF, len(data)])
        put(out, layout.end + 12, 4, value)
    else:
        count = len(layout.entries)
        value = rng.choice([0, max(count - 1, 0), count + 1, 0xFFFF])
        put(out, layout.end + rng.choice([8, 10]), 2, value)
    return out, "end record: %s -> %d" % (how, value)


def zip_cut_deflate(rng, data, table, layout):
    streams = [e for e in layout.entries if e["method"] == 8 and e["compressed"] > 2]
    if not streams:
        return None
    entry = rng.choice(streams)
    how = rng.choice(["file ends in it", "end cut", "bytes changed"])
    if how == "file ends in it":
        at = entry["data"] + rng.randint(1, entry["compressed"] - 1)
        return bytearray(data[:at]), "%s: the file ends %d bytes into its deflate stream" % (entry["name"], at - entry["data"])
    if how == "end cut":
        parts = layout.parts()
        index = layout.entries.index(entry)
        raw = data[entry["data"]:entry["data"] + entry["compressed"]]
        cut = rng.randint(1, min(entry["compressed"] - 1, 64))
        return bytearray(build_zip(parts, compressed={index: raw[:-cut]})), \
            "%s: the last %d bytes of its deflate stream gone, the sizes saying so" % (entry["name"], cut)
    out = bytearray(data)
    for _ in range(4):
        out[entry["data"] + rng.randrange(entry["compressed"])] ^= rng.randint(1, 255)
    return out, "%s: four bytes of its deflate stream changed" % entry["name"]


def zip_duplicate_name(rng, data, table, layout):
    if len(layout.entries) < 2:
        return None
    parts = layout.parts()
    source, target = rng.sample(range(len(parts)), 2)
    name = parts[source][0]
    how = rng.choice(["renamed", "local header renamed", "second entry"])
    if how == "renamed":
        parts[target] = (name,) + parts[target][1:]
        return bytearray(build_zip(parts)), "%s renamed %s" % (layout.entries[target]["name"], name)
    if how == "local header renamed":
        return bytearray(build_zip(parts, local_names={target: name})), \
            "%s: its local header names %s" % (parts[target][0], name)
    parts.append((name,) + parts[target][1:])
    return bytearray(build_zip(parts)), "a second %s holding %s" % (name, parts[target][0])


_BOMBS = {}


def bomb_content(kind):
    """(inflated size, deflated bytes, CRC-32) of a sheet that deflates about a thousand to
    one: 'over the floor' passes the size past which the ratio is checked, 'rows' stays
    below it with a million rows that each hold a cell."""
    if kind not in _BOMBS:
        head = b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
        row, size = {"over the floor": (b"<row/>", 96 << 20), "rows": (b"<row><c><v>1</v></c></row>", 30 << 20)}[kind]
        compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
        body, crc = compressor.compress(head), zlib.crc32(head)
        block = row * (65536 // len(row))
        total = len(head)
        while total < size:
            body += compressor.compress(block)
            crc = zlib.crc32(block, crc)
            total += len(block)
        tail = b"</sheetData></worksheet>"
        body += compressor.compress(tail) + compressor.flush()
        _BOMBS[kind] = (total + len(tail), body, zlib.crc32(tail, crc))
    return _BOMBS[kind]


def zip_bomb(rng, data, table, layout):
    parts = layout.parts()
    sheets = [i for i, p in enumerate(parts) if "worksheets/" in p[0]]
    index = rng.choice(sheets or range(len(parts)))
    kind = rng.choice(["over the floor", "rows"])
    size, body, crc = bomb_content(kind)
    parts[index] = (parts[index][0], b"", True)
    out = bytearray(build_zip(parts, compressed={index: body}))
    fixed = Layout(bytes(out)).entries[index]
    # The true CRC-32, and the true size or a lie: the read must stop on the ratio or the
    # size, never on the checksum alone.
    claimed = rng.choice([size, size, 4096])
    for header, offset in ((fixed["central"], 16), (fixed["local"], 14)):
        put(out, header + offset, 4, crc)
        put(out, header + offset + 8, 4, claimed)
    return out, "%s: a bomb (%s) of %d bytes in %d, claiming %d" % (parts[index][0], kind, size, len(body), claimed)


ZIP_FAMILIES = {
    "zip_local_size": zip_local_size,
    "zip_central_size": zip_central_size,
    "zip_offset": zip_offset,
    "zip_cut_deflate": zip_cut_deflate,
    "zip_duplicate_name": zip_duplicate_name,
    "zip_bomb": zip_bomb,
}


# ---- the XML of one part

def start_tags(text, element):
    """Positions just past the name of each start tag of ELEMENT (any namespace prefix)."""
    return [m.end() for m in re.finditer(r"<(?:[\w.-]+:)?%s(?=[\s/>])" % re.escape(element), text)]


def set_attribute(rng, text, element, attribute, value):
    tags = start_tags(text, element)
    if not tags:
        return None
    tag = rng.choice(tags)
    close = text.find(">", tag)
    if close < 0:
        return None
    match = re.compile(r"(?<![\w:.-])%s\s*=\s*(\"[^\"]*\"|'[^']*')" % re.escape(attribute)).search(text, tag, close)
    if match:
        return text[:match.start(1) + 1] + value + text[match.end(1) - 1:]
    return text[:tag] + ' %s="%s"' % (attribute, value) + text[tag:]


def attribute_family(kind, values):
    def damage(rng, text, table):
        for _ in range(8):
            element, attribute = rng.choice(table[kind])
            value = rng.choice(table[values])
            damaged = set_attribute(rng, text, element, attribute, value)
            if damaged is not None:
                return damaged, "<%s %s=\"%s\">" % (element, attribute, value)
        return None
    return damage


def root_content(text):
    match = re.search(r"<[^?!][^>]*>", text)
    return match.end() if match else None


def xml_cut(rng, text, table):
    if len(text) < 2:
        return None
    at = rng.randint(1, len(text) - 1)
    if rng.random() < 0.75:
        tag = text.find("<", at)
        if tag >= 0:
            at = min(len(text) - 1, tag + 1 + rng.randrange(12))
    return text[:at], "cut at %d of %d" % (at, len(text))


def xml_entity(rng, text, table):
    root = text.find("<")
    if root < 0:
        return None
    if text.startswith("<?", root):
        end = text.find("?>", root)
        root = 0 if end < 0 else end + 2
    declaration = rng.choice(table["DOCTYPE"])
    text = text[:root] + declaration + text[root:]
    uses = [i + 3 for i in (text.find(t, root + len(declaration)) for t in ("<t>", "<v>", "<f>")) if i >= 0]
    use = min(uses) if uses else root_content(text)
    if use is not None:
        text = text[:use] + "&e;" + text[use:]
    return text, declaration[:60]


def xml_deep_nesting(rng, text, table):
    at = root_content(text)
    if at is None:
        return None
    if rng.random() < 0.5:
        other = text.find(">", rng.randint(at, len(text)))
        if other >= 0:
            at = other + 1
    element, depth = rng.choice(table["NEST"]), rng.choice(table["NEST_DEPTH"])
    closed = rng.random() < 0.5
    nest = "<%s>" % element * depth + ("</%s>" % element * depth if closed else "")
    return text[:at] + nest + text[at:], "%d <%s> nested at %d%s" % (depth, element, at, "" if closed else ", never closed")


def xml_string_index(rng, text, table):
    cells = [m.end() for m in re.finditer(r't="s"[^>]*>\s*<v>', text)]
    if not cells:
        return None
    start = rng.choice(cells)
    end = text.find("</v>", start)
    if end < 0:
        return None
    value = rng.choice(table["STRING_INDEX_VALUE"])
    return text[:start] + value + text[end:], "a shared string cell's index %s -> %s" % (text[start:end], value)


XML_FAMILIES = {
    "xml_cut": xml_cut,
    "xml_entity": xml_entity,
    "xml_deep_nesting": xml_deep_nesting,
    "xml_reference": attribute_family("REFERENCE", "REFERENCE_VALUE"),
    "xml_row_column": attribute_family("NUMBER", "NUMBER_VALUE"),
    "xml_index": attribute_family("INDEX", "INDEX_VALUE"),
    "xml_count": attribute_family("COUNT", "COUNT_VALUE"),
    "xml_string_index": xml_string_index,
}

# The parts each XML family prefers, in the order tried: where the damage reaches the reader.
PREFERRED_PARTS = ("worksheets/", "sharedStrings", "styles", "workbook.xml", ".rels", "[Content_Types]")


def xml_family(family):
    def damage(rng, data, table, layout):
        parts = layout.parts()
        candidates = [i for i, p in enumerate(parts) if p[0].endswith((".xml", ".rels"))]
        if not candidates:
            return None
        rng.shuffle(candidates)
        candidates.sort(key=lambda i: next((k for k, w in enumerate(PREFERRED_PARTS) if w in parts[i][0]), 99)
                        if rng.random() < 0.7 else 99)
        for index in candidates[:6]:
            name, content, deflate = parts[index]
            text = content.decode("utf-8", "surrogateescape")
            damaged = XML_FAMILIES[family](rng, text, table)
            if damaged:
                parts[index] = (name, damaged[0].encode("utf-8", "surrogateescape"), deflate)
                return bytearray(build_zip(parts)), "%s: %s" % (name, damaged[1])
        return None
    return damage


PACKAGE_FAMILIES = dict(ZIP_FAMILIES, **{name: xml_family(name) for name in XML_FAMILIES})


def package_variant(rng, data, table, family):
    """The bytes of one variant of the package DATA in FAMILY and what was done, or None."""
    try:
        layout = Layout(data)
        if not layout.entries:
            return None
        damaged = PACKAGE_FAMILIES[family](rng, data, table, layout)
    except (ValueError, zlib.error):
        return None
    return (bytes(damaged[0]), damaged[1]) if damaged else None
