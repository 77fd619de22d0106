#!/usr/bin/env python3
"""Writes the seed corpus: byte 0 chooses RAW (even) or JSON (odd) and the chunking, the rest is
what a client sends."""
import base64
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

# Each command with its RAW arguments and its JSON members.
COMMANDS = [
    ("set", "PRM:Fader 0 0 -1000", {"address": '"PRM:Fader"', "x": "0", "y": "0", "value": "-1000"}),
    ("setn", "PRM:Fader 1 0 500", {"address": '"PRM:Fader"', "x": "1", "y": "0", "value": "500"}),
    ("setr", "PRM:Fader 0 0 512 1024", {"address": '"PRM:Fader"', "x": "0", "y": "0", "ratio": "512", "resolution": "1024"}),
    ("sett", 'PRM:Name 0 0 "a \\"b\\" c\\n"', {"address": '"PRM:Name"', "x": "0", "y": "0", "text": '"a \\"b\\"\\n"'}),
    ("get", "PRM:Fader all 0", {"address": '"PRM:Fader"', "x": '"all"', "y": "0"}),
    ("getn", "PRM:Fader 0 all", {"address": '"PRM:Fader"', "x": "0", "y": "all"}),
    ("gett", "PRM:On ALL ALL", {"address": '"PRM:On"', "x": '"ALL"', "y": '"all"'}),
    ("prminfo", "PRM:Freq", {"address": '"PRM:Freq"'}),
    ("prmnum", "", {}),
    ("mtrstart", "MTR:Level 100", {"address": '"MTR:Level"', "interval": "100"}),
    ("mtrstop", "MTR:Level", {"address": '"MTR:Level"'}),
    ("mtrinfo", "MTR:Level100", {"address": '"MTR:Level100"'}),
    ("mtrnum", "", {}),
    ("sscurrent", "scene", {"category": '"scene"'}),
    ("ssrecall", "scene 1", {"category": '"scene"', "index": "1"}),
    ("ssupdate", "scene 2", {"category": '"scene"', "index": "2"}),
    ("ssinfo", "scene 0", {"category": '"scene"', "index": "0"}),
    ("ssnum", "preset", {"category": '"preset"'}),
    ("sscurrent_ex", "scene", {"category": '"scene"'}),
    ("ssrecall_ex", "scene 3", {"category": '"scene"', "index": "3"}),
    ("ssupdate_ex", "scene -1", {"category": '"scene"', "index": "-1"}),
    ("ssinfo_ex", "scene 1", {"category": '"scene"', "index": "1"}),
    ("ssnum_ex", "scene", {"category": '"scene"'}),
    ("event", 'echo one "two three" 4', {"eventid": '"echo"', "data": '["one","two"]'}),
    ("devstatus", "runmode", {"tag": '"runmode"'}),
    ("devinfo", "PRODUCTNAME", {"tag": '"productname"'}),
    ("devmode", "test", {"mode": '"test"'}),
    ("scpmode", "keepalive 1500", {"keepalive": "1500"}),
    ("listitemnum", "colors", {"category": '"colors"'}),
    ("listitem", "colors 2", {"category": '"colors"', "index": "2"}),
    ("applyupdate", "now 10", {"mode": '"now"', "delay": "10"}),
    ("identify", "5", {"duration": "5"}),
    ("initialize", "factory 0", {"mode": '"factory"', "delay": "0"}),
    ("reboot", "-1", {"delay": "-1"}),
    ("timesync", "2026 12 14 6 30 0", {"year": "2026", "month": "12", "day": "14", "hour": "6", "minute": "30", "second": "0"}),
    ("fopenr", "dir/a.txt", {"path": '"dir/a.txt"'}),
    ("fopenw", "dir/b.txt 3 25282", {"path": '"dir/b.txt"', "filesize": "3", "checksum": "25282"}),
    ("fclose", "dir/a.txt", {"path": '"dir/a.txt"'}),
    ("fabort", "../x", {"path": '"../x"'}),
    ("fread", "dir/a.txt 0 512", {"path": '"dir/a.txt"', "startpos": "0", "readbytes": "512"}),
    ("fwrite", "dir/b.txt 0 3 4 25282 YWJj", {"path": '"dir/b.txt"', "startpos": "0", "writebytes": "3", "encodedbytes": "4", "checksum": "25282", "datablock": "YWJj"}),
]


def raw(word, args):
    return (word + (" " + args if args else "") + "\n").encode()


def json_line(word, members):
    body = ['"command":"%s"' % word] + ['"%s":%s' % (k, v) for k, v in members.items()]
    return ("{" + ",".join(body) + "}\n").encode()


def write(name, mode_byte, payload):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(bytes([mode_byte]) + payload)


def main():
    os.makedirs(HERE, exist_ok=True)
    for i, (word, args, members) in enumerate(COMMANDS):
        write("raw_%02d_%s" % (i + 1, word), (2 * i) & 0xFE, raw(word, args))
        write("json_%02d_%s" % (i + 1, word), ((2 * i) & 0xFE) | 1, json_line(word, members))
    # One UTF-8 character cut by the chunking, and the 5- and 6-byte forms.
    write("raw_split_utf8", 0x10, b"sett A 0 0 \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\xf8\x88\x80\x80\x80\"\n")
    write("json_split_utf8", 0x11, b'{"command":"sett","text":"\xe2\x82\xac\xc3"}\n{"x":1}')
    # A line longer than the data table.
    write("raw_long_line", 0x20, b"set " + b"a" * 1600 + b" 1 2 3\n" + b"get b 0 0\n")
    write("json_long_value", 0x21, b'{"command":"sett","text":"' + b"b" * 1600 + b'","x":0}\n')
    # A full 512-byte fwrite block in both formats.
    block = bytes(range(256)) * 2
    b64 = base64.b64encode(block).decode()
    write("raw_fwrite_512", 0x30, ("fwrite f.bin 0 512 %d 0 %s\n" % (len(b64), b64)).encode())
    write("json_fwrite_512", 0x31, ('{"command":"fwrite","path":"f.bin","startpos":0,"writebytes":512,'
                                   '"encodedbytes":%d,"checksum":0,"datablock":"%s"}\n' % (len(b64), b64)).encode())
    # Nested JSON, arrays, stray brackets and several objects on one line.
    write("json_nested", 0x41, b'{"command":"event","a":{"b":[1,{"c":2}]},"eventid":"e","data":[],"x":3}'
                               b'}]{"command":"get","address":"A",\n"x":0,"y":\n0}{}')
    write("raw_quotes", 0x40, b'event x "a b\\"c" ab"cd ef"gh "open\r\n\n\x00get A\t0  0\n')
    write("raw_70_words", 0x50, (" ".join("w%d" % i for i in range(70)) + "\n").encode())
    write("json_65_keys", 0x51, ("{" + ",".join('"k%d":%d' % (i, i) for i in range(65)) + "}\n").encode())


if __name__ == "__main__":
    main()
