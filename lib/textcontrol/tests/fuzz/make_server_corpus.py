#!/usr/bin/env python3
"""Writes the seed corpus of scp_server_fuzz: lists of steps, each a control byte (session =
byte % 3, step = byte // 4 % 8) and its operands."""
import base64
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "server_corpus")


def control(kind, session):
    for c in range(256):
        if c % 3 == session and (c // 4) % 8 == kind:
            return c
    raise ValueError


def send(session, text):
    data = text.encode("utf-8") if isinstance(text, str) else text
    out = b""
    while data:
        piece, data = data[:96], data[96:]
        out += bytes([control(0, session), len(piece) - 1]) + piece
    return out


def timer(steps):
    return bytes([control(4, 0), steps])


def room(session, units, part=0):
    return bytes([control(5, session), units, part])


def files(deferred):
    return bytes([control(6, 0), 1 if deferred else 0])


def leave(session):
    return bytes([control(7, session)])


def checksum(data):
    total = 0
    for i in range(0, len(data) - 1, 2):
        total += data[i] | (data[i + 1] << 8)
    if len(data) % 2:
        total += data[-1]
    total = (total & 0xFFFF) + (total >> 16)
    return total & 0xFFFF


SEEDS = {
    "two_commands": send(0, "get A 0 0\nprmnum\n\n"),
    "json_switch": send(1, 'scpmode format json\n{"command":"get","address":"A","x":0,"y":0}\n'),
    "partial_room": room(0, 1, 3) + send(0, "devinfo version\ndevstatus runmode\n") + room(0, 200),
    "keepalive": send(2, "scpmode keepalive 1000\n") + timer(60) + timer(60),
    "meters": send(0, "mtrstart MTR:a 0\nmtrnum\nmtrinfo 0\n") + timer(10),
    "snapshots": send(1, "ssnum_ex scene\nssrecall_ex scene 1\nssupdate\nsscurrent\nssinfo 0\n"),
    "events": send(0, "event echo a b c\nlistitem colors 1\ndevmode test\nscpmode valuetype normalized\n"),
    "invalid_utf8": send(0, b"get a 0 0\n\xff prmnum\n\xc3"),
    "read_sync": files(False) + send(0, 'fopenr "a"\nfread "a" 0 512\nfread "a" 512 512\nfclose "a"\n'),
    "read_deferred": files(True) + send(1, 'fopenr "a"\n') + files(True) + send(1, 'fread "a" 0 100\n')
    + files(False) + send(1, 'fabort "a"\n'),
    "write": files(False) + send(2, 'fopenw "d/b" 3 %d\nfwrite "d/b" 0 3 4 %d %s\nfclose "d/b"\n'
                                 % (checksum(b"abc"), checksum(b"abc"), base64.b64encode(b"abc").decode())),
    "write_bad_sizes": send(0, 'fopenw "c" 3 0\nfwrite "c" 0 600 4 0 YWJj\nfwrite "c" 0 -1 4 0 YWJj\nfread "c" 0 513\n'),
    "leave_with_file": files(True) + send(1, 'fopenw "e" 1 0\n') + leave(1) + files(False),
    "json_file": send(0, 'scpmode format json\n{"command":"fopenr","path":"a"}\n'
                          '{"command":"fread","path":"a","startpos":0,"readbytes":512}\n'),
    "cut_line": send(0, "set A 0 0 ") + leave(0) + send(0, "5\n"),
}


def main():
    os.makedirs(HERE, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
