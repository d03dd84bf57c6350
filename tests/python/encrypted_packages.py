#!/usr/bin/python3
"""Password-protected packages made from clear ones, for the tests and benchmarks: Agile
and Standard encryption written with Python's hashlib and hmac and the AES of Debian's
python3-cryptography, in a compound file of our own making (version 4, 4096-byte
sectors). Independent of the C++ reader; msoffcrypto-tool, which cannot encrypt, checks
that it decrypts what this writes.

    encrypted_packages.py agile|standard CLEAR.xlsx OUT.xlsx PASSWORD [HASH KEYBITS]
"""

import base64
import hashlib
import hmac
import os
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HASHES = {"SHA1": "sha1", "SHA256": "sha256", "SHA384": "sha384", "SHA512": "sha512", "MD5": "md5"}
SEGMENT = 4096

# Agile's block keys.
VERIFIER_INPUT = bytes.fromhex("fea7d2763b4b9e79")
VERIFIER_VALUE = bytes.fromhex("d7aa0f6d3061344e")
ENCRYPTED_KEY = bytes.fromhex("146e0be7abacd0d6")
HMAC_KEY = bytes.fromhex("5fb2ad010cb9e1f6")
HMAC_VALUE = bytes.fromhex("a0677f02b22c8433")


# Agile's ciphers: (the algorithm of python3-cryptography, block size). Triple DES with
# one key is DES; with two, K1 K2 K1.
CIPHERS = {"AES": (algorithms.AES, 16), "DES": (algorithms.TripleDES, 8), "3DES": (algorithms.TripleDES, 8),
           "3DES_112": (algorithms.TripleDES, 8)}


def _aes(key, data, iv=None, cipher_name="AES"):
    mode = modes.CBC(iv) if iv is not None else modes.ECB()
    op = Cipher(CIPHERS[cipher_name][0](key), mode).encryptor()
    return op.update(data) + op.finalize()


def _padded(data, block=16):
    return data + b"\0" * (-len(data) % block)


def _fitted(data, size):
    return data[:size] if len(data) >= size else data + b"\x36" * (size - len(data))


def _iterated(hash_name, salt, password, spin_count):
    h = hashlib.new(hash_name, salt + password.encode("utf-16-le")).digest()
    for i in range(spin_count):
        h = hashlib.new(hash_name, struct.pack("<I", i) + h).digest()
    return h


def agile(package, password, hash_algorithm="SHA512", key_bits=256, spin_count=100000, tamper=None, cipher="AES"):
    """The compound file of `package` under Agile encryption. `tamper(stream) -> stream`
    changes the EncryptedPackage stream after its HMAC was taken."""
    info, stream = agile_streams(package, password, hash_algorithm, key_bits, spin_count, tamper, cipher)
    return compound_file([("EncryptionInfo", info), ("EncryptedPackage", stream)])


def agile_streams(package, password, hash_algorithm="SHA512", key_bits=256, spin_count=100000, tamper=None,
                  cipher="AES"):
    """The EncryptionInfo and EncryptedPackage streams of `package` under Agile encryption."""
    name = HASHES[hash_algorithm]
    block = CIPHERS[cipher][1]
    aes = lambda key, data, iv: _aes(key, _padded(data, block), iv, cipher)
    digest_size = hashlib.new(name).digest_size
    key_bytes = key_bits // 8
    package_key = os.urandom(key_bytes)
    data_salt = os.urandom(16)
    password_salt = os.urandom(16)

    stream = bytearray(struct.pack("<Q", len(package)))
    for index, start in enumerate(range(0, len(package), SEGMENT)):
        iv = _fitted(hashlib.new(name, data_salt + struct.pack("<I", index)).digest(), block)
        stream += aes(package_key, package[start:start + SEGMENT], iv)
    stream = bytes(stream)

    hashed = _iterated(name, password_salt, password, spin_count)

    def password_key(block_key):
        return _fitted(hashlib.new(name, hashed + block_key).digest(), key_bytes)

    verifier = os.urandom(16)
    password_iv = _fitted(password_salt, block)
    encrypted_input = aes(password_key(VERIFIER_INPUT), verifier, password_iv)
    encrypted_value = aes(password_key(VERIFIER_VALUE), hashlib.new(name, verifier).digest(), password_iv)
    encrypted_key = aes(password_key(ENCRYPTED_KEY), package_key, password_iv)

    def data_iv(block_key):
        return _fitted(hashlib.new(name, data_salt + block_key).digest(), block)

    hmac_key = os.urandom(digest_size)
    hmac_value = hmac.new(hmac_key, stream, name).digest()
    encrypted_hmac_key = aes(package_key, hmac_key, data_iv(HMAC_KEY))
    encrypted_hmac_value = aes(package_key, hmac_value, data_iv(HMAC_VALUE))
    if tamper:
        stream = tamper(stream)

    b64 = lambda b: base64.b64encode(b).decode("ascii")
    params = ('saltSize="16" blockSize="%d" keyBits="%d" hashSize="%d" cipherAlgorithm="%s" '
              'cipherChaining="ChainingModeCBC" hashAlgorithm="%s"' % (block, key_bits, digest_size, cipher,
                                                                        hash_algorithm))
    xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
           '<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption" '
           'xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           '<keyData %s saltValue="%s"/>'
           '<dataIntegrity encryptedHmacKey="%s" encryptedHmacValue="%s"/>'
           '<keyEncryptors><keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           '<p:encryptedKey spinCount="%d" %s saltValue="%s" encryptedVerifierHashInput="%s" '
           'encryptedVerifierHashValue="%s" encryptedKeyValue="%s"/>'
           '</keyEncryptor></keyEncryptors></encryption>'
           % (params, b64(data_salt), b64(encrypted_hmac_key), b64(encrypted_hmac_value), spin_count, params,
              b64(password_salt), b64(encrypted_input), b64(encrypted_value), b64(encrypted_key)))
    return struct.pack("<HHI", 4, 4, 0x40) + xml.encode("utf-8"), stream


def standard(package, password, key_bits=128):
    """The compound file of `package` under Standard encryption (AES-ECB, SHA-1)."""
    info, stream = standard_streams(package, password, key_bits)
    return compound_file([("EncryptionInfo", info), ("EncryptedPackage", stream)])


def standard_streams(package, password, key_bits=128):
    """The EncryptionInfo and EncryptedPackage streams of `package` under Standard encryption."""
    salt = os.urandom(16)
    hashed = hashlib.sha1(_iterated("sha1", salt, password, 50000) + b"\0\0\0\0").digest()
    x1 = hashlib.sha1(bytes(b ^ 0x36 for b in hashed) + b"\x36" * 44).digest()
    x2 = hashlib.sha1(bytes(b ^ 0x5C for b in hashed) + b"\x5c" * 44).digest()
    key = (x1 + x2)[:key_bits // 8]
    verifier = os.urandom(16)
    encrypted_verifier = _aes(key, verifier)
    encrypted_hash = _aes(key, _padded(hashlib.sha1(verifier).digest(), 32))
    algorithm = {128: 0x660E, 192: 0x660F, 256: 0x6610}[key_bits]
    provider = "Microsoft Enhanced RSA and AES Cryptographic Provider\0".encode("utf-16-le")
    header = struct.pack("<8I", 0x24, 0, algorithm, 0x8004, key_bits, 0x18, 0, 0) + provider
    info = (struct.pack("<HHII", 4, 2, 0x24, len(header)) + header + struct.pack("<I", 16) + salt +
            encrypted_verifier + struct.pack("<I", 20) + encrypted_hash)
    stream = struct.pack("<Q", len(package)) + _aes(key, _padded(package))
    return info, stream


FREE, END, FAT_SECTOR = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
SECTOR, MINI, CUTOFF = 4096, 64, 4096


def compound_file(streams):
    """A version 4 compound file whose root holds `streams` [(name, bytes)]: streams under
    4096 bytes in the mini stream, the others in sectors of their own."""
    mini = bytearray()
    mini_fat = []
    big = []  # (entry index, bytes)
    starts = {}
    for index, (name, data) in enumerate(streams, start=1):
        if len(data) < CUTOFF:
            first = len(mini) // MINI
            count = max(1, -(-len(data) // MINI))
            mini_fat += [first + i + 1 for i in range(count - 1)] + [END]
            mini += _padded(data, MINI) if data else b"\0" * MINI
            starts[index] = first
        else:
            big.append((index, data))
    sectors = lambda n: -(-n // SECTOR)
    # Order of the sectors after the header: FAT, directory, mini FAT, mini stream, streams.
    directory_count = sectors((len(streams) + 1) * 128)
    mini_fat_count = sectors(len(mini_fat) * 4) if mini_fat else 0
    mini_count = sectors(len(mini))
    data_counts = [sectors(len(data)) for _, data in big]
    others = directory_count + mini_fat_count + mini_count + sum(data_counts)
    fat_count = 1
    while fat_count * (SECTOR // 4) < fat_count + others:
        fat_count += 1
    assert fat_count <= 109, "no DIFAT sectors written"
    fat = [FAT_SECTOR] * fat_count
    next_sector = fat_count

    def chain(count):
        nonlocal next_sector
        first = next_sector
        fat.extend([first + i + 1 for i in range(count - 1)] + [END])
        next_sector += count
        return first

    directory_start = chain(directory_count)
    mini_fat_start = chain(mini_fat_count) if mini_fat_count else END
    mini_start = chain(mini_count) if mini_count else END
    for (index, _), count in zip(big, data_counts):
        starts[index] = chain(count)
    fat += [FREE] * (fat_count * (SECTOR // 4) - len(fat))

    def entry(name, kind, color, left, right, child, start, size):
        encoded = name.encode("utf-16-le") + b"\0\0"
        return (encoded.ljust(64, b"\0") + struct.pack("<HBBIII", len(encoded), kind, color, left, right, child) +
                b"\0" * 16 + b"\0" * 4 + b"\0" * 16 + struct.pack("<IQ", start, size))

    # The tree: the names in the format's order (shorter first, then by upper case), the
    # middle one at the top, the others as a chain to its left and right.
    order = sorted(range(1, len(streams) + 1), key=lambda i: (len(streams[i - 1][0]), streams[i - 1][0].upper()))
    top = len(order) // 2
    left = {order[i]: order[i - 1] for i in range(1, top + 1)}
    right = {order[i]: order[i + 1] for i in range(top, len(order) - 1)}
    directory = entry("Root Entry", 5, 1, FREE, FREE, order[top], mini_start, len(mini))
    for index, (name, data) in enumerate(streams, start=1):
        directory += entry(name, 2, 1 if index == order[top] else 0, left.get(index, FREE), right.get(index, FREE),
                           FREE, starts[index], len(data))
    directory = _padded(directory, SECTOR)

    header = (bytes.fromhex("d0cf11e0a1b11ae1") + b"\0" * 16 +
              struct.pack("<HHHHH", 0x3E, 4, 0xFFFE, 12, 6) + b"\0" * 6 +
              struct.pack("<IIIIIIIII", directory_count, fat_count, directory_start, 0, CUTOFF, mini_fat_start,
                          mini_fat_count, END, 0) +
              struct.pack("<109I", *([i for i in range(fat_count)] + [FREE] * (109 - fat_count))))
    out = bytearray(header.ljust(SECTOR, b"\0"))
    out += struct.pack("<%dI" % len(fat), *fat)
    out += directory
    if mini_fat_count:
        table = mini_fat + [FREE] * (mini_fat_count * (SECTOR // 4) - len(mini_fat))
        out += struct.pack("<%dI" % len(table), *table)
    out += _padded(bytes(mini), SECTOR)
    for (_, data), count in zip(big, data_counts):
        out += _padded(data, SECTOR)
    return bytes(out)


def main(argv):
    scheme, clear, target, password = argv[1:5]
    with open(clear, "rb") as f:
        package = f.read()
    if scheme == "agile":
        hash_algorithm = argv[5] if len(argv) > 5 else "SHA512"
        key_bits = int(argv[6]) if len(argv) > 6 else 256
        made = agile(package, password, hash_algorithm, key_bits)
    else:
        made = standard(package, password, int(argv[5]) if len(argv) > 5 else 128)
    with open(target, "wb") as f:
        f.write(made)


if __name__ == "__main__":
    main(sys.argv)
