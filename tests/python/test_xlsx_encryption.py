"""Password-protected packages: the encrypted corpus packages against msoffcrypto-tool's
decryption of them, packages encrypted here (encrypted_packages.py) from corpus packages
in every scheme, hash and key size we read, checked by msoffcrypto-tool where it can
decrypt them; refusals (no password, a wrong one, an unsupported scheme, a damaged or
changed package) as for encrypted .xls files; the built-in password; the terminal's
prompt; Python's password arguments."""

import json
import os
import struct
import subprocess

import olefile
import pytest

import qvorn
import qvorn.xlrd
from corpus import qvorn_command, run_qvorn, run_qvorn_answering_the_prompt
from encrypted_packages import agile, agile_streams, compound_file, standard, standard_streams

XLSX_CORPUS = os.environ.get("QVORN_CORPUS_XLSX", "")
AGILE_256_SHA512 = "Agile encryption, AES, 256-bit key, SHA-512"
STANDARD_128 = "Standard encryption, AES, 128-bit key"

# The corpus's encrypted packages msoffcrypto-tool decrypts, with their passwords.
CORPUS_ENCRYPTED = [
    ("edr__agile_AES256_SHA512_CBC_pwd_password.xlsx", "password", AGILE_256_SHA512),
    ("xlsxpopulate__in.xlsx", "open sesame", AGILE_256_SHA512),
    ("edr__standard_AES128_SHA1_ECB_pwd_password.xlsx", "password", STANDARD_128),
    ("excelize__encryptAES.xlsx", "password", STANDARD_128),
    ("poi__protected_passtika.xlsx", "tika", STANDARD_128),
]


def corpus_package(name):
    path = os.path.join(XLSX_CORPUS, name)
    if not os.path.isfile(path):
        pytest.fail("QVORN_CORPUS_XLSX does not hold %s" % name)
    return path


def password_file(tmp_path, password):
    path = tmp_path / "password.txt"
    path.write_text(password + "\n", encoding="utf-8")
    return str(path)


def dumped(path, args=(), env=None):
    result = run_qvorn(["dump"] + list(args) + [path], 65001) if env is None else subprocess.run(
        [qvorn_command(), "dump"] + list(args) + [path], capture_output=True, env=dict(os.environ, QVORN_ACP="65001", **env))
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout.decode("utf-8"))


def peer_decrypts(source, password, target):
    result = subprocess.run(["msoffcrypto-tool", "-p", password, source, target], capture_output=True)
    return result.returncode == 0


def refusal(args, path):
    """(exit status, the one line said) of `qvorn info` refusing the file."""
    result = run_qvorn(["info"] + args + [path], 65001)
    stderr = result.stderr.decode("utf-8")
    assert result.stdout == b"" and stderr.count("\n") == 1, (result.stdout, stderr)
    assert stderr.startswith("qvorn: %s: " % path), stderr
    return result.returncode, stderr[len("qvorn: %s: " % path):].rstrip("\n")


@pytest.mark.parametrize("name, password, scheme", CORPUS_ENCRYPTED)
def test_corpus_packages_read_as_the_peer_decrypts_them(tmp_path, name, password, scheme):
    path = corpus_package(name)
    clear = str(tmp_path / "clear.xlsx")
    assert peer_decrypts(path, password, clear)
    assert dumped(path, ["--password-file", password_file(tmp_path, password)]) == dumped(clear)
    info = run_qvorn(["info", "--password", password, path], 65001)
    assert info.returncode == 0, info.stderr
    assert ("  encryption    %s\n" % scheme).encode() in info.stdout
    assert b"  format        Office Open XML" in info.stdout


def test_des_corpus_package_reads_as_its_aes_twin_decrypted_by_the_peer(tmp_path):
    """msoffcrypto-tool decrypts no DES; the same workbook under AES it does. Our DES
    read passes the package's HMAC and every entry's CRC-32 on the way."""
    clear = str(tmp_path / "clear.xlsx")
    assert peer_decrypts(corpus_package("edr__agile_AES256_SHA512_CBC_pwd_password.xlsx"), "password", clear)
    des = corpus_package("edr__agile_DES_MD5_CBC_pwd_password.xlsx")
    assert dumped(des, ["--password", "password"]) == dumped(clear)
    info = run_qvorn(["info", "--password", "password", des], 65001)
    assert b"  encryption    Agile encryption, DES, 64-bit key, MD5\n" in info.stdout


# The DES family, which msoffcrypto-tool does not decrypt: made here, read by us.
@pytest.mark.parametrize("cipher, key_bits, hash_algorithm", [
    ("DES", 64, "MD5"), ("3DES", 192, "SHA1"), ("3DES_112", 128, "SHA256")])
def test_made_des_packages_open_with_their_password(tmp_path, cipher, key_bits, hash_algorithm):
    clear = corpus_package("poi__57893-many-merges.xlsx")  # some segments, and chunks of work
    sealed = write(tmp_path / "sealed.xlsx", made(clear, "agile", hash_algorithm, key_bits, cipher=cipher))
    assert dumped(sealed, ["--password", PASSWORD]) == dumped(clear)
    info = run_qvorn(["info", "--password", PASSWORD, sealed], 65001).stdout.decode("utf-8")
    assert "  encryption    Agile encryption, %s, %d-bit key, %s\n" % (
        cipher, key_bits, hash_algorithm.replace("SHA", "SHA-")) in info
    status, said = refusal(["--password", PASSWORD + "!"], sealed)
    assert (status, said) == (3, "wrong password")


@pytest.mark.parametrize("name, args, status, said", [
    ("edr__agile_AES256_SHA512_CBC_pwd_password.xlsx", [], 3, "needs a password"),
    ("edr__agile_AES256_SHA512_CBC_pwd_password.xlsx", ["--password", "Password"], 3, "wrong password"),
    ("edr__standard_AES128_SHA1_ECB_pwd_password.xlsx", [], 3, "needs a password"),
    ("poi__protected_passtika.xlsx", ["--password", "tika "], 3, "wrong password"),
    ("calamine__pass_protected.xlsx", ["--password", "password"], 3, "wrong password"),
    # Its EncryptedPackage stream's sectors end before the size the directory gives it.
    ("poi__extenxls_pwd123.xlsx", ["--password", "pwd123"], 1,
     "the encryption is damaged: the encrypted package's streams do not hold up"),
])
def test_corpus_packages_refused_as_encrypted_xls_files_are(name, args, status, said):
    got_status, got = refusal(args, corpus_package(name))
    assert got_status == status and got.startswith(said), got


# (scheme, hash, key bits, whether msoffcrypto-tool decrypts it): it pads no short hash
# to a longer key and fails on 192-bit Agile keys, so those are ours alone.
MADE_SCHEMES = [
    ("agile", "SHA512", 256, True),
    ("agile", "SHA384", 256, True),
    ("agile", "SHA256", 128, True),
    ("agile", "SHA1", 128, True),
    ("agile", "SHA512", 192, False),
    ("agile", "SHA1", 256, False),
    ("standard", None, 128, True),
    ("standard", None, 192, True),
    ("standard", None, 256, True),
]
PASSWORD = "Pässwort 密码"


def made(source, scheme, hash_algorithm, key_bits, password=PASSWORD, **options):
    """`source` encrypted; Agile with 10,000 spins (the corpus's packages have Office's
    100,000), which spares the Python hashing of the maker and the peer."""
    with open(source, "rb") as f:
        package = f.read()
    if scheme == "agile":
        return agile(package, password, hash_algorithm, key_bits, **dict({"spin_count": 10000}, **options))
    return standard(package, password, key_bits)


def write(path, data):
    path.write_bytes(data)
    return str(path)


@pytest.mark.parametrize("scheme, hash_algorithm, key_bits, peer", MADE_SCHEMES)
@pytest.mark.parametrize("source", ["calamine__date.xlsx", "edr__Test_git_issue_68_NullSheetPath.xlsm"])
def test_made_packages_open_with_their_password(tmp_path, source, scheme, hash_algorithm, key_bits, peer):
    clear = corpus_package(source)
    sealed = write(tmp_path / ("sealed" + os.path.splitext(source)[1]), made(clear, scheme, hash_algorithm, key_bits))
    if peer:
        assert peer_decrypts(sealed, PASSWORD, str(tmp_path / "peer.xlsx"))
        assert (tmp_path / "peer.xlsx").read_bytes() == open(clear, "rb").read()
    assert dumped(sealed, ["--password-file", password_file(tmp_path, PASSWORD)]) == dumped(clear)
    info = run_qvorn(["info", "--password", PASSWORD, sealed], 65001).stdout.decode("utf-8")
    described = ("Agile encryption, AES, %d-bit key, %s" % (key_bits, hash_algorithm.replace("SHA", "SHA-"))
                 if scheme == "agile" else "Standard encryption, AES, %d-bit key" % key_bits)
    assert "  encryption    %s\n" % described in info


@pytest.fixture(scope="module")
def large_sealed(tmp_path_factory):
    """A 2 MB corpus package (eight chunks of the decryption's work) under both schemes."""
    folder = tmp_path_factory.mktemp("large")
    clear = corpus_package("miniexcel__TestIssue772.xlsx")
    sealed = {scheme: write(folder / (scheme + ".xlsx"), made(clear, scheme, "SHA512", 256 if scheme == "agile" else 128))
              for scheme in ("agile", "standard")}
    return clear, sealed


@pytest.mark.parametrize("scheme", ["agile", "standard"])
def test_large_package_decrypts_the_same_on_one_thread_and_many(tmp_path, large_sealed, scheme):
    clear, sealed = large_sealed
    assert peer_decrypts(sealed[scheme], PASSWORD, str(tmp_path / "peer.xlsx"))
    assert (tmp_path / "peer.xlsx").read_bytes() == open(clear, "rb").read()
    expected = dumped(clear)
    args = ["--password", PASSWORD]
    for threads in ("1", "16"):
        assert dumped(sealed[scheme], args, {"QVORN_READ_THREADS": threads}) == expected, threads
    assert dumped(sealed[scheme], args) == expected


def flip(offset):
    def tamper(stream):
        changed = bytearray(stream)
        changed[offset] ^= 0x01
        return bytes(changed)
    return tamper


def with_size(size):
    return lambda stream: struct.pack("<Q", size) + stream[8:]


@pytest.mark.parametrize("tamper, said", [
    # A byte of the third segment, of the last one, and of the size: the HMAC of the
    # stream fails.
    (flip(8 + 2 * 4096 + 17), "the encrypted package fails its data integrity check"),
    (flip(-1), "the encrypted package fails its data integrity check"),
    (with_size(4000), "the encrypted package fails its data integrity check"),
    # A size past the bytes present is refused before anything is allocated or decrypted.
    (with_size(1 << 62), "the encrypted package claims 4611686018427387904 bytes, but its stream holds"),
    (with_size(0xFFFFFFFFFFFFFFFF), "the encrypted package claims 18446744073709551615 bytes"),
])
def test_changed_agile_package_is_refused(tmp_path, tamper, said):
    source = corpus_package("poi__57893-many-merges.xlsx")
    sealed = write(tmp_path / "changed.xlsx", made(source, "agile", "SHA512", 256, tamper=tamper))
    status, got = refusal(["--password", PASSWORD], sealed)
    assert status == 1 and got.startswith("the encryption is damaged: " + said), got


def test_changed_corpus_package_is_refused_and_python_says_so(tmp_path):
    """A real package with one byte of its encrypted data changed in place."""
    changed = tmp_path / "changed.xlsx"
    changed.write_bytes(open(corpus_package("xlsxpopulate__in.xlsx"), "rb").read())
    ole = olefile.OleFileIO(str(changed), write_mode=True)
    stream = bytearray(ole.openstream("EncryptedPackage").read())
    stream[4096 + 100] ^= 0x80
    ole.write_stream("EncryptedPackage", bytes(stream))
    ole.close()
    status, got = refusal(["--password", "open sesame"], str(changed))
    assert status == 1 and "fails its data integrity check" in got, got
    with pytest.raises(qvorn.EncryptedError, match="data integrity"):
        qvorn.read(str(changed), password="open sesame")


@pytest.mark.parametrize("size_change, said", [
    (+4096, "the encryption is damaged: the encrypted package claims"),
    # A package cut short inside: the decrypted ZIP container does not hold up.
    (-600, "the decrypted package: "),
])
def test_standard_package_with_a_wrong_size_is_refused(tmp_path, size_change, said):
    source = corpus_package("calamine__date.xlsx")
    data = made(source, "standard", None, 128)
    # The size lies at the start of EncryptedPackage, the only stream of 4096 bytes and more.
    ole_path = write(tmp_path / "sized.xlsx", data)
    ole = olefile.OleFileIO(ole_path, write_mode=True)
    stream = ole.openstream("EncryptedPackage").read()
    size = struct.unpack("<Q", stream[:8])[0]
    ole.write_stream("EncryptedPackage", struct.pack("<Q", size + size_change) + stream[8:])
    ole.close()
    status, got = refusal(["--password", PASSWORD], ole_path)
    assert status == 1 and got.startswith(said), got


def replaced(old, new):
    def change(info):
        assert old in info
        return info.replace(old, new, 1)
    return change


def at(offset, packed):
    return lambda info: info[:offset] + packed + info[offset + len(packed):]


UNSUPPORTED = "encrypted with an unsupported scheme: "
DAMAGED = "the encryption is damaged: "
CERTIFICATE = b"http://schemas.microsoft.com/office/2006/keyEncryptor/certificate"
PASSWORD_URI = b"http://schemas.microsoft.com/office/2006/keyEncryptor/password"


@pytest.mark.parametrize("scheme, change, said", [
    ("agile", replaced(b'cipherAlgorithm="AES"', b'cipherAlgorithm="RC2"'), UNSUPPORTED + "Agile encryption with the cipher RC2"),
    ("agile", replaced(b'cipherAlgorithm="AES"', b'cipherAlgorithm="DES"'), DAMAGED + "a key of 256 bits for DES"),
    ("agile", replaced(b'blockSize="16"', b'blockSize="8"'), DAMAGED + "a block size that is not AES's"),
    ("agile", replaced(b"ChainingModeCBC", b"ChainingModeCFB"), UNSUPPORTED + "Agile encryption with ChainingModeCFB"),
    ("agile", replaced(b'hashAlgorithm="SHA512"', b'hashAlgorithm="SHA3"'), UNSUPPORTED + "Agile encryption with the hash SHA3"),
    ("agile", replaced(b'uri="' + PASSWORD_URI, b'uri="' + CERTIFICATE), UNSUPPORTED + "a package encrypted for certificates only"),
    ("agile", at(0, struct.pack("<HH", 4, 3)), UNSUPPORTED + "extensible encryption"),
    ("agile", at(0, struct.pack("<HH", 9, 9)), UNSUPPORTED + "encryption version 9.9"),
    ("agile", replaced(b'keyBits="256"', b'keyBits="255"'), DAMAGED + "a key of 255 bits for AES"),
    ("agile", replaced(b'hashSize="64"', b'hashSize="20"'), DAMAGED + "the hash size does not match the hash"),
    ("agile", replaced(b'saltSize="16"', b'saltSize="17"'), DAMAGED + "the salt size does not match the salt"),
    ("agile", replaced(b'saltValue="', b'saltValue="@@'), DAMAGED + "saltValue is not base64"),
    ("agile", replaced(b'spinCount="1000"', b'spinCount="10000001"'), DAMAGED + "a spin count past 10,000,000"),
    ("agile", replaced(b'spinCount="1000"', b'spinCount="-1"'), DAMAGED + "the attribute spinCount is not a count"),
    ("agile", replaced(b'encryptedKeyValue="', b'encryptedKeyValue="AAAA'), DAMAGED + "the attribute encryptedKeyValue has the wrong length"),
    ("agile", replaced(b'encryptedHmacKey="', b'encryptedHmacKey="AAAA'), DAMAGED + "the attribute encryptedHmacKey has the wrong length"),
    ("agile", replaced(b"<keyData ", b"<keyDatum "), DAMAGED + "the encryption description has no keyData"),
    ("agile", replaced(b"<?xml", b'<!DOCTYPE encryption [<!ENTITY e "x">]><?xml'), DAMAGED + "EncryptionInfo, line 1"),
    ("agile", lambda info: info[:200], DAMAGED + "EncryptionInfo, line 2: unclosed token"),
    ("agile", lambda info: info[:6], DAMAGED + "the EncryptionInfo stream is cut short"),
    ("standard", at(12, struct.pack("<I", 0x04)), DAMAGED + "the encryption header's flags contradict each other"),
    ("standard", at(20, struct.pack("<I", 0x6603)), UNSUPPORTED + "Standard encryption with the cipher id 0x6603"),
    ("standard", at(24, struct.pack("<I", 0x800C)), UNSUPPORTED + "Standard encryption with a hash other than SHA-1"),
    ("standard", at(20, struct.pack("<I", 0x6801)), UNSUPPORTED + "Standard encryption with RC4"),
    ("standard", at(28, struct.pack("<I", 256)), DAMAGED + "the key size does not match the cipher"),
    ("standard", at(8, struct.pack("<I", 0x7FFFFFFF)), DAMAGED + "the EncryptionInfo stream is cut short"),
    ("standard", lambda info: info[:-1], DAMAGED + "the EncryptionInfo stream is cut short"),
])
def test_damaged_or_unsupported_encryption_info_is_named(tmp_path, scheme, change, said):
    package = open(corpus_package("calamine__date.xlsx"), "rb").read()
    info, stream = (agile_streams(package, PASSWORD, spin_count=1000) if scheme == "agile"
                    else standard_streams(package, PASSWORD))
    sealed = write(tmp_path / "changed.xlsx", compound_file([("EncryptionInfo", change(info)),
                                                             ("EncryptedPackage", stream)]))
    status, got = refusal(["--password", PASSWORD], sealed)
    assert status == 1 and got.startswith(said), got


def test_names_the_file_gives_are_shown_printable_and_cut_short(tmp_path):
    package = open(corpus_package("calamine__date.xlsx"), "rb").read()
    info, stream = agile_streams(package, PASSWORD, spin_count=10)
    info = info.replace(b"ChainingModeCBC", "Chaining&#10;&#9;\u00e9".encode() + b"x" * 80, 1)
    sealed = write(tmp_path / "named.xlsx", compound_file([("EncryptionInfo", info), ("EncryptedPackage", stream)]))
    assert refusal([], sealed) == (1, UNSUPPORTED + "Agile encryption with Chaining????" + "x" * 28)


def test_built_in_password_opens_without_asking(tmp_path):
    source = corpus_package("calamine__date.xlsx")
    sealed = write(tmp_path / "read-only.xlsx", made(source, "agile", "SHA512", 256, password="VelvetSweatshop"))
    info = run_qvorn(["info", sealed], 65001)
    assert info.returncode == 0, info.stderr
    assert b"  encryption    %s, the built-in default password\n" % AGILE_256_SHA512.encode() in info.stdout
    assert dumped(sealed) == dumped(source)
    # The setting names another built-in password, or none.
    assert subprocess.run([qvorn_command(), "info", sealed], capture_output=True,
                          env=dict(os.environ, QVORN_DEFAULT_PASSWORD="")).returncode == 3
    other = write(tmp_path / "other.xlsx", made(source, "standard", None, 128, password="Kennwort"))
    assert subprocess.run([qvorn_command(), "info", other], capture_output=True,
                          env=dict(os.environ, QVORN_DEFAULT_PASSWORD="Kennwort")).returncode == 0


def test_a_terminal_is_asked_for_the_password_without_echo():
    status, out, shown = run_qvorn_answering_the_prompt(["info", corpus_package("poi__protected_passtika.xlsx")], "tika")
    assert status == 0
    assert ("  encryption    %s\n" % STANDARD_128).encode() in out
    assert b"tika\r\n" not in shown  # typed, not shown


def xls_encryption_error():
    """The exception an encrypted .xls without its password raises, for comparison."""
    with pytest.raises(Exception) as raised:
        qvorn.read(os.path.join(os.environ["QVORN_CORPUS"], "biff8", "poi__password.xls"))
    return type(raised.value)


def test_python_takes_the_password_as_for_xls(tmp_path):
    source = corpus_package("edr__Test_git_issue_68_NullSheetPath.xlsm")
    sealed = write(tmp_path / "sealed.xlsm", made(source, "agile", "SHA256", 128))
    ours, clear = qvorn.read(sealed, password=PASSWORD), qvorn.read(source)
    assert ours.sheet_names == clear.sheet_names
    assert [s.values() for s in ours.sheets] == [s.values() for s in clear.sheets]
    for password in (None, "wrong"):
        with pytest.raises(xls_encryption_error(), match="needs a password" if password is None else "wrong password"):
            qvorn.read(sealed, password=password)

    expected = qvorn.read_excel(source, sheet_name=None)
    for given in (sealed, open(sealed, "rb").read()):  # a path, and the file's bytes
        frames = qvorn.read_excel(given, sheet_name=None, password=PASSWORD)
        assert list(frames) == list(expected)
        for name in frames:
            assert frames[name].equals(expected[name]), name
    with pytest.raises(qvorn.EncryptedError):
        qvorn.read_excel(sealed)

    # qvorn.xlrd reads what the control reads (clear packages it refuses as xlrd 2.0 does).
    book = qvorn.xlrd.open_workbook(sealed, password=PASSWORD)
    assert [[s.row_values(r) for r in range(s.nrows)] for s in book.sheets()] == [s.values() for s in clear.sheets]
    with pytest.raises(qvorn.xlrd.XLRDError, match="encrypted"):
        qvorn.xlrd.open_workbook(sealed)


def test_control_reads_the_package_with_its_password_and_writes_it_plain(tmp_path):
    import xlrd
    sealed = corpus_package("edr__agile_AES256_SHA512_CBC_pwd_password.xlsx")
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    assert ctrl.Read(sealed) is False and ctrl.Worksheets.Count == 0
    ctrl.Password = "Password"
    assert ctrl.Read(sealed) is False and ctrl.Worksheets.Count == 0
    ctrl.Password = "password"
    assert ctrl.Read(sealed) is True
    # Read the plain package the peer decrypts, and write both as .xls: the same workbook.
    clear = str(tmp_path / "clear.xlsx")
    assert peer_decrypts(sealed, "password", clear)
    plain = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    assert plain.Read(clear) is True
    ours, theirs = str(tmp_path / "ours.xls"), str(tmp_path / "theirs.xls")
    assert ctrl.Write(ours) is True and plain.Write(theirs) is True
    books = [xlrd.open_workbook(p) for p in (ours, theirs)]
    assert books[0].sheet_names() == books[1].sheet_names()
    assert [[s.row_values(r) for r in range(s.nrows)] for s in books[0].sheets()] == \
        [[s.row_values(r) for r in range(s.nrows)] for s in books[1].sheets()]
