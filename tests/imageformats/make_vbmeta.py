#!/usr/bin/env python3
"""Builds vbmeta fixtures for the tests, independently of the program's code:
fields laid out with struct from the published layout, digests from hashlib,
signatures made by the openssl program.

make_vbmeta.py OUT --algorithm NAME [--key PEM] [--rollback N] [--flags N]
    [--release TEXT] [--prop KEY=VALUE]... [--cmdline TEXT]
    [--hash NAME:FILE:SALTHEX] [--hashtree NAME:FILE:SALTHEX:BLOCKSIZE]
    [--chain NAME:LOCATION:PEM] [--footer-on FILE [--partition-size N]]
    [--pubkey-out FILE] [--copy-descriptors VBMETA]

--hashtree appends the tree (top level first) to FILE, block aligned;
NAME:FILE:SALTHEX:BLOCKSIZE:ROOTS also appends forward error correction data
computed here (Reed-Solomon over GF(256), written out below), and with
--fec-header a FEC header after it as the fec tool stores one.
--footer-on appends the vbmeta and a footer to FILE instead of writing OUT;
--partition-size puts the footer at the end of N bytes (default: right after
the vbmeta's 4096-byte block, then one block for the footer).
--pubkey-out writes the public key blob of --key.
--copy-descriptors takes the descriptors of another vbmeta image as they are,
before the ones given here.
"""
import argparse
import hashlib
import struct
import subprocess
import sys

ALGORITHMS = {
    'NONE': (0, None, 0),
    'SHA256_RSA2048': (1, 'sha256', 2048), 'SHA256_RSA4096': (2, 'sha256', 4096),
    'SHA256_RSA8192': (3, 'sha256', 8192), 'SHA512_RSA2048': (4, 'sha512', 2048),
    'SHA512_RSA4096': (5, 'sha512', 4096), 'SHA512_RSA8192': (6, 'sha512', 8192),
}


def pad(data, multiple):
    return data + b'\0' * ((-len(data)) % multiple)


def key_blob(pem):
    out = subprocess.run(['openssl', 'rsa', '-in', pem, '-noout', '-modulus'], check=True,
                         capture_output=True, text=True).stdout
    n = int(out.strip().split('=', 1)[1], 16)
    bits = n.bit_length()
    n0inv = (-pow(n, -1, 2 ** 32)) % 2 ** 32
    rr = pow(2, 2 * bits, n)
    return struct.pack('>II', bits, n0inv) + n.to_bytes(bits // 8, 'big') + rr.to_bytes(bits // 8, 'big')


def descriptor(tag, body):
    body = pad(body, 8)
    return struct.pack('>QQ', tag, len(body)) + body


def hash_tree(data, block, salt):
    """dm-verity tree of data (its size a multiple of block): (root, tree)."""
    levels = []
    level = data
    while len(level) > block:
        digests = b''.join(hashlib.sha256(salt + level[i:i + block].ljust(block, b'\0')).digest()
                           for i in range(0, len(level), block))
        level = pad(digests, block)
        levels.append(level)
    root = hashlib.sha256(salt + level.ljust(block, b'\0')).digest()
    return root, b''.join(reversed(levels))


# GF(256) with the field polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11d).
GF_EXP = [0] * 512
GF_LOG = [0] * 256
_x = 1
for _i in range(255):
    GF_EXP[_i] = _x
    GF_LOG[_x] = _i
    _x <<= 1
    if _x & 0x100:
        _x ^= 0x11d
for _i in range(255, 512):
    GF_EXP[_i] = GF_EXP[_i - 255]


def gf_mul(a, b):
    if a == 0 or b == 0:
        return 0
    return GF_EXP[GF_LOG[a] + GF_LOG[b]]


def rs_generator(roots):
    """(x - a^0)(x - a^1)...(x - a^(roots-1)), highest power first."""
    g = [1]
    for i in range(roots):
        root = GF_EXP[i]
        nxt = g + [0]
        for k in range(len(g)):
            nxt[k + 1] ^= gf_mul(g[k], root)
        g = nxt
    return g


def gf_mul_table(c):
    return bytes(gf_mul(c, x) for x in range(256))


def xor(a, b):
    return (int.from_bytes(a, 'big') ^ int.from_bytes(b, 'big')).to_bytes(len(a), 'big')


def fec_data(data, roots):
    """FEC of data: RS(255, 255 - roots) codewords whose bytes are taken
    across the input, one stripe of rounds * 4096 bytes per data byte.

    Each codeword's parity is the remainder of message(x) * x^roots divided
    by the generator (message byte 0 the highest power), worked out by long
    division for all codewords at once: rem[i] holds coefficient i of every
    codeword, one byte per codeword."""
    rsn = 255 - roots
    blocks = -(-len(data) // 4096)
    rounds = -(-blocks // rsn)
    stripe = rounds * 4096
    data = data.ljust(rsn * stripe, b'\0')
    gen = rs_generator(roots)
    times = [gf_mul_table(g) for g in gen]
    rem = [data[j * stripe:(j + 1) * stripe] for j in range(rsn)] + [bytes(stripe)] * roots
    for i in range(rsn):
        for k in range(1, roots + 1):
            rem[i + k] = xor(rem[i + k], rem[i].translate(times[k]))
    out = bytearray(stripe * roots)
    for k in range(roots):
        out[k::roots] = rem[rsn + k]
    return bytes(out)


def main():
    p = argparse.ArgumentParser()
    p.add_argument('out')
    p.add_argument('--algorithm', default='NONE')
    p.add_argument('--key')
    p.add_argument('--rollback', type=int, default=0)
    p.add_argument('--flags', type=int, default=0)
    p.add_argument('--release', default='fixture 1.0')
    p.add_argument('--prop', action='append', default=[])
    p.add_argument('--cmdline', action='append', default=[])
    p.add_argument('--hash', action='append', default=[])
    p.add_argument('--hashtree', action='append', default=[])
    p.add_argument('--chain', action='append', default=[])
    p.add_argument('--footer-on')
    p.add_argument('--partition-size', type=int)
    p.add_argument('--pubkey-out')
    p.add_argument('--fec-header', action='store_true')
    p.add_argument('--copy-descriptors')
    a = p.parse_args()

    number, digest, bits = ALGORITHMS[a.algorithm]
    descs = b''
    if a.copy_descriptors:
        other = open(a.copy_descriptors, 'rb').read()
        auth_size, aux_size = struct.unpack('>QQ', other[12:28])
        offset, size = struct.unpack('>QQ', other[96:112])
        aux = other[256 + auth_size:256 + auth_size + aux_size]
        descs += aux[offset:offset + size]
    for prop in a.prop:
        k, v = prop.split('=', 1)
        k, v = k.encode(), v.encode()
        descs += descriptor(0, struct.pack('>QQ', len(k), len(v)) + k + b'\0' + v + b'\0')
    for item in a.hashtree:
        fields = item.split(':')
        name, path, salt, block = fields[:4]
        roots = int(fields[4]) if len(fields) > 4 else 0
        salt, block = bytes.fromhex(salt), int(block)
        data = open(path, 'rb').read()
        image = pad(data, block)
        root, tree = hash_tree(image, block, salt)
        written = pad(image + tree, 4096)
        fec = fec_data(written, roots) if roots else b''
        with open(path, 'wb') as f:
            f.write(written + fec if roots else image + tree)
            if roots and a.fec_header:
                h = struct.pack('<IIIIIQ', 0xFECFECFE, 0, 60, roots, len(fec), len(written))
                f.write(pad(h + hashlib.sha256(fec).digest(), 4096))
        alg = b'sha256'.ljust(32, b'\0')
        body = struct.pack('>IQQQIIIQQ', 1, len(image), len(image), len(tree), block, block, roots,
                           len(written) if roots else 0, len(fec)) + alg
        body += struct.pack('>IIII', len(name), len(salt), len(root), 0) + b'\0' * 60
        descs += descriptor(1, body + name.encode() + salt + root)
    for item in a.hash:
        name, path, salt = item.split(':')
        salt = bytes.fromhex(salt)
        data = open(path, 'rb').read()
        d = hashlib.sha256(salt + data).digest()
        body = struct.pack('>Q', len(data)) + b'sha256'.ljust(32, b'\0')
        body += struct.pack('>IIII', len(name), len(salt), len(d), 0) + b'\0' * 60
        descs += descriptor(2, body + name.encode() + salt + d)
    for text in a.cmdline:
        t = text.encode()
        descs += descriptor(3, struct.pack('>II', 0, len(t)) + t)
    for item in a.chain:
        name, location, pem = item.split(':')
        blob = key_blob(pem)
        body = struct.pack('>IIII', int(location), len(name), len(blob), 0) + b'\0' * 60
        descs += descriptor(4, body + name.encode() + blob)

    pub = key_blob(a.key) if a.key else b''
    if a.pubkey_out:
        open(a.pubkey_out, 'wb').write(pub)
    hash_size = {None: 0, 'sha256': 32, 'sha512': 64}[digest]
    sig_size = bits // 8
    if number == 0:
        pub = b''
    # Auxiliary block: descriptors, then the public key.
    aux = pad(descs + pub, 64)
    auth_size = len(pad(b'\0' * (hash_size + sig_size), 64))
    header = b'AVB0' + struct.pack('>IIQQI', 1, 0, auth_size, len(aux), number)
    header += struct.pack('>QQQQ', 0, hash_size, hash_size, sig_size)
    header += struct.pack('>QQQQQQ', len(descs), len(pub), len(descs) + len(pub), 0, 0, len(descs))
    header += struct.pack('>QII', a.rollback, a.flags, 0)
    header += a.release.encode().ljust(48, b'\0')
    header = header.ljust(256, b'\0')
    auth = b''
    if number:
        h = hashlib.new(digest, header + aux).digest()
        sig = subprocess.run(['openssl', 'dgst', '-' + digest, '-sign', a.key],
                             input=header + aux, check=True, capture_output=True).stdout
        assert len(sig) == sig_size
        auth = h + sig
    image = header + pad(auth, 64).ljust(auth_size, b'\0') + aux

    if a.footer_on:
        data = open(a.footer_on, 'rb').read()
        offset = len(pad(data, 4096))
        total = a.partition_size or offset + len(pad(image, 4096)) + 4096
        assert total >= offset + len(image) + 64
        footer = b'AVBf' + struct.pack('>IIQQQ', 1, 0, len(data), offset, len(image)) + b'\0' * 28
        out = pad(data, 4096) + pad(image, 4096)
        out += b'\0' * (total - 64 - len(out)) + footer
        open(a.footer_on, 'wb').write(out)
    else:
        open(a.out, 'wb').write(image)


if __name__ == '__main__':
    sys.exit(main())
