#!/usr/bin/env python3
"""The recovery key list expected for X.509 certificates, computed apart from
dumpkey: the key numbers come from the openssl command, the arithmetic from
Python's own integers.

    expected_keylist.py CERT...

prints the list (entries joined by ",\\n", a final "\\n").
"""

import re
import subprocess
import sys


def openssl(*args):
    return subprocess.run(["openssl", *args], check=True, capture_output=True, text=True).stdout


def words(value, count):
    return ",".join(str((value >> (32 * i)) & 0xFFFFFFFF) for i in range(count))


def entry(path):
    text = openssl("x509", "-in", path, "-noout", "-text")
    algorithm = re.search(r"Signature Algorithm: (\S+)", text).group(1)
    sha256 = algorithm in ("sha256WithRSAEncryption", "ecdsa-with-SHA256")
    if "rsaEncryption" in text:
        n = int(openssl("x509", "-in", path, "-noout", "-modulus").strip().split("=")[1], 16)
        e = int(re.search(r"Exponent: (\d+)", text).group(1))
        bits = n.bit_length()
        prefix = {(3, False): "", (65537, False): "v2 ", (3, True): "v3 ", (65537, True): "v4 "}[(e, sha256)]
        n0inv = (-pow(n, -1, 1 << 32)) % (1 << 32)
        rr = pow(1 << bits, 2, n)
        count = bits // 32
        return "%s{%d,0x%x,{%s},{%s}}" % (prefix, count, n0inv, words(n, count), words(rr, count))
    # EC P-256: the public point 04 || X || Y from the key's text dump.
    dump = openssl("x509", "-in", path, "-noout", "-pubkey")
    point_text = subprocess.run(["openssl", "ec", "-pubin", "-noout", "-text"], input=dump, check=True,
                                capture_output=True, text=True).stdout
    hexes = re.search(r"pub:\s*((?:[0-9a-f]{2}:?\s*)+)", point_text).group(1)
    point = bytes(int(h, 16) for h in re.findall(r"[0-9a-f]{2}", hexes))
    assert point[0] == 4 and len(point) == 65
    x, y = point[1:33], point[33:65]
    le = lambda b: ",".join(str(c) for c in reversed(b))
    return "v5 {32,{%s},{%s}}" % (le(x), le(y))


print(",\n".join(entry(p) for p in sys.argv[1:]))
