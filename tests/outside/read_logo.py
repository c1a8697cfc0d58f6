#!/usr/bin/env python3
"""An independent reader of the logo resource image, written from
docs/formats/logo.md alone:

    read_logo.py IMAGE

prints {"entries": [{"name", "size", "sha256"}, ...]} as JSON, or exits 1 with
a message when the image breaks a rule.
"""

import hashlib
import json
import os
import struct
import sys

from read_package import Bad, crc32c


def align(x, a):
    return (x + a - 1) // a * a


def read_logo(path):
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        head = f.read(64)
        if len(head) < 64 or head[:8] != b"IWLG\r\n\x1a\n":
            raise Bad("not a logo image")
        major, minor, header_size, count, dir_size, data_offset, total, dir_crc = struct.unpack_from(
            "<HHIIIQQI", head, 8)
        header_crc, = struct.unpack_from("<I", head, 60)
        if major != 1 or header_size != 64 or crc32c(head[:60]) != header_crc:
            raise Bad("header")
        if data_offset != align(64 + dir_size, 16) or total != size:
            raise Bad("sizes")
        directory = f.read(dir_size)
        if len(directory) != dir_size or crc32c(directory) != dir_crc:
            raise Bad("directory checksum")
        f.seek(64 + dir_size)
        if f.read(data_offset - 64 - dir_size).strip(b"\0"):
            raise Bad("padding after the directory")
        entries = []
        pos = 0
        end = data_offset
        previous = None
        for _ in range(count):
            offset, length, crc, name_length, flags = struct.unpack_from("<QQIHH", directory, pos)
            name = directory[pos + 24:pos + 24 + name_length]
            record_end = pos + 24 + align(name_length, 8)
            if (flags or not 1 <= name_length <= 255 or len(name) != name_length
                    or directory[pos + 24 + name_length:record_end].strip(b"\0")):
                raise Bad("record")
            if name in (b".", b"..") or any(c in name for c in (b"/", b"\\", b"\0")):
                raise Bad("name")
            if previous is not None and not previous < name:
                raise Bad("order")
            if offset != align(end, 16) or offset + length > total:
                raise Bad("place")
            f.seek(end)
            if f.read(offset - end).strip(b"\0"):
                raise Bad("padding")
            data = f.read(length)
            if crc32c(data) != crc:
                raise Bad("data checksum of %r" % name)
            entries.append({"name": name.decode("utf-8"), "size": length,
                            "sha256": hashlib.sha256(data).hexdigest()})
            previous = name
            end = offset + length
            pos = record_end
        if pos != dir_size or end != total:
            raise Bad("end")
    return {"entries": entries}


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    try:
        print(json.dumps(read_logo(sys.argv[1]), indent=1))
    except Bad as e:
        print("bad logo image: %s" % e, file=sys.stderr)
        sys.exit(1)
