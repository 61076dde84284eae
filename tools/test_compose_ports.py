#!/usr/bin/env python3
"""Checks of the port table composer: coverage of the facts, class changes
that need a reason, names we may not ship, and the staleness check that
keeps the committed ports.csv in step with its inputs."""
import contextlib
import csv
import io
import os
import sqlite3
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import build_ports  # noqa: E402
import compose_ports  # noqa: E402

FACTS = """port,tcp_service,udp_service,known_malware,known_attacks,suggested_attack_kind,suggested_group,sources
21,ftp,ftp,Back Construction;W32.Mytob,FTP probes,scan,4,iana;openvas
1234,scannerword,,,,,1,nmap
12345,italk;netbus,italk,NetBus;X-bill [udp],,trojan,5,iana;openvas
33434,traceroute;range:traceroute 33434-33600,traceroute;range:traceroute 33434-33600,,,,1,iana;traceroute-range
"""
IANA = "port,proto,service_name\n21,tcp,ftp\n21,udp,ftp\n12345,tcp,italk\n12345,udp,italk\n33434-33435,udp,traceroute\n"
NETBASE = "service_name,port,proto,aliases\nftp,21,tcp,\ntraceroute,33434,tcp,\n"
NOTES_HEADER = "port,class,type,notes,reason\n"
FTP_NOTE = '21,,FTP,"Our own note on FTP.",\n'


class ComposeCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.root = self.folder.name
        os.mkdir(os.path.join(self.root, "facts"))
        os.mkdir(os.path.join(self.root, "notes"))
        self.write("facts/port-facts.csv", FACTS)
        self.write("facts/iana-service-names.csv", IANA)
        self.write("facts/netbase-services.csv", NETBASE)
        self.write("notes/header.txt", "Test header.\nSecond line.\n")
        self.write("notes/hand-written-ports.txt", "# required\n12345\n")
        self.write("notes/main.csv", NOTES_HEADER + FTP_NOTE + '12345,,NetBus,"Our NetBus note.",\n')

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w", encoding="utf-8", newline="") as f:
            f.write(text)

    def compose(self, *extra):
        err = io.StringIO()
        with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
            status = compose_ports.main(["--ports-dir", self.root, *extra])
        return status, err.getvalue()

    def rows(self):
        with open(os.path.join(self.root, "ports.csv"), encoding="utf-8") as f:
            return {int(r["port"]): r for r in csv.DictReader(line for line in f if not line.startswith("#"))}


class Composing(ComposeCase):
    def test_every_fact_port_gets_a_row_the_builder_accepts(self):
        status, err = self.compose()
        self.assertEqual((status, err), (0, ""))
        rows = self.rows()
        self.assertEqual(sorted(rows), [21, 1234, 12345, 33434])
        self.assertEqual((rows[21]["type"], rows[21]["notes"], rows[21]["attack"], rows[21]["colour"]),
                         ("FTP", "Our own note on FTP.", "scan", "4"))
        self.assertEqual(rows[12345]["io"], "TCP/UDP")
        self.assertEqual(rows[33434]["type"], "traceroute 33434-33600")
        out = os.path.join(self.root, "DefPorts.dat")
        with contextlib.redirect_stdout(io.StringIO()):
            self.assertEqual(build_ports.main([os.path.join(self.root, "ports.csv"), out]), 0)
        db = sqlite3.connect(out)
        self.assertEqual(db.execute("SELECT COUNT(*) FROM Ports").fetchone(), (4,))
        db.close()

    def test_names_only_the_port_scanner_gives_are_not_shipped(self):
        self.compose()
        with open(os.path.join(self.root, "ports.csv"), encoding="utf-8") as f:
            text = f.read()
        self.assertNotIn("scannerword", text)
        self.assertEqual(self.rows()[1234]["type"], "Unregistered")

    def test_header_carries_sources_counts_and_overrules(self):
        self.write("notes/main.csv", NOTES_HEADER + FTP_NOTE
                   + '12345,attack,NetBus,"Note.","Because we say so, with a reason."\n')
        self.assertEqual(self.compose()[0], 0)
        with open(os.path.join(self.root, "ports.csv"), encoding="utf-8") as f:
            head = [line for line in f if line.startswith("#")]
        text = "".join(head)
        self.assertTrue(head[0].startswith("# Test header."))
        self.assertIn("2 Attack 1", text)
        self.assertIn("12345: trojan -> attack: Because we say so", text)
        self.assertEqual(self.rows()[12345]["colour"], "2")


class Refusals(ComposeCase):
    CASES = [
        ("class change without reason", NOTES_HEADER + FTP_NOTE + "12345,harmless,NetBus,Note.,\n",
         "without a reason"),
        ("notes for a port the facts lack", NOTES_HEADER + FTP_NOTE + "12345,,N,Note.,\n7,,Echo,Note.,\n",
         "port 7 is not in the facts table"),
        ("unknown class", NOTES_HEADER + FTP_NOTE + "12345,evil,N,Note.,why\n", "class 'evil'"),
        ("port given twice", NOTES_HEADER + FTP_NOTE + FTP_NOTE, "already given"),
        ("scan port without our own note", NOTES_HEADER + "12345,,N,Note.,\n", "need hand-written notes: [21]"),
        ("required port without our own note", NOTES_HEADER + FTP_NOTE + "12345,,NetBus,,\n",
         "need hand-written notes: [12345]"),
    ]

    def test_each_bad_notes_file_stops_the_composition(self):
        for name, notes, reason in self.CASES:
            with self.subTest(name):
                self.write("notes/main.csv", notes)
                status, err = self.compose()
                self.assertEqual(status, 1)
                self.assertIn(reason, err)
                self.assertFalse(os.path.exists(os.path.join(self.root, "ports.csv")))

    def test_draft_mode_only_warns_about_missing_notes(self):
        self.write("notes/main.csv", NOTES_HEADER + "12345,,NetBus,,\n")
        status, err = self.compose("--draft")
        self.assertEqual(status, 0)
        self.assertIn("warning", err)


class StalenessCheck(ComposeCase):
    def test_check_passes_on_fresh_output_and_fails_after_a_notes_edit(self):
        self.assertEqual(self.compose()[0], 0)
        self.assertEqual(self.compose("--check")[0], 0)
        self.write("notes/main.csv", NOTES_HEADER + FTP_NOTE + '12345,,NetBus,"A changed note.",\n')
        status, err = self.compose("--check")
        self.assertEqual(status, 1)
        self.assertIn("out of date", err)


if __name__ == "__main__":
    unittest.main(verbosity=1)
