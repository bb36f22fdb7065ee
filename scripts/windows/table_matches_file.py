#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Exits 0 when the central table's rows of one bench (psql's unaligned
output of the query in scripts/windows.sh, fields split by '|') are the rows
of its data file, field for field and in record order; else says how they
differ and exits 1.
   table_matches_file.py FILE.dbf TABLE.txt"""
import re
import sys

from dbfread import DBF


def digits(text):
    return re.sub(r"\D", "", text)


def temperature(text):
    """The number of a temperature text ("22,49 °C"), "" for none ("--")."""
    number = re.match(r"\s*(-?\d+(?:[.,]\d+)?)", text)
    return repr(float(number.group(1).replace(",", "."))) if number else ""


def expected(dbf_path):
    rows = []
    for record, row in enumerate(DBF(dbf_path, encoding="utf-8", char_decode_errors="strict"), 1):
        rows.append([str(record), str(row["N"]), str(row["NDEV"]), str(row["CHAN"]),
                     str(row["MODE"]), row["ION"].strip(), row["UNIT"].strip(),
                     row["VALUE"].strip(), temperature(row["T"]), row["NOTE"].strip(), "f",
                     digits(row["DEV_DATE"] + row["DEV_TIME"]), digits(row["DATE"] + row["TIME"])])
    return rows


def gathered(table_path):
    rows = []
    for line in open(table_path, encoding="utf-8").read().splitlines():
        fields = line.split("|")
        if fields[8]:
            fields[8] = repr(float(fields[8]))
        rows.append(fields)
    return rows


def main(dbf_path, table_path):
    want, have = expected(dbf_path), gathered(table_path)
    if want and want == have:
        return 0
    print(f"{dbf_path}: {len(want)} rows; the table: {len(have)}")
    for a, b in zip(want, have):
        if a != b:
            print(f"  file : {a}\n  table: {b}")
            break
    return 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
