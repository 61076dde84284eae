#!/usr/bin/env python3
"""Checks of the port data builder: what it writes, and that it refuses
every kind of malformed row without leaving a file behind."""
import contextlib
import io
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import build_ports  # noqa: E402

HEADER = "port,type,notes,attack,io,colour\n"
GOOD = (
    "# sources: our own notes\n"
    + HEADER
    + "12345,NetBus,\"Remote-control trojan, 1998.\",trojan,TCP,5\n"
    + "\n"
    + "80,http,Web servers; worms probe it.,attack,TCP,2\n"
    + "33434,traceroute,,,UDP,1\n"
    + "61000,,Masquerade range.,,,0\n"
)


class BuilderCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return self.path(name)

    def build(self, *args):
        err = io.StringIO()
        with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
            status = build_ports.main(list(args))
        return status, err.getvalue()


class GoodInput(BuilderCase):
    def test_ports_table_holds_fields_in_program_order(self):
        out = self.path("DefPorts.dat")
        status, err = self.build(self.write("ports.csv", GOOD), out)
        self.assertEqual((status, err), (0, ""))
        db = sqlite3.connect(out)
        columns = [row[1] for row in db.execute("PRAGMA table_info(Ports)")]
        self.assertEqual(columns, ["ID", "Port", "Type", "Notes", "Attack", "IO", "Colour", "F6"])
        rows = db.execute("SELECT * FROM Ports ORDER BY ID").fetchall()
        # Sorted by port whatever the file order; quoted commas survive; empty
        # texts are empty strings, F6 stays Null.
        self.assertEqual(rows, [
            (1, 80, "http", "Web servers; worms probe it.", "attack", "TCP", 2, None),
            (2, 12345, "NetBus", "Remote-control trojan, 1998.", "trojan", "TCP", 5, None),
            (3, 33434, "traceroute", "", "", "UDP", 1, None),
            (4, 61000, "", "Masquerade range.", "", "", 0, None),
        ])
        self.assertEqual(db.execute("SELECT name FROM sqlite_master WHERE name='IPLookup'").fetchall(), [])
        self.assertIn(("ColourIdx",), db.execute("SELECT name FROM sqlite_master WHERE type='index'").fetchall())
        db.close()

    def test_output_is_byte_identical_between_runs(self):
        source = self.write("ports.csv", GOOD)
        self.build(source, self.path("a.dat"))
        self.build(source, self.path("b.dat"))
        with open(self.path("a.dat"), "rb") as a, open(self.path("b.dat"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_rebuild_replaces_an_existing_file(self):
        out = self.path("pdupdate.dat")
        self.build(self.write("one.csv", HEADER + "1,tcpmux,,,,1\n"), out)
        status, _ = self.build(self.write("two.csv", HEADER + "2,compressnet,,,,1\n"), out)
        self.assertEqual(status, 0)
        db = sqlite3.connect(out)
        self.assertEqual(db.execute("SELECT Port FROM Ports").fetchall(), [(2,)])
        db.close()
        self.assertEqual([n for n in os.listdir(self.folder.name) if n.endswith(".tmp")], [])

    def test_preset_addresses_make_an_iplookup_table(self):
        out = self.path("DefPorts.dat")
        addresses = self.write("addresses.csv",
                               "ipaddress,domainname,tagged,friendly,flags\n"
                               "10.0.0.1,router.example,1,true,TS\n"
                               "9.255.0.2,,0,,\n")
        status, err = self.build(self.write("ports.csv", GOOD), out, "--iplookup", addresses)
        self.assertEqual((status, err), (0, ""))
        db = sqlite3.connect(out)
        columns = [row[1] for row in db.execute("PRAGMA table_info(IPLookup)")]
        self.assertEqual(columns, ["ID", "IPAddress", "DomainName", "Tagged", "Friendly", "Flags", "IPDouble"])
        self.assertEqual(db.execute("SELECT * FROM IPLookup ORDER BY ID").fetchall(), [
            (1, "9.255.0.2", "", 0, 0, "", 167706626.0),
            (2, "10.0.0.1", "router.example", 1, 1, "TS", 167772161.0),
        ])
        db.close()


class MalformedInput(BuilderCase):
    PORT_CASES = [
        ("too few fields", HEADER + "21,ftp,notes,scan,4\n", "expected 6 fields, found 5"),
        ("too many fields", HEADER + "21,ftp,notes,scan,,4,x\n", "expected 6 fields, found 7"),
        ("port above range", HEADER + "65536,x,,,,1\n", "outside 0-65535"),
        ("negative port", HEADER + "-1,x,,,,1\n", "not a whole number"),
        ("port with text", HEADER + "21a,x,,,,1\n", "not a whole number"),
        ("empty port", HEADER + ",x,,,,1\n", "not a whole number"),
        ("duplicate port", HEADER + "21,ftp,,scan,,4\n21,ftp,,scan,,4\n", "listed twice (first on line 2)"),
        ("colour above 5", HEADER + "21,ftp,,,,6\n", "not one of 0-5"),
        ("colour empty", HEADER + "21,ftp,,,,\n", "not one of 0-5"),
        ("unknown attack kind", HEADER + "21,ftp,,worm,,2\n", "not one of scan"),
        ("attack with wrong colour", HEADER + "21,ftp,,trojan,,4\n", "needs colour 5 (Trojan), found 4 (Scan)"),
        ("threat colour without kind", HEADER + "21,ftp,,,,4\n", "needs attack 'scan'"),
        ("attack kind in capitals", HEADER + "21,ftp,,Scan,,4\n", "not one of scan"),
        ("classed port without type", HEADER + "21,,,scan,,4\n", "type is empty"),
        ("harmless port without type", HEADER + "21,,,,,1\n", "type is empty"),
        ("tab inside notes", HEADER + "21,ftp,a\tb,scan,,4\n", "control character"),
        ("line break inside quotes", HEADER + "21,ftp,\"a\nb\",scan,,4\n", ":2: unterminated quoted field"),
        ("stray quote", HEADER + "21,ftp,\"a\"b,scan,,4\n", ":2: bad quoting"),
        ("type too long", HEADER + "21," + "x" * 256 + ",,,,1\n", "at most 255"),
        ("blank around type", HEADER + "21, ftp,,,,1\n", "leading or trailing blanks"),
        ("wrong header", "port,type,notes,attack,colour\n21,ftp,,,1\n", "header must be"),
        ("no header", "# only a comment\n", "no header line"),
        ("no rows", HEADER, "no port rows"),
    ]

    def test_each_malformed_port_file_is_refused_with_its_line(self):
        for index, (name, text, reason) in enumerate(self.PORT_CASES):
            with self.subTest(name):
                folder = self.path(str(index))
                os.mkdir(folder)
                source = self.write(os.path.join(folder, "bad.csv"), text)
                status, err = self.build(source, os.path.join(folder, "DefPorts.dat"))
                self.assertEqual(status, 1)
                self.assertIn(source + ":", err)
                self.assertIn(reason, err)
                self.assertEqual(os.listdir(folder), ["bad.csv"], "no file may be left behind")

    def test_error_names_the_physical_line_past_comments_and_blanks(self):
        source = self.write("bad.csv", "# a\n# b\n" + HEADER + "\n21,ftp,,scan,,4\n80,http,,scan,,9\n")
        status, err = self.build(source, self.path("out.dat"))
        self.assertEqual(status, 1)
        self.assertIn(source + ":6:", err)

    def test_invalid_utf8_is_refused(self):
        source = self.path("bad.csv")
        with open(source, "wb") as f:
            f.write(HEADER.encode() + b"21,ftp\xff,,scan,,4\n")
        status, err = self.build(source, self.path("out.dat"))
        self.assertEqual(status, 1)
        self.assertIn(":2: not valid UTF-8", err)

    def test_failed_build_keeps_the_previous_file(self):
        out = self.path("DefPorts.dat")
        self.build(self.write("good.csv", GOOD), out)
        with open(out, "rb") as f:
            before = f.read()
        status, _ = self.build(self.write("bad.csv", HEADER + "21,ftp,,scan,,5\n"), out)
        self.assertEqual(status, 1)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), before)

    ADDRESS_CASES = [
        ("not an address", "example.com,,0,0,\n", "not a dotted IPv4 address"),
        ("octet above 255", "10.0.0.256,,0,0,\n", "not a dotted IPv4 address"),
        ("duplicate address", "10.0.0.1,,0,0,\n10.0.0.1,,0,0,\n", "listed twice"),
        ("bad tagged value", "10.0.0.1,,maybe,0,\n", "tagged 'maybe'"),
        ("flags too long", "10.0.0.1,,0,0,ABCDEFGHIJK\n", "at most 10"),
        ("missing field", "10.0.0.1,,0,0\n", "expected 5 fields"),
    ]

    def test_each_malformed_address_file_is_refused(self):
        ports = self.write("ports.csv", GOOD)
        for name, rows, reason in self.ADDRESS_CASES:
            with self.subTest(name):
                addresses = self.write("addresses.csv", "ipaddress,domainname,tagged,friendly,flags\n" + rows)
                status, err = self.build(ports, self.path("out.dat"), "--iplookup", addresses)
                self.assertEqual(status, 1)
                self.assertIn(addresses + ":", err)
                self.assertIn(reason, err)
                self.assertFalse(os.path.exists(self.path("out.dat")))


class CommandLine(BuilderCase):
    def test_process_exit_status_and_message(self):
        source = self.write("bad.csv", HEADER + "70000,x,,,,1\n")
        done = subprocess.run([sys.executable, os.path.join(HERE, "build_ports.py"), source, self.path("o.dat")],
                              capture_output=True, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(f"{source}:2: port 70000 is outside 0-65535", done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=1)
