#!/usr/bin/env python3
"""Decodes a PNG file with nothing but zlib and struct and prints what it holds.

Usage: pngdecode.py FILE [ROWS], decoding only the first ROWS rows when given.
Output: one line "WIDTH HEIGHT COLOURTYPE SBIT", where SBIT is the hex of the sBIT chunk
or "-", then one line per image row with every pixel as six hex digits of red, green and
blue (palette images looked up in their PLTE chunk). Only 8-bit, non-interlaced RGB and
palette images are understood; anything else exits with code 2.
"""
import struct
import sys
import zlib


def unfilter(raw, width, height, bpp, wanted):
    stride = width * bpp
    rows = []
    prev = bytearray(stride)
    pos = 0
    for _ in range(min(height, wanted)):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, prev))
        for i in range(stride if kind not in (0, 2) else 0):
            left = line[i - bpp] if i >= bpp else 0
            up = prev[i]
            upleft = prev[i - bpp] if i >= bpp else 0
            if kind == 0:
                pred = 0
            elif kind == 1:
                pred = left
            elif kind == 2:
                pred = up
            elif kind == 3:
                pred = (left + up) // 2
            elif kind == 4:
                p = left + up - upleft
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upleft)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else upleft)
            else:
                sys.exit(2)
            line[i] = (line[i] + pred) & 255
        rows.append(line)
        prev = line
    return rows


def main(path, wanted):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(2)
    pos = 8
    idat = b""
    palette = None
    sbit = "-"
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        if zlib.crc32(kind + body) != crc:
            sys.exit(2)
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0 or colour not in (2, 3):
                sys.exit(2)
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b"sBIT":
            sbit = body.hex()
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    bpp = 3 if colour == 2 else 1
    rows = unfilter(zlib.decompress(idat), width, height, bpp, wanted)
    out = [f"{width} {height} {colour} {sbit}"]
    for row in rows:
        if colour == 2:
            out.append(row.hex())
        else:
            out.append(b"".join(palette[i] for i in row).hex())
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1 << 31)
