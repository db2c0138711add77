"""Writes and checks exchange files with Python's plistlib, a reader independent of libplist.

  exchange_check.py write STATE PATH
  exchange_check.py verify STATE PATH NAME_FILE BEFORE AFTER

verify checks that PATH holds STATE's dictionary with one note appended to the raw
entries: its name and amount are the UTF-8 texts of NAME_FILE's two NUL-separated
parts, its date an instant between BEFORE and AFTER (Unix seconds)."""
import datetime
import plistlib
import random
import sys

RAW = "ZVRawUnclassifiedTransactions"
RECORDS = "ZVUnclassifiedTransactions"


def earlier_notes():
    return [
        {"date": datetime.datetime(2024, 3, 1, 14, 35, 0), "name": "Bakery", "amount": "4,20"},
        {"date": datetime.datetime(2024, 3, 2, 8, 0, 5), "name": "", "amount": ""},
    ]


def archive():
    generator = random.Random(7)
    return b"bplist00" + bytes(generator.randrange(256) for _ in range(4096))


def unknown_keys():
    return {
        "aString": "Grüße & <tags> \"quoted\" ☕ 𝄞",
        "anEmptyString": "",
        "anInteger": 42,
        "aNegativeInteger": -9000000000,
        "aLargeInteger": 2**63 - 1,
        "aReal": 0.1,
        "aLargeReal": 1e300,
        "aTrue": True,
        "aFalse": False,
        "aDate": datetime.datetime(1999, 12, 31, 23, 59, 59),
        "anOldDate": datetime.datetime(1950, 6, 1, 12, 0, 0),
        "aLaterDate": datetime.datetime(2100, 1, 1, 0, 0, 0),
        "someData": bytes(range(256)),
        "emptyData": b"",
        "anArray": [1, "two", [3.5, {"four": [b"\x00"]}], {}, []],
        "aDictionary": {"nested": {"deeper": {"deepest": [True, False]}}, "empty": {}},
    }


STATES = {
    "none": None,
    "withoutRawKey": lambda: {RECORDS: archive(), "Other": "kept"},
    "earlierNotes": lambda: {RAW: earlier_notes()},
    "everything": lambda: {RECORDS: archive(), RAW: earlier_notes(), **unknown_keys()},
}


def same(a, b):
    """Equality that tells booleans from numbers and integers from reals."""
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def verify(state, path, name_file, before, after):
    expected = STATES[state]() if STATES[state] else {}
    with open(path, "rb") as f:
        head = f.read(6)
        f.seek(0)
        if head == b"bplist":
            return "the file is a binary property list"
        actual = plistlib.load(f, fmt=plistlib.FMT_XML)
    if not isinstance(actual, dict):
        return "the root is not a dictionary"
    wanted_keys = set(expected) | {RAW}
    if set(actual) != wanted_keys:
        return "keys %s, expected %s" % (sorted(actual), sorted(wanted_keys))
    for key in expected:
        if key != RAW and not same(actual[key], expected[key]):
            return "key %s changed: %r" % (key, actual[key])
    raw = actual[RAW]
    earlier = expected.get(RAW, [])
    if not isinstance(raw, list) or len(raw) != len(earlier) + 1:
        return "the raw entries are %r" % (raw,)
    if not same(raw[:-1], earlier):
        return "the earlier raw entries changed: %r" % (raw[:-1],)
    note = raw[-1]
    with open(name_file, "rb") as f:
        name, amount = f.read().decode("utf-8").split("\0")
    if set(note) != {"date", "name", "amount"}:
        return "the note has the keys %s" % sorted(note)
    if note["name"] != name or note["amount"] != amount:
        return "the note is %r" % (note,)
    if not isinstance(note["date"], datetime.datetime):
        return "the note's date is %r" % (note["date"],)
    stamp = note["date"].replace(tzinfo=datetime.timezone.utc).timestamp()
    if not (int(before) <= stamp <= int(after)):
        return "the note's date %s is not between %s and %s" % (stamp, before, after)
    return None


def main(argv):
    if argv[1] == "write":
        with open(argv[3], "wb") as f:
            plistlib.dump(STATES[argv[2]](), f, fmt=plistlib.FMT_XML)
        return 0
    problem = verify(argv[2], argv[3], argv[4], argv[5], argv[6])
    if problem:
        print(problem)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
