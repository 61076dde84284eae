#!/usr/bin/env python3
"""Build a port data file (DefPorts.dat or pdupdate.dat) from our ports CSV.

    build_ports.py PORTS_CSV OUTPUT [--iplookup ADDRESSES_CSV]

The output is an SQLite file holding a table `Ports` whose fields, after the
key `ID`, are Port, Type, Notes, Attack, IO, Colour (then F6, never filled):
the program copies rows from it by field position, so the order matters.
With --iplookup it also holds a table `IPLookup` laid out like the program's
address cache (ID, IPAddress, DomainName, Tagged, Friendly, Flags, IPDouble),
whose rows the program copies over the user's cached names and tags.

Input format (UTF-8):
  * lines starting with '#' are comments, blank lines are skipped;
  * the first other line is the header, exactly `port,type,notes,attack,io,colour`
    (for the address file: `ipaddress,domainname,tagged,friendly,flags`);
  * every other line is one row; a field may be quoted, but a row is one line.

Any malformed row stops the build with "FILE:LINE: reason" on stderr and exit
status 1, and no output file is written: a half-checked port file would be
copied into every new database, and a wrong colour there misleads the user
about what attacked them. The output is written to a temporary file beside
the target and renamed over it only when complete.
"""
import argparse
import csv
import os
import re
import sqlite3
import sys
import tempfile

PORT_COLUMNS = ["port", "type", "notes", "attack", "io", "colour"]
ADDRESS_COLUMNS = ["ipaddress", "domainname", "tagged", "friendly", "flags"]

# The warning the details window shows is chosen by Attack, the row colour by
# Colour; they must tell the same story.
COLOUR_FOR_ATTACK = {"attack": 2, "dos": 3, "scan": 4, "trojan": 5}
COLOUR_NAMES = ["Unknown", "Harmless", "Attack", "DoS", "Scan", "Trojan"]

TEXT_LIMIT = 255          # Text(255) fields of the program's tables
NOTES_LIMIT = 65535       # a Memo field's practical limit for the window
FLAGS_LIMIT = 10          # IPLookup.Flags is Text(10)

# Tabs and line breaks would break the tab-joined grid rows, tool tips and
# exported lines that carry these texts.
CONTROL_CHARS = re.compile(r"[\x00-\x1f\x7f]")
UNSIGNED = re.compile(r"[0-9]+")
DOTTED_QUAD = re.compile(r"([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})")

PORTS_DDL = """
CREATE TABLE Ports (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Port INTEGER,
    Type TEXT,
    Notes TEXT,
    Attack TEXT,
    IO TEXT,
    Colour INTEGER NOT NULL,
    F6 TEXT
);
CREATE INDEX ColourIdx ON Ports (Colour);
"""

IPLOOKUP_DDL = """
CREATE TABLE IPLookup (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    IPAddress TEXT NOT NULL,
    DomainName TEXT,
    Tagged INTEGER DEFAULT 0,
    Friendly INTEGER DEFAULT 0,
    Flags TEXT,
    IPDouble REAL DEFAULT 0
);
CREATE INDEX IPIdx ON IPLookup (IPAddress);
"""


class RowError(Exception):
    """A malformed input line; carries where it is."""

    def __init__(self, path, line, reason):
        super().__init__(f"{path}:{line}: {reason}")


def read_rows(path, columns):
    """Yields (line number, fields) for every data row of a CSV file.

    Each physical line is parsed alone, so a stray quote cannot swallow the
    following lines and every error names the line it is on."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise RowError(path, 0, f"cannot read file: {e.strerror}")
    try:
        text = raw.decode("utf-8-sig")
    except UnicodeDecodeError as e:
        line = raw[: e.start].count(b"\n") + 1
        raise RowError(path, line, "not valid UTF-8")

    header_seen = False
    for number, line in enumerate(text.split("\n"), start=1):
        line = line.rstrip("\r")
        if not line.strip() or line.startswith("#"):
            continue
        try:
            parsed = list(csv.reader([line], strict=True))
        except csv.Error as e:
            if "end of data" in str(e):
                raise RowError(path, number, "unterminated quoted field (a row must fit on one line)")
            raise RowError(path, number, f"bad quoting ({e})")
        fields = parsed[0]
        if not header_seen:
            names = [name.strip().lower() for name in fields]
            if names != columns:
                raise RowError(path, number,
                               f"header must be '{','.join(columns)}', found '{line}'")
            header_seen = True
            continue
        if len(fields) != len(columns):
            raise RowError(path, number,
                           f"expected {len(columns)} fields, found {len(fields)}")
        yield number, fields
    if not header_seen:
        raise RowError(path, 0, "no header line")


def check_text(path, number, name, value, limit):
    if CONTROL_CHARS.search(value):
        raise RowError(path, number, f"{name} contains a tab, line break or other control character")
    if value != value.strip():
        raise RowError(path, number, f"{name} has leading or trailing blanks")
    if len(value) > limit:
        raise RowError(path, number, f"{name} is {len(value)} characters long, at most {limit} fit")


def parse_ports(path):
    """Checks every row of a ports CSV; returns rows sorted by port."""
    rows = {}
    for number, (port, type_, notes, attack, io, colour) in read_rows(path, PORT_COLUMNS):
        if not UNSIGNED.fullmatch(port):
            raise RowError(path, number, f"port '{port}' is not a whole number")
        port_number = int(port)
        if port_number > 65535:
            raise RowError(path, number, f"port {port_number} is outside 0-65535")
        if port_number in rows:
            raise RowError(path, number,
                           f"port {port_number} is listed twice (first on line {rows[port_number][0]})")
        if not re.fullmatch(r"[0-5]", colour):
            raise RowError(path, number, f"colour '{colour}' is not one of 0-5")
        colour_number = int(colour)
        if attack and attack not in COLOUR_FOR_ATTACK:
            raise RowError(path, number,
                           f"attack '{attack}' is not one of scan, attack, dos, trojan or empty")
        expected = COLOUR_FOR_ATTACK.get(attack)
        if expected is not None and colour_number != expected:
            raise RowError(path, number,
                           f"attack '{attack}' needs colour {expected} ({COLOUR_NAMES[expected]}), "
                           f"found {colour_number} ({COLOUR_NAMES[colour_number]})")
        if not attack and colour_number >= 2:
            raise RowError(path, number,
                           f"colour {colour_number} ({COLOUR_NAMES[colour_number]}) needs attack "
                           f"'{[k for k, v in COLOUR_FOR_ATTACK.items() if v == colour_number][0]}'")
        # The tool tip and the port analysis show Type; a classed port with no
        # name would show a coloured row nobody can explain.
        if not type_ and colour_number != 0:
            raise RowError(path, number, f"type is empty for port {port_number} of colour {colour_number}")
        check_text(path, number, "type", type_, TEXT_LIMIT)
        check_text(path, number, "notes", notes, NOTES_LIMIT)
        check_text(path, number, "io", io, TEXT_LIMIT)
        rows[port_number] = (number, (port_number, type_, notes, attack, io, colour_number))
    if not rows:
        raise RowError(path, 0, "no port rows")
    return [rows[p][1] for p in sorted(rows)]


def parse_flag(path, number, name, value):
    lowered = value.lower()
    if lowered in ("", "0", "false", "no"):
        return 0
    if lowered in ("1", "true", "yes"):
        return 1
    raise RowError(path, number, f"{name} '{value}' is not 0/1, true/false or yes/no")


def parse_addresses(path):
    """Checks every row of a preset address CSV; returns rows sorted by address."""
    rows = {}
    for number, (address, name, tagged, friendly, flags) in read_rows(path, ADDRESS_COLUMNS):
        match = DOTTED_QUAD.fullmatch(address)
        if not match or any(int(part) > 255 for part in match.groups()):
            raise RowError(path, number, f"'{address}' is not a dotted IPv4 address")
        a, b, c, d = (int(part) for part in match.groups())
        if address in rows:
            raise RowError(path, number,
                           f"address {address} is listed twice (first on line {rows[address][0]})")
        check_text(path, number, "domainname", name, TEXT_LIMIT)
        check_text(path, number, "flags", flags, FLAGS_LIMIT)
        tagged_value = parse_flag(path, number, "tagged", tagged)
        friendly_value = parse_flag(path, number, "friendly", friendly)
        number_form = float(a * 16777216 + b * 65536 + c * 256 + d)
        rows[address] = (number, (address, name, tagged_value, friendly_value, flags, number_form))
    return [rows[key][1] for key in sorted(rows, key=lambda k: rows[k][1][5])]


def write_database(target, ports, addresses):
    """Writes the file atomically: a reader never sees a half-written target."""
    folder = os.path.dirname(os.path.abspath(target))
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(prefix=".ports-", suffix=".tmp", dir=folder)
    os.close(handle)
    try:
        db = sqlite3.connect(temporary, isolation_level=None)
        try:
            db.executescript(PORTS_DDL)
            db.execute("BEGIN")
            db.executemany(
                "INSERT INTO Ports (Port, Type, Notes, Attack, IO, Colour) VALUES (?,?,?,?,?,?)",
                ports)
            if addresses is not None:
                db.execute("COMMIT")
                db.executescript(IPLOOKUP_DDL)
                db.execute("BEGIN")
                db.executemany(
                    "INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly, Flags, IPDouble) "
                    "VALUES (?,?,?,?,?,?)", addresses)
            db.execute("COMMIT")
            db.execute("VACUUM")
        finally:
            db.close()
        os.chmod(temporary, 0o644)
        os.replace(temporary, target)
    except BaseException:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise


def main(argv=None):
    parser = argparse.ArgumentParser(description="Build a Kestrel port data file from a ports CSV.")
    parser.add_argument("ports_csv")
    parser.add_argument("output")
    parser.add_argument("--iplookup", metavar="ADDRESSES_CSV",
                        help="preset address cache rows (ipaddress,domainname,tagged,friendly,flags)")
    args = parser.parse_args(argv)
    try:
        ports = parse_ports(args.ports_csv)
        addresses = parse_addresses(args.iplookup) if args.iplookup else None
        write_database(args.output, ports, addresses)
    except RowError as e:
        print(f"build_ports: error: {e}", file=sys.stderr)
        return 1
    except (OSError, sqlite3.Error) as e:
        print(f"build_ports: error: cannot write {args.output}: {e}", file=sys.stderr)
        return 1
    summary = f"{len(ports)} ports"
    if addresses is not None:
        summary += f", {len(addresses)} preset addresses"
    print(f"build_ports: wrote {args.output} ({summary})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
