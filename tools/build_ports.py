#!/usr/bin/env python3
"""Builds a port data file (SQLite) from a ports CSV. Placeholder: replaced
by the full builder."""
import csv, os, sqlite3, sys

def main(src, dst):
    tmp = dst + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    db = sqlite3.connect(tmp)
    db.execute('CREATE TABLE Ports (ID INTEGER PRIMARY KEY AUTOINCREMENT, Port INTEGER, Type TEXT, Notes TEXT, Attack TEXT, IO TEXT, Colour INTEGER NOT NULL, F6 TEXT)')
    with open(src, newline='', encoding='utf-8') as f:
        rows = [r for r in csv.reader(line for line in f if not line.startswith('#'))]
    header, rows = rows[0], rows[1:]
    for n, r in enumerate(rows, start=2):
        if len(r) != 6:
            sys.exit(f"{src}: row {n}: expected 6 fields, got {len(r)}")
        db.execute('INSERT INTO Ports (Port, Type, Notes, Attack, IO, Colour) VALUES (?,?,?,?,?,?)',
                   (int(r[0]), r[1], r[2], r[3], r[4], int(r[5])))
    db.commit(); db.close()
    os.replace(tmp, dst)

if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
