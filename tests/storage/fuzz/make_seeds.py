#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed corpus of the table-opening fuzz target into corpus/.

Every seed is built here byte by byte: well-formed tables of each variant the
engine reads, and the malformed headers it must reject or repair. Run it again
after changing it; ctest replays whatever is in corpus/ (also inputs the
fuzzer found worth keeping).
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def table(version, fields, records, language=0, count=None, header_length=None,
          record_length=None, flags=0, level7=False):
    """fields: (name bytes, type letter, width, decimals); records: bytes without the flag."""
    slot = 48 if level7 else 32
    start = 68 if level7 else 32
    rec_len = record_length if record_length is not None else 1 + sum(f[2] for f in fields)
    hdr_len = header_length if header_length is not None else start + slot * len(fields) + 1
    head = struct.pack('<BBBBIHH', version, 110, 8, 27,
                       len(records) if count is None else count, hdr_len, rec_len)
    head += b'\0' * 16 + bytes([flags, language]) + b'\0\0'
    head += b'\0' * (start - 32)
    for name, letter, width, decimals in fields:
        d = bytearray(slot)
        if level7:
            d[0:len(name)] = name
            d[32], d[33], d[34] = ord(letter), width, decimals
        else:
            d[0:len(name)] = name
            d[11], d[16], d[17] = ord(letter), width, decimals
        head += bytes(d)
    head += b'\r'
    body = b''.join(records)
    return head + body + b'\x1a'


def rec(flag, *parts):
    return flag + b''.join(parts)


MEASUREMENT = [(b'N', 'N', 5, 0), (b'NDEV', 'N', 5, 0), (b'MODE', 'N', 5, 0), (b'CHAN', 'N', 5, 0),
               (b'UNIT', 'C', 25, 0), (b'ION', 'C', 25, 0), (b'VALUE', 'C', 25, 0),
               (b'T', 'C', 25, 0), (b'DEV_TIME', 'C', 8, 0), (b'DEV_DATE', 'C', 8, 0),
               (b'TIME', 'C', 8, 0), (b'DATE', 'C', 8, 0), (b'NOTE', 'C', 255, 0)]


def measurement_row(n, flag=b' '):
    texts = ['мг/дм³', 'NO3-', '%d,25' % n, '21,5°C', '14:05:33', '27.08.10', '14:05:34',
             '27.08.10', '  ']
    widths = [25, 25, 25, 25, 8, 8, 8, 8, 255]
    out = flag + b''.join(b'%5d' % v for v in (n, 12345, 1, 2))
    for text, width in zip(texts, widths):
        out += text.encode()[:width].ljust(width, b' ')
    return out


ALL_TYPES = [(b'name', 'c', 10, 0), (b'AMOUNT', 'N', 8, 2), (b'COUNT', 'N', 5, 0),
             (b'RATE', 'F', 12, 15), (b'OK', 'L', 1, 0), (b'BORN', 'D', 8, 0),
             (b'BIG', 'N', 20, 0), (b'MEMO', 'M', 10, 0), (b'EMPTY', 'C', 0, 0)]
ALL_ROWS = [
    rec(b' ', b'Alpha     ', b'   12.50', b'   42', b'    1.5e400 ', b'T', b'20100827',
        b'99999999999999999999', b'         1'),
    rec(b'*', b'Deleted   ', b'     abc', b'  -  ', b'-           ', b'?', b'garbage!',
        b'  -9223372036854775808', b'          ')[:1 + 10 + 8 + 5 + 12 + 1 + 8 + 20 + 10],
    rec(b'\0', b'\xff\xfe\x00bin   ', b'        ', b'     ', b'            ', b' ', b'        ',
        b'                    ', b'          '),
]

valid = table(0x03, MEASUREMENT, [measurement_row(1), measurement_row(2, b'*'), measurement_row(3)])
seeds = {
    'measurement_3_rows.dbf': valid,
    'measurement_empty.dbf': table(0x03, MEASUREMENT, []),
    'count_says_5_holds_7.dbf': table(0x03, MEASUREMENT, [measurement_row(i) for i in range(1, 8)],
                                      count=5),
    'torn_last_record.dbf': valid[:-1] + measurement_row(4)[:100],
    'empty_file.dbf': b'',
    'starts_with_01.dbf': b'\x01' + valid[1:],
    'short_header.dbf': valid[:20],
    'cut_in_descriptors.dbf': valid[:100],
    'memo_bit_no_memo.dbf': table(0x83, MEASUREMENT[:2], [b' ' + b'    1    2']),
    'all_types.dbf': table(0x03, ALL_TYPES, ALL_ROWS, flags=1),
    'dbase4_language.dbf': table(0x03, MEASUREMENT[:5], [measurement_row(1)[:46]], language=0x65),
    'foxpro_30.dbf': table(0x30, [(b'ID', 'I', 4, 0), (b'PRICE', 'Y', 8, 4), (b'WHEN', 'T', 8, 0),
                                  (b'NAME', 'C', 6, 0)], [b' ' + b'\x01\0\0\0' + b'\0' * 16 +
                                                          b'fox   ']),
    'level7.dbf': table(0x04, [(b'LONG_FIELD_NAME_OF_LEVEL_7', 'C', 5, 0), (b'X', '+', 4, 0)],
                        [b' hello\0\0\0\x01'], level7=True),
    'header_length_0.dbf': table(0x03, MEASUREMENT, [], header_length=0),
    'record_length_0.dbf': table(0x03, MEASUREMENT, [], record_length=0),
    'huge_header_length.dbf': table(0x03, MEASUREMENT[:1], [], header_length=0xFFFF),
    'record_length_1_no_fields.dbf': table(0x03, [], [b' ', b'*', b' '], record_length=1),
    'field_past_record.dbf': table(0x03, MEASUREMENT[:2], [b' ' + b'    1'], record_length=6),
    'bad_type_letter.dbf': table(0x03, [(b'A', 'X', 3, 0)], []),
    'empty_name.dbf': table(0x03, [(b'', 'C', 3, 0)], []),
    'duplicate_names.dbf': table(0x03, [(b'NOTE', 'C', 2, 0), (b'note', 'C', 2, 0),
                                        (b'NOTE2', 'C', 2, 0)], [b' aabbcc']),
    'name_without_terminator.dbf': table(0x03, [(b'ABCDEFGHIJK', 'C', 3, 0)], [b' xyz']),
    'no_terminator_byte.dbf': valid.replace(b'\r', b'\0', 1),
}

os.makedirs(os.path.join(HERE, 'corpus'), exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(HERE, 'corpus', name), 'wb') as out:
        out.write(data)
print(len(seeds), 'seeds written')
