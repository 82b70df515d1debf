#!/usr/bin/env python3
"""Prints what a Windows shortcut (.lnk, the Shell Link format of [MS-SHLLINK]) holds, one
field a line: target=, workdir=, arguments=, icon= (empty when the link has none).

    read-lnk.py FILE.lnk
"""

import struct
import sys

HAS_ID_LIST = 0x01
HAS_LINK_INFO = 0x02
HAS_NAME = 0x04
HAS_RELATIVE_PATH = 0x08
HAS_WORKING_DIR = 0x10
HAS_ARGUMENTS = 0x20
HAS_ICON_LOCATION = 0x40
IS_UNICODE = 0x80
LOCAL_BASE_PATH = 0x01  # LinkInfoFlags: VolumeIDAndLocalBasePath


def c_string(data, at, encoding):
    end = data.index(b"\0", at)
    return data[at:end].decode(encoding)


def read(data):
    header_size, = struct.unpack_from("<I", data, 0)
    if header_size != 0x4C or data[4:20] != bytes.fromhex("0114020000000000c000000000000046"):
        raise ValueError("not a shell link")
    flags, = struct.unpack_from("<I", data, 0x14)
    at = header_size
    if flags & HAS_ID_LIST:
        size, = struct.unpack_from("<H", data, at)
        at += 2 + size
    fields = {"target": "", "workdir": "", "arguments": "", "icon": ""}
    if flags & HAS_LINK_INFO:
        size, info_header, info_flags, _, base_at, _, suffix_at = struct.unpack_from(
            "<7I", data, at)
        if info_flags & LOCAL_BASE_PATH:
            if info_header >= 0x24:
                base_w, suffix_w = struct.unpack_from("<2I", data, at + 28)
                base = c_string_w(data, at + base_w)
                suffix = c_string_w(data, at + suffix_w)
            else:
                base = c_string(data, at + base_at, "cp1252")
                suffix = c_string(data, at + suffix_at, "cp1252")
            fields["target"] = base + suffix
        at += size
    unicode = flags & IS_UNICODE
    for flag, name in ((HAS_NAME, None), (HAS_RELATIVE_PATH, None),
                       (HAS_WORKING_DIR, "workdir"), (HAS_ARGUMENTS, "arguments"),
                       (HAS_ICON_LOCATION, "icon")):
        if not flags & flag:
            continue
        count, = struct.unpack_from("<H", data, at)
        at += 2
        size = count * 2 if unicode else count
        # Wine counts the string's terminating NUL in, which Windows leaves out.
        text = data[at:at + size].decode("utf-16-le" if unicode else "cp1252").rstrip("\0")
        at += size
        if name:
            fields[name] = text
    return fields


def c_string_w(data, at):
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: read-lnk.py FILE.lnk")
    with open(sys.argv[1], "rb") as f:
        fields = read(f.read())
    for name in ("target", "workdir", "arguments", "icon"):
        print(f"{name}={fields[name]}")


if __name__ == "__main__":
    main()
