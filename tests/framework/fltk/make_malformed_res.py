#!/usr/bin/env python3
"""Writes a well-formed .res whose resources are not: templates cut short, lying about their item
count or holding controls the FLTK back end does not make, a string table cut short and an icon
group naming an image that is not there; beside one sound template that shows the harness works."""
import struct
import sys

RT_ICON, RT_DIALOG, RT_STRING, RT_GROUP_ICON = 3, 5, 6, 14
DS_SETFONT, WS_POPUP, WS_CAPTION, WS_VISIBLE = 0x40, 0x80000000, 0x00C00000, 0x10000000


def sz(text):
    return text.encode("utf-16-le") + b"\0\0"


def name_or_id(value):
    return struct.pack("<HH", 0xFFFF, value) if isinstance(value, int) else sz(value)


def align(data, unit=4):
    return data + b"\0" * (-len(data) % unit)


def item(window_class, text, x, y, cx, cy, control_id, style=0x50010000):
    data = struct.pack("<IIIhhhhI", 0, 0, style, x, y, cx, cy, control_id)
    return data + name_or_id(window_class) + name_or_id(text) + struct.pack("<H", 0)


def template(caption, items, count=None):
    style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT
    data = struct.pack("<HHIIIHhhhh", 1, 0xFFFF, 0, 0, style, len(items) if count is None else count, 0, 0, 100, 40)
    data += struct.pack("<HH", 0, 0) + sz(caption)
    data += struct.pack("<HHBB", 8, 400, 0, 1) + sz("MS Shell Dlg")
    for entry in items:
        data = align(data) + entry
    return data


def entry(resource_type, resource_id, data, flags=0x1030, language=0x0409):
    header = struct.pack("<II", len(data), 32) + name_or_id(resource_type) + name_or_id(resource_id)
    header += struct.pack("<IHHII", 0, flags, language, 0, 0)
    return align(header + data)


ok_button = item(0x0080, "OK", 10, 10, 50, 14, 1)
sound = template("Sound", [ok_button])
resources = [
    (RT_DIALOG, 200, sound),
    (RT_DIALOG, 201, template("Cut", [ok_button, item(0x0082, "text", 10, 30, 50, 8, 0xFFFF)])[:-10]),
    (RT_DIALOG, 202, template("Lying", [ok_button], count=3)),
    (RT_DIALOG, 203, template("List box", [item(0x0083, "", 10, 10, 50, 40, 5)])),
    (RT_DIALOG, 204, template("Named class", [item("SysListView32", "", 10, 10, 50, 40, 5)])),
    (RT_DIALOG, 205, b""),
    # The program's own ids: the main template cut inside its header, the About box unbuildable.
    (RT_DIALOG, 102, sound[:20]),
    (RT_DIALOG, 100, template("About", [item(0x0083, "", 10, 10, 50, 40, 5)])),
    # Block 7 holds strings 96 to 111: string 101's length runs past the data.
    (RT_STRING, 7, struct.pack("<5H", 0, 0, 0, 0, 0) + struct.pack("<H", 40) + "About".encode("utf-16-le")),
    # Group 128 names image 7, which the file does not hold.
    (RT_GROUP_ICON, 128, struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHIH", 32, 32, 0, 0, 1, 32, 1000, 7)),
]

with open(sys.argv[1], "wb") as out:
    out.write(entry(0, 0, b"", flags=0, language=0))
    for resource_type, resource_id, data in resources:
        out.write(entry(resource_type, resource_id, data))
