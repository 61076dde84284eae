#!/usr/bin/env python3
"""Compose data/ports/ports.csv from the port facts and our hand-written notes.

    compose_ports.py            write data/ports/ports.csv
    compose_ports.py --check    fail when the committed ports.csv is stale

Inputs (all in the repository, so the file can be rebuilt anywhere):
  data/ports/facts/port-facts.csv        facts per port with their sources
  data/ports/facts/iana-service-names.csv, netbase-services.csv
                                         which service names are registered
  data/ports/notes/*.csv                 our own rows: port,class,type,notes,reason
  data/ports/notes/header.txt            the comment header of ports.csv

A notes row may give any of class, type and notes; what it leaves empty is
composed from the facts. A class that differs from the facts' suggestion must
carry a reason; the reasons are listed in the header of ports.csv.

The build itself never runs this script: it only turns the committed
ports.csv into DefPorts.dat (tools/build_ports.py).
"""
import argparse
import collections
import csv
import glob
import io
import os
import re
import sys
import textwrap

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
PORTS_DIR = os.path.join(ROOT, "data", "ports")

CLASSES = ["unknown", "harmless", "attack", "dos", "scan", "trojan"]
GROUP_OF_CLASS = {"unknown": 0, "harmless": 1, "attack": 2, "dos": 3, "scan": 4, "trojan": 5}
KIND_OF_CLASS = {"attack": "attack", "dos": "dos", "scan": "scan", "trojan": "trojan"}
CLASS_OF_GROUP = {v: k for k, v in GROUP_OF_CLASS.items()}
GROUP_NAMES = ["Unknown", "Harmless", "Attack", "DoS", "Scan", "Trojan"]

# Legitimate products that the trojan list names; the facts put them in the
# service columns. They are names we may show.
PRODUCT_NAMES = {"double-take", "nethasp", "dlsw", "firstclass", "wingate", "backweb server",
                 "arcserv", "bitkeeper", "liquidaudio", "powwow"}
DDOS_AGENTS = ("trinoo", "shaft", "mstream", "stacheldraht", "trinity", "tfn", "tribe flood")
TYPE_LIMIT = 48
UNREGISTERED = "Unregistered"


class ComposeError(Exception):
    pass


# ---------------------------------------------------------------- inputs

def load_facts(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    facts = {}
    for row in rows:
        port = int(row["port"])
        if port in facts:
            raise ComposeError(f"{path}: port {port} listed twice")
        facts[port] = row
    return facts


def load_registered(iana_path, netbase_path):
    """Port -> lower-case service names that IANA or Debian's /etc/services
    give. Any other name in the facts comes from nmap alone, whose data we do
    not ship."""
    names = collections.defaultdict(set)
    with open(iana_path, newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            first, _, last = row["port"].partition("-")
            for port in range(int(first), int(last or first) + 1):
                names[port].add(row["service_name"].lower())
    with open(netbase_path, newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            port = int(row["port"])
            names[port].add(row["service_name"].lower())
            for alias in row["aliases"].split():
                names[port].add(alias.lower())
    return names


NotesRow = collections.namedtuple("NotesRow", "port klass type notes reason where")


def load_notes(folder):
    notes = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.csv"))):
        with open(path, newline="", encoding="utf-8") as f:
            reader = csv.reader(line for line in f if not line.startswith("#"))
            header = next(reader, None)
            if header != ["port", "class", "type", "notes", "reason"]:
                raise ComposeError(f"{path}: header must be port,class,type,notes,reason")
            for fields in reader:
                where = f"{os.path.relpath(path, ROOT)}:{reader.line_num}"
                if not fields:
                    continue
                if len(fields) != 5:
                    raise ComposeError(f"{where}: expected 5 fields, found {len(fields)}")
                port, klass, type_, text, reason = (x.strip() for x in fields)
                if not port.isdigit() or int(port) > 65535:
                    raise ComposeError(f"{where}: bad port '{port}'")
                if klass and klass not in CLASSES:
                    raise ComposeError(f"{where}: class '{klass}' is not one of {', '.join(CLASSES)}")
                if int(port) in notes:
                    raise ComposeError(f"{where}: port {port} already given at {notes[int(port)].where}")
                notes[int(port)] = NotesRow(int(port), klass, type_, text, reason, where)
    return notes


# ---------------------------------------------------------------- facts

def split_list(text):
    return [part.strip() for part in text.split(";") if part.strip()]


def service_names(row, registered):
    """(tcp names, udp names, range text): registered names and known
    products only, in the facts' order."""
    port = int(row["port"])
    result = []
    range_text = ""
    for column in ("tcp_service", "udp_service"):
        keep = []
        for name in split_list(row[column]):
            if name.startswith("range:"):
                range_text = name[len("range:"):]
                continue
            if name.lower() in registered[port] or name.lower() in PRODUCT_NAMES:
                if name not in keep:
                    keep.append(name)
        result.append(keep)
    return result[0], result[1], range_text


def malware_names(row):
    names = []
    for name in split_list(row["known_malware"]):
        udp = name.endswith(" [udp]")
        names.append((name[:-6] if udp else name, udp))
    return names


def is_worm(name):
    lowered = name.lower()
    return lowered.startswith(("w32.", "worm", "i-worm", "hllw")) or "worm" in lowered


def is_ddos(name):
    return name.lower().startswith(DDOS_AGENTS)


def transport(row):
    tcp = bool(split_list(row["tcp_service"]))
    udp = bool(split_list(row["udp_service"]))
    for _, on_udp in malware_names(row):
        if on_udp:
            udp = True
        else:
            tcp = True
    if tcp and udp:
        return "TCP/UDP"
    return "TCP" if tcp else "UDP" if udp else ""


# ---------------------------------------------------------------- wording

def join_words(items, limit=None):
    items = list(items)
    extra = 0
    if limit is not None and len(items) > limit:
        extra = len(items) - limit
        items = items[:limit]
    if extra:
        return ", ".join(items) + f" and {extra} more"
    if len(items) <= 1:
        return "".join(items)
    return ", ".join(items[:-1]) + " and " + items[-1]


def compose_type(klass, tcp, udp, malware, range_text):
    if range_text:
        return range_text
    names = [n for n, _ in malware]
    if klass in ("trojan", "dos") and names:
        picked = []
        for name in names:
            candidate = ", ".join(picked + [name])
            if len(candidate) > TYPE_LIMIT and picked:
                break
            picked.append(name)
        return ", ".join(picked)[:TYPE_LIMIT]
    services = []
    for name in tcp + udp:
        if name.lower() not in (s.lower() for s in services):
            services.append(name)
    if services:
        picked = []
        for name in services[:3]:
            if len("/".join(picked + [name])) > TYPE_LIMIT and picked:
                break
            picked.append(name)
        return "/".join(picked)
    if names:
        return names[0]
    return UNREGISTERED


def quoted(names):
    return join_words(f'"{n}"' for n in names)


def service_phrase(tcp, udp):
    """'"x" (TCP and UDP)', '"x" (TCP) and "y" (UDP)'; empty when unnamed."""
    if tcp and udp and [n.lower() for n in tcp] == [n.lower() for n in udp]:
        return f"{quoted(tcp)} (TCP and UDP)"
    parts = []
    if tcp:
        parts.append(f"{quoted(tcp)} (TCP)")
    if udp:
        parts.append(f"{quoted(udp)} (UDP)")
    return " and ".join(parts)


def malware_phrase(malware):
    worms = [n for n, _ in malware if is_worm(n)]
    ddos = [n for n, _ in malware if is_ddos(n)]
    others = [n for n, _ in malware if n not in worms and n not in ddos]
    parts = []
    if others:
        noun = "the backdoor trojan" if len(others) == 1 else "backdoor trojans such as"
        parts.append(f"{noun} {join_words(others, 8)}")
    if len(worms) == 1:
        parts.append(f"the {worms[0]}" if "worm" in worms[0].lower() else f"the worm {worms[0]}")
    elif worms:
        parts.append(f"worms such as {join_words(worms, 6)}")
    if ddos:
        noun = "the DDoS agent" if len(ddos) == 1 else "DDoS agents such as"
        parts.append(f"{noun} {join_words(ddos, 4)}")
    return "; also by ".join(parts)


HIGH_PORT = ("Numbers above 1023 are also picked at random as the local end of your own "
             "connections, so a lone hit may just be a late reply to something your PC sent.")
OUTGOING = ("An outgoing entry (PE or FWOUT) means a program on your PC tried to use this "
            "port elsewhere: make sure you know which one.")
CHECK_PC = ("If your own PC is seen connecting out on this port, or has it open (netstat -an "
            "lists it as LISTENING), scan it with an up-to-date anti-virus program.")


def compose_notes(port, klass, tcp, udp, malware, attacks, known_user):
    """known_user: our own name for what uses an unregistered port, or empty."""
    services = service_phrase(tcp, udp)
    sentences = []
    if klass == "trojan":
        if services:
            sentences.append(f"Registered for {services}, which home PCs rarely run; the port is "
                             f"better known as the one opened by {malware_phrase(malware)}.")
        else:
            sentences.append(f"No common program uses this port; it is known as the one opened by "
                             f"{malware_phrase(malware)}.")
        sentences.append("A blocked inbound hit usually comes from someone sweeping address ranges "
                         "for PCs already infected, and says nothing bad about your own machine: "
                         "the firewall stopped it.")
        if port > 1023:
            sentences.append("Numbers above 1023 also serve as temporary ports, so a single hit may "
                             "just be a late reply to your own traffic; repeated hits are the sweep.")
        sentences.append(CHECK_PC)
    elif klass == "dos":
        sentences.append(f"Used by {malware_phrase(malware) or services}, "
                         f"which floods a target from many hijacked machines at once.")
        sentences.append("A blocked inbound hit is usually someone looking for machines that already "
                         "run such an agent.")
        sentences.append(CHECK_PC)
    elif klass in ("scan", "attack"):
        sentences.append(f"Registered for {services}." if services
                         else "No service is registered for this port.")
        if malware:
            sentences.append(f"Also opened by {malware_phrase(malware)}.")
        if attacks:
            sentences.append(f"Known abuse: {join_words(attacks)}.")
        sentences.append("An unsolicited inbound hit here is most likely a probe; unless you run "
                         "this service on purpose, nothing needs doing.")
    elif klass == "harmless":
        if services:
            sentences.append(f"Registered for {services}.")
        elif known_user:
            sentences.append(f"No service name is registered for this port with IANA. Known use: "
                             f"{known_user}.")
        else:
            sentences.append("No service is registered for this port, although some programs use it "
                             "informally.")
        sentences.append("Unless you run this service and expected the connection, a blocked inbound "
                         "hit is most likely part of a broad port scan or traffic meant for another "
                         "address, and nothing needs doing.")
        if port > 1023:
            sentences.append(HIGH_PORT)
        sentences.append(OUTGOING)
    else:
        sentences.append("Nothing is known about this port.")
    return " ".join(sentences)


# ---------------------------------------------------------------- composing

Composed = collections.namedtuple("Composed", "port type notes attack io colour hand overrule")


def compose(facts, registered, notes):
    out = []
    problems = []
    for port in sorted(facts):
        row = facts[port]
        suggested = CLASS_OF_GROUP[int(row["suggested_group"])]
        hand = notes.get(port)
        klass = suggested
        overrule = None
        if hand and hand.klass:
            klass = hand.klass
            if klass != suggested:
                if not hand.reason:
                    problems.append(f"{hand.where}: port {port} changes class {suggested} -> {klass} "
                                    f"without a reason")
                overrule = (suggested, klass, hand.reason)
        tcp, udp, range_text = service_names(row, registered)
        malware = malware_names(row)
        attacks = split_list(row["known_attacks"])
        type_ = (hand.type if hand and hand.type else
                 compose_type(klass, tcp, udp, malware, range_text))
        known_user = type_ if not (tcp or udp) and type_ != UNREGISTERED else ""
        text = (hand.notes if hand and hand.notes else
                compose_notes(port, klass, tcp, udp, malware, attacks, known_user))
        out.append(Composed(port, type_, text, KIND_OF_CLASS.get(klass, ""), transport(row),
                            GROUP_OF_CLASS[klass], bool(hand and hand.notes), overrule))
    for port, hand in sorted(notes.items()):
        if port not in facts:
            problems.append(f"{hand.where}: port {port} is not in the facts table")
    return out, problems


def coverage_problems(facts, rows, required_hand):
    """Every port of the facts table is covered, and the ports whose notes
    people read most have hand-written ones."""
    problems = []
    listed = {r.port for r in rows}
    missing = sorted(set(facts) - listed)
    if missing:
        problems.append(f"ports of the facts table missing from ports.csv: {missing[:20]}")
    by_port = {r.port: r for r in rows}
    lacking = sorted(p for p in required_hand if p in by_port and not by_port[p].hand)
    if lacking:
        problems.append(f"{len(lacking)} ports need hand-written notes: {lacking}")
    return problems


def required_hand_ports(rows, common):
    """Non-trojan threat ports, the range rows, the common services and the
    well-known trojans must carry notes we wrote ourselves; the long tail of
    obscure trojan ports may keep composed ones."""
    required = set(common)
    for r in rows:
        if r.colour in (2, 3, 4):
            required.add(r.port)
    return required


def load_port_list(path):
    ports = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            for word in line.replace(",", " ").split():
                ports.add(int(word))
    return ports


def render(rows, header_text):
    buffer = io.StringIO()
    counts = collections.Counter(r.colour for r in rows)
    buffer.write("".join(f"# {line}".rstrip() + "\n" for line in header_text.rstrip("\n").split("\n")))
    buffer.write("#\n# Rows by colour group:")
    buffer.write(",".join(f" {g} {GROUP_NAMES[g]} {counts.get(g, 0)}" for g in range(6)))
    buffer.write(f"; {len(rows)} rows, {sum(r.hand for r in rows)} with hand-written notes.\n")
    overrules = [r for r in rows if r.overrule]
    if overrules:
        buffer.write("#\n# Classes changed from the facts' suggestion, and why:\n")
        for r in overrules:
            before, after, reason = r.overrule
            lines = textwrap.wrap(f"{r.port}: {before} -> {after}: {reason}", 74,
                                  subsequent_indent="    ")
            buffer.write("".join(f"#   {line}\n" for line in lines))
    buffer.write("#\n")
    writer = csv.writer(buffer, lineterminator="\n")
    writer.writerow(["port", "type", "notes", "attack", "io", "colour"])
    for r in rows:
        writer.writerow([r.port, r.type, r.notes, r.attack, r.io, r.colour])
    return buffer.getvalue()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed ports.csv instead of writing it")
    parser.add_argument("--ports-dir", default=PORTS_DIR,
                        help="folder holding facts/ and notes/ (default: data/ports)")
    parser.add_argument("--output", help="default: ports.csv in the ports folder")
    parser.add_argument("--draft", action="store_true",
                        help="report missing hand-written notes as warnings, not errors")
    args = parser.parse_args(argv)
    folder = args.ports_dir
    args.output = args.output or os.path.join(folder, "ports.csv")
    try:
        facts = load_facts(os.path.join(folder, "facts", "port-facts.csv"))
        registered = load_registered(os.path.join(folder, "facts", "iana-service-names.csv"),
                                     os.path.join(folder, "facts", "netbase-services.csv"))
        notes = load_notes(os.path.join(folder, "notes"))
        rows, problems = compose(facts, registered, notes)
        common = load_port_list(os.path.join(folder, "notes", "hand-written-ports.txt"))
        missing_notes = coverage_problems(facts, rows, required_hand_ports(rows, common))
        if args.draft:
            for problem in missing_notes:
                print(f"compose_ports: warning: {problem}", file=sys.stderr)
        else:
            problems += missing_notes
        with open(os.path.join(folder, "notes", "header.txt"), encoding="utf-8") as f:
            text = render(rows, f.read())
    except (ComposeError, OSError, ValueError, KeyError) as e:
        print(f"compose_ports: error: {e}", file=sys.stderr)
        return 1
    if problems:
        for problem in problems:
            print(f"compose_ports: error: {problem}", file=sys.stderr)
        return 1
    if args.check:
        try:
            with open(args.output, encoding="utf-8") as f:
                current = f.read()
        except OSError as e:
            print(f"compose_ports: error: {e}", file=sys.stderr)
            return 1
        if current != text:
            print(f"compose_ports: {args.output} is out of date: run tools/compose_ports.py",
                  file=sys.stderr)
            return 1
        print("compose_ports: ports.csv is up to date")
        return 0
    with open(args.output + ".tmp", "w", encoding="utf-8", newline="") as f:
        f.write(text)
    os.replace(args.output + ".tmp", args.output)
    counts = collections.Counter(r.colour for r in rows)
    print(f"compose_ports: wrote {args.output}: {len(rows)} rows; "
          + ", ".join(f"{CLASS_OF_GROUP[g]} {counts.get(g, 0)}" for g in range(6))
          + f"; {sum(r.hand for r in rows)} hand-written notes, "
          + f"{sum(1 for r in rows if r.overrule)} classes overruled")
    return 0


if __name__ == "__main__":
    sys.exit(main())
