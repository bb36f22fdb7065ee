#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed corpus of the row message fuzz target into corpus/.

Messages as a bench publishes them and as a broken or hostile one might: a
polled row, a notebook row without value and times, escapes and surrogate
pairs, numbers at and past their limits, wrong types, duplicates, nesting and
cut text. Run it again after changing it; ctest replays whatever is in corpus/.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

ROW = {
    'bench': 'стенд 3', 'meter_serial': 1234, 'data_file': '0b6c1d0e-5a8e-4f55-9a39-7f3e2a1b9c00',
    'data_file_name': 'C:\\Данные\\DATA 1.DBF', 'record': 1, 'n': 1,
    'instrument_time': '2024-12-14T12:34:56+01:00', 'pc_time': '2024-12-14T12:34:57+01:00',
    'chan': 2, 'mode': 3, 'ion': 'K⁺', 'value': 3.5, 'value_text': '3,50', 'unit': 'pX',
    'temperature': 23.25, 'note': '  ', 'source': 'poll', 'deleted': False,
    'sent_us': 1734176097000000,
}


def message(**changes):
    row = dict(ROW)
    for key, value in changes.items():
        if value is KeyError:
            del row[key]
        else:
            row[key] = value
    return json.dumps(row, ensure_ascii=False).encode()


seeds = {
    'poll_row.json': message(),
    'notebook_row.json': message(source='notebook', value=None, temperature=None,
                                 instrument_time=None, pc_time=None, deleted=True,
                                 value_text='  -- ', note='Блокнот 7'),
    'escaped.json': json.dumps(dict(ROW, note='tab\t"q" \\ \u0001 \U0001F600'),
                               ensure_ascii=True).encode(),
    'lone_surrogate.json': message().replace(b'"  "', b'"\\ud800x"'),
    'limits.json': message(meter_serial=99999, record=1000000000000, n=-99999,
                           sent_us=2 ** 53, value=1e308, temperature=-0.0),
    'past_limits.json': message(meter_serial=100000, record=0, sent_us=2 ** 63, value=1e999),
    'number_forms.json': message().replace(b'3.5', b'3.5e-0007').replace(b'"n": 1,', b'"n": 1.0,'),
    'wrong_types.json': message(bench=7, deleted='false', value='3.5'),
    'missing_source.json': message(source=KeyError),
    'duplicate_key.json': message().replace(b'{', b'{"bench": "x", ', 1),
    'nested.json': message().replace(b'"  "', b'{"a": [1, 2, {"b": null}]}'),
    'not_a_uuid.json': message(data_file='0b6c1d0e-5a8e-4f55-9a39-7f3e2a1b9c0g'),
    'bad_time.json': message(instrument_time='2024-13-40T25:61:61+99:00'),
    'cut.json': message()[:57],
    'trailing.json': message() + b' {}',
    'empty': b'',
    'not_an_object.json': b'[1, 2, 3]',
}
os.makedirs(os.path.join(HERE, 'corpus'), exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(HERE, 'corpus', name), 'wb') as f:
        f.write(data)
