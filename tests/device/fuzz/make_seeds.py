#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed corpus of the meter reply fuzz target into corpus/.

Replies as the meter sends them, from the "@" on, built byte by byte: the
worked example, a notebook block with and without a record, settings replies
(usable, a mode outside its list, 48 modes), and damaged ones. Run it again
after changing it; ctest replays whatever is in corpus/.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def sealed(body, crc_offset, size):
    """body: the bytes from the "@"; the ReplyCrc, high byte first, put at crc_offset."""
    reply = bytearray(body.ljust(size, b'\0'))
    crc = crc16(reply[1:crc_offset - 1])
    reply[crc_offset:crc_offset + 2] = bytes([crc >> 8, crc & 0xFF])
    return bytes(reply)


def measurement(serial=1234, mode=3, ion=18, chan=2, unit=9, value=3.5, temp=23.25,
                clock=(12, 34, 56, 14, 12, 24), record_crc=True):
    r = bytearray(31)
    r[0] = 0x40
    r[3:5] = struct.pack('<H', serial)
    r[7], r[8], r[9], r[10] = mode, ion, chan, unit
    r[11:15] = struct.pack('<f', value)
    r[15:19] = struct.pack('<f', temp)
    r[19:25] = bytes(clock)
    if record_crc:
        r[25:27] = struct.pack('<H', crc16(r[5:25]))
    return sealed(bytes(r), 28, 31)


def settings(modes, position=0, chan=2, unit=9, user_ions=(1, 2, 3, 4)):
    r = bytearray(65)
    r[0] = 0x40
    r[3:5] = struct.pack('<H', 1234)
    r[5], r[6], r[7], r[8] = chan, unit, position, len(modes)
    r[9:9 + len(modes)] = bytes(modes)
    r[57:61] = bytes(user_ions)
    return sealed(bytes(r), 62, 65)


example = measurement()
seeds = {
    'example_reply': example,  # a reply and a notebook block alike
    'reply_one_byte_short': example[:30],
    'notebook_block_without_record': measurement(record_crc=False),
    'measurement_nan_value': measurement(value=float('nan'), temp=float('inf')),
    'measurement_clock_out_of_range': measurement(clock=(99, 99, 99, 0, 13, 255), unit=255,
                                                  ion=255, mode=255),
    'measurement_bad_crc': example[:28] + b'\0\0' + example[30:],
    'settings_usable': settings([1, 2, 3, 45, 48], position=3),
    'settings_mode_outside_list': settings([1, 2], position=5),
    'settings_48_modes': settings(list(range(1, 49)), position=47, chan=5),
    'settings_channel_0': settings([1], chan=0),
    'empty': b'',
    'just_start': b'@',
}
os.makedirs(os.path.join(HERE, 'corpus'), exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(HERE, 'corpus', name), 'wb') as f:
        f.write(data)
