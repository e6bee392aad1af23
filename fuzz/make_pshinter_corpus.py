#!/usr/bin/env python3
"""Writes the seed corpus of fuzz/pshinter.cpp: a few hinting jobs in its input
layout (private dictionary, scales, recorder operations, outline)."""
import os
import struct
import sys

def private(blues=(), others=(), fuzz=1, shift=7, scale=2596864, std_hw=50, std_vw=80,
            snap_h=(), snap_v=()):
    def arr(values, n):
        values = list(values)[:n]
        return b"".join(struct.pack(">h", v) for v in values + [0] * (n - len(values)))
    out = bytes([len(blues), len(others), 0, 0])
    out += arr(blues, 14) + arr(others, 10) + arr((), 14) + arr((), 10)
    out += struct.pack(">iiiHH", scale, shift, fuzz, std_hw, std_vw)
    out += bytes([len(snap_h), len(snap_v)]) + arr(snap_h, 13) + arr(snap_v, 13)
    return out

def fx(v):
    return struct.pack(">i", int(v * 65536))

def stem1(dim, pos, length):
    return bytes([0, dim]) + fx(pos) + fx(length)

def stem3(dim, *vals):
    return bytes([1, dim]) + b"".join(fx(v) for v in vals)

def new_mask(end):
    return bytes([2]) + struct.pack(">H", end)

def stems2(dim, values):
    return bytes([3, dim, len(values) // 2]) + b"".join(fx(v) for v in values)

def hintmask(end, mask_bytes):
    return bytes([4]) + struct.pack(">HH", end, 0x8000) + bytes(mask_bytes)

def cntrmask(mask_bytes):
    return bytes([5]) + struct.pack(">H", 0x8000) + bytes(mask_bytes)

def outline(contours):
    out = bytes([len(contours) - 1])
    for points in contours:
        out += bytes([len(points) - 1])
        for x, y, tag in points:
            out += bytes([tag]) + struct.pack(">hh", x, y)
    return out

def rect(x0, y0, x1, y1):
    return [(x0, y0, 1), (x1, y0, 1), (x1, y1, 1), (x0, y1, 1)]

def job(type2, mode, scale, priv, ops, shape):
    head = bytes([(1 if type2 else 0) | (mode << 1)]) + struct.pack(">iihh", scale, scale, 0, 0)
    return head + priv + bytes([len(ops)]) + b"".join(ops) + outline(shape)

def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__),
                                                                "corpus", "pshinter")
    os.makedirs(folder, exist_ok=True)
    blues = (-15, 0, 500, 515, 700, 715)
    letter_h = [rect(100, 0, 160, 700), rect(400, 0, 470, 700), rect(100, 320, 470, 380)]
    bowl = [[(200, 0, 1), (300, 0, 2), (400, 100, 2), (400, 250, 1), (400, 400, 2),
             (300, 510, 2), (200, 510, 1), (100, 510, 2), (0, 400, 2), (0, 250, 1),
             (0, 100, 2), (100, 0, 2)]]
    seeds = {
        "type1-stems": job(False, 0, 50331, private(blues),
                           [stem1(0, 100, 60), stem1(0, 400, 70), stem1(1, 320, 60),
                            stem1(1, 700, -20), stem1(1, 21, -21)], letter_h),
        "type1-replacement": job(False, 2, 41943, private(blues, (-250, -240)),
                                 [stem1(0, 100, 60), new_mask(4), stem1(0, 100, 100),
                                  stem3(0, 100, 60, 300, 60, 500, 60)],
                                 [rect(100, 0, 160, 400), rect(100, 600, 200, 1000)]),
        "type2-masks": job(True, 3, 83886, private(blues, snap_h=(52, 90)),
                           [stems2(1, [0, 60, 260, 60]), stems2(0, [100, 60, 240, 70]),
                            hintmask(4, [0xF0]), cntrmask([0x30]), hintmask(8, [0xA0])],
                           letter_h),
        "type2-curves": job(True, 1, 65536, private(blues, fuzz=3),
                            [stems2(1, [-10, 20, 500, 20]), stems2(0, [0, 50, 350, 50])],
                            bowl),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

main()
