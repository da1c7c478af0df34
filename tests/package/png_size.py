"""The width and height a PNG file's header gives, for the tests of the installed icons."""
import struct


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n" and header[12:16] == b"IHDR", path + " is no PNG"
    return struct.unpack(">II", header[16:24])
