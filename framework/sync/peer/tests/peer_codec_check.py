#!/usr/bin/env python3
"""Checks the peer frame format from outside the program.

Connects to a data connection on HOST PORT (plain TCP), sends one plain and one
gzip frame built with the standard library only, and checks the replies: the
program answers each message with {"echo": <the message's "text">} and the
file it received under "file", in the same compression as the request.
"""
import gzip
import plistlib
import socket
import struct
import sys

MARKER = b"\x83\x00\x00"


def archive(root):
    objects = ["$null"]
    classes = {}

    def class_uid(name):
        if name not in classes:
            objects.append({"$classname": name, "$classes": [name, "NSObject"]})
            classes[name] = plistlib.UID(len(objects) - 1)
        return classes[name]

    def encode(value):
        if isinstance(value, str):
            objects.append(value)
            return plistlib.UID(len(objects) - 1)
        if isinstance(value, int):
            objects.append(value)
            return plistlib.UID(len(objects) - 1)
        index = len(objects)
        objects.append(None)
        if isinstance(value, dict):
            keys = [encode(k) for k in value]
            values = [encode(v) for v in value.values()]
            objects[index] = {"NS.keys": keys, "NS.objects": values, "$class": class_uid("NSDictionary")}
        elif isinstance(value, list):
            objects[index] = {"NS.objects": [encode(v) for v in value], "$class": class_uid("NSArray")}
        else:
            raise TypeError(type(value))
        return plistlib.UID(index)

    top = encode(root)
    return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": top},
                           "$objects": objects}, fmt=plistlib.FMT_BINARY)


def unarchive(data):
    plist = plistlib.loads(data)
    assert plist["$archiver"] == "NSKeyedArchiver", plist["$archiver"]
    objects = plist["$objects"]

    def decode(uid):
        value = objects[uid.data]
        if isinstance(value, dict):
            name = objects[value["$class"].data]["$classname"]
            if "NS.keys" in value:
                return {decode(k): decode(v) for k, v in zip(value["NS.keys"], value["NS.objects"])}
            if "NS.objects" in value:
                return [decode(v) for v in value["NS.objects"]]
            raise ValueError("unexpected class " + name)
        return value

    return decode(plist["$top"]["root"])


def frame(message, files, compress):
    entries = [{"name": name, "file": name + ".bin", "size": len(data)} for name, data in sorted(files.items())]
    envelope = {"authorizationID": "python", "application": "codec-check", "version": "1",
                "message": message, "files": entries}
    block = archive(envelope)
    if compress:
        block = gzip.compress(block)
    body = b"".join(data for _, data in sorted(files.items()))
    return MARKER + (b"\x02" if compress else b"\x01") + struct.pack(">QQ", len(block), len(block) + len(body)) \
        + block + body


def read_exactly(sock, length):
    data = b""
    while len(data) < length:
        chunk = sock.recv(length - len(data))
        if not chunk:
            raise EOFError("connection closed after %d of %d bytes" % (len(data), length))
        data += chunk
    return data


def read_frame(sock):
    marker = read_exactly(sock, 4)
    assert marker[:3] == MARKER and marker[3] in (1, 2), marker
    archive_length, total_length = struct.unpack(">QQ", read_exactly(sock, 16))
    block = read_exactly(sock, archive_length)
    if marker[3] == 2:
        assert block[:2] == b"\x1f\x8b", "a compressed reply holds a gzip stream"
        block = gzip.decompress(block)
    envelope = unarchive(block)
    files = {}
    for entry in envelope["files"]:
        files[entry["name"]] = read_exactly(sock, entry["size"])
    assert total_length == archive_length + sum(len(f) for f in files.values()), "T = N + sizes"
    return marker[3] == 2, envelope, files


def main():
    host, port = sys.argv[1], int(sys.argv[2])
    with socket.create_connection((host, port), timeout=20) as sock:
        for compress, text in ((False, "plain"), (True, "compressed")):
            payload = text.encode() * 1000
            sock.sendall(frame({"text": text, "count": 3}, {"file": payload}, compress))
            compressed, envelope, files = read_frame(sock)
            assert compressed == compress, "answered in kind"
            assert envelope["message"] == {"echo": text}, envelope["message"]
            assert files == {"file": payload}, "file bytes travel unchanged"
        sock.sendall(MARKER + b"\x00")
    print("peer codec check passed")


if __name__ == "__main__":
    main()
