#!/usr/bin/env python3
"""An independent reader of the upgrade package format, written from
docs/formats/package.md alone. It checks a package the way the document says
and prints what it holds as JSON:

    read_package.py PACKAGE [EXTRACT_DIR]

{"version": [1, 0], "list_sha256": ..., "entries": [{"name", "main_type",
"sub_type", "offset", "size", "sha256"}, ...]}. With EXTRACT_DIR it also
writes each entry and image.cfg there. Exit status 1 and a message on
standard error when the package breaks a rule.
"""

import hashlib
import json
import os
import struct
import sys

MAGIC = b"IWPK\r\n\x1a\n"
ALIGN = 4096


def make_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0x82F63B78 if c & 1 else c >> 1
        table.append(c)
    return table


TABLE = make_table()


def crc32c(data, crc=0):
    c = crc ^ 0xFFFFFFFF
    t = TABLE
    for b in data:
        c = (c >> 8) ^ t[(c ^ b) & 0xFF]
    return c ^ 0xFFFFFFFF


class Bad(Exception):
    pass


def align(x):
    return (x + ALIGN - 1) // ALIGN * ALIGN


def plain_name(name):
    return name not in (b"", b".", b"..") and not any(c in name for c in (b"/", b"\\", b"\0"))


def parse_list(text):
    """Returns [(file, main_type, sub_type)] of every entry line."""
    if text.startswith(b"\xef\xbb\xbf"):
        text = text[3:]
    entries = []
    for number, raw in enumerate(text.split(b"\n"), 1):
        line = raw.strip(b" \t\r\f\v")
        if not line or line[:1] in (b"#", b";"):
            continue
        if line[:1] == b"[":
            if not line.endswith(b"]") or len(line) < 3:
                raise Bad("list line %d: bad section header" % number)
            continue
        fields = {}
        i = 0
        while True:
            while i < len(line) and line[i:i + 1] in (b" ", b"\t", b"\r", b"\f", b"\v"):
                i += 1
            if i >= len(line):
                break
            start = i
            while i < len(line) and (line[i:i + 1].isalnum() or line[i:i + 1] == b"_"):
                i += 1
            key = line[start:i]
            if not key:
                raise Bad("list line %d: no key" % number)
            while i < len(line) and line[i:i + 1] in (b" ", b"\t"):
                i += 1
            if line[i:i + 1] != b"=":
                raise Bad("list line %d: no =" % number)
            i += 1
            while i < len(line) and line[i:i + 1] in (b" ", b"\t"):
                i += 1
            if line[i:i + 1] != b'"':
                raise Bad("list line %d: no opening quote" % number)
            end = line.find(b'"', i + 1)
            if end < 0:
                raise Bad("list line %d: no closing quote" % number)
            if key in fields:
                raise Bad("list line %d: %r twice" % (number, key))
            fields[key] = line[i + 1:end]
            i = end + 1
        if b"file" not in fields or not plain_name(fields[b"file"]):
            raise Bad("list line %d: no plain file name" % number)
        entries.append((fields[b"file"], fields.get(b"main_type", b""), fields.get(b"sub_type", b"")))
    return entries


def read_package(path, extract_dir=None):
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        head = f.read(128)
        if len(head) < 128 or head[:8] != MAGIC:
            raise Bad("not a package")
        (major, minor, header_size, count, record_size, alignment, flags, table_offset, table_size,
         list_offset, list_size, data_offset, total_size, table_crc, list_crc) = struct.unpack_from(
            "<HHIIIII QQQQQQ II", head, 8)
        header_crc, = struct.unpack_from("<I", head, 124)
        if major != 1:
            raise Bad("version %d" % major)
        if crc32c(head[:124]) != header_crc:
            raise Bad("header checksum")
        if (header_size, record_size, alignment, flags, table_offset) != (128, 48, 4096, 0, 128):
            raise Bad("header fields")
        if table_size < count * 48 or list_offset != table_offset + table_size:
            raise Bad("table size or list offset")
        if data_offset != align(list_offset + list_size) or total_size < data_offset:
            raise Bad("data offset or total size")
        if size != total_size:
            raise Bad("file is %d bytes, header says %d" % (size, total_size))

        f.seek(table_offset)
        table = f.read(table_size)
        if crc32c(table) != table_crc:
            raise Bad("table checksum")
        pool = table[count * 48:]

        def pool_string(offset, length):
            if offset + length > len(pool):
                raise Bad("string outside the pool")
            return pool[offset:offset + length]

        entries = []
        end = data_offset
        names = set()
        for i in range(count):
            (offset, length, crc, rflags, name_off, name_len, main_off, main_len, sub_off,
             sub_len) = struct.unpack_from("<QQIIIIIIII", table, i * 48)
            name = pool_string(name_off, name_len)
            if rflags != 0 or not plain_name(name) or name in names:
                raise Bad("record %d" % i)
            names.add(name)
            if offset != align(end) or offset + length > total_size:
                raise Bad("record %d is out of place" % i)
            entries.append({"name": name, "main_type": pool_string(main_off, main_len),
                            "sub_type": pool_string(sub_off, sub_len), "offset": offset,
                            "size": length, "crc": crc})
            end = offset + length
        if end != total_size:
            raise Bad("the last entry does not end the file")

        f.seek(list_offset)
        image_list = f.read(list_size)
        if crc32c(image_list) != list_crc:
            raise Bad("list checksum")
        distinct = []
        seen = set()
        for e in parse_list(image_list):
            if e[0] not in seen:
                seen.add(e[0])
                distinct.append(e)
        if distinct != [(e["name"], e["main_type"], e["sub_type"]) for e in entries]:
            raise Bad("the table does not match the list")

        # Padding and data.
        end = list_offset + list_size
        gaps = [(end, data_offset)]
        end = data_offset
        for e in entries:
            gaps.append((end, e["offset"]))
            end = e["offset"] + e["size"]
        for start, stop in gaps:
            f.seek(start)
            if f.read(stop - start).strip(b"\0"):
                raise Bad("non-zero padding at %d" % start)
        if extract_dir:
            os.makedirs(extract_dir, exist_ok=True)
        for e in entries:
            f.seek(e["offset"])
            data = f.read(e["size"])
            if crc32c(data) != e["crc"]:
                raise Bad("data checksum of %r" % e["name"])
            e["sha256"] = hashlib.sha256(data).hexdigest()
            if extract_dir:
                with open(os.path.join(extract_dir, os.fsdecode(e["name"])), "wb") as out:
                    out.write(data)
        if extract_dir:
            with open(os.path.join(extract_dir, "image.cfg"), "wb") as out:
                out.write(image_list)

    return {
        "version": [major, minor],
        "list_sha256": hashlib.sha256(image_list).hexdigest(),
        "entries": [{"name": e["name"].decode("utf-8"), "main_type": e["main_type"].decode("utf-8"),
                     "sub_type": e["sub_type"].decode("utf-8"), "offset": e["offset"],
                     "size": e["size"], "sha256": e["sha256"]} for e in entries],
    }


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        result = read_package(sys.argv[1], sys.argv[2] if len(sys.argv) == 3 else None)
    except Bad as e:
        print("bad package: %s" % e, file=sys.stderr)
        return 1
    print(json.dumps(result, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
