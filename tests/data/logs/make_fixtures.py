#!/usr/bin/env python3
"""Writes the small hostile log files the import tests read. Run it again
only to change a fixture; the files are kept in the repository as bytes."""
import random
from pathlib import Path

HERE = Path(__file__).resolve().parent
HEADER = b"type,date,time,source,destination,transport\r\n"
GOOD = b"FWIN,2003/01/02,10:11:12 -5:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP\r\n"


def write(name, data):
    (HERE / name).write_bytes(data)


write("empty.txt", b"")
write("blank_lines.txt", b"\r\n   \r\n\r\n \r\n")
rng = random.Random(7)
write("binary_garbage.bin", bytes(rng.randrange(256) for _ in range(4096)))
garbage = bytes(rng.randrange(256) for _ in range(2048)) + b"\r\n"
write("garbage_middle.txt", HEADER + GOOD + GOOD + garbage + GOOD + GOOD)
write("nul_bytes.txt", HEADER
      + b"FWIN,2003/01/02,10:11:12 GMT,1.2.3.4:1,5.6.7.8:2,T\x00P\r\n"
      + b"\x00\x00\x00\x00\r\n"
      + b"FW\x00IN,2003/01/02,10:11:12 GMT,1.2.3.4:1,5.6.7.8:2,TCP\r\n")
write("only_spaces.txt", HEADER + b"      \r\n" + GOOD)
write("bad_dates.txt", HEADER
      + b"FWIN,2003/13/45,10:11:12 GMT,1.2.3.4:1,5.6.7.8:2,TCP\r\n"
      + b"FWIN,2003/02/30,10:11:12 GMT,1.2.3.4:1,5.6.7.8:2,TCP\r\n"
      + b"FWIN,2003/01,10:11:12 GMT,1.2.3.4:1,5.6.7.8:2,TCP\r\n"
      + b"FWIN,yesterday,10:11:12 GMT,1.2.3.4:1,5.6.7.8:2,TCP\r\n"
      + b"FWIN,2003/01/02,25:11:12 GMT,1.2.3.4:1,5.6.7.8:2,TCP\r\n"
      + GOOD)
write("non_utf8.txt", HEADER
      + b"PE,2003/01/02,10:11:12 GMT,C:\\Programme\\Caf\xe9 \x80\\app.exe,5.6.7.8:80,N/A\r\n"
      + b"FWIN,2003/\x81\x8d/02,10:11:12 GMT,1.2.3.4:1,5.6.7.8:2,\xff\xfe\r\n")
write("long_source.txt", HEADER
      + b"ACCESS,2003/01/02,10:11:12 GMT," + b"s" * 300 + b",N/A,N/A\r\n")
write("seven_fields.txt",
      b"PE,2003/01/02,10:11:12 GMT,Internet Explorer,C:\\Program Files\\IE\\IEXPLORE.EXE,5.6.7.8:80,N/A\r\n" + GOOD)
write("seven_fields_later.txt", GOOD
      + b"PE,2003/01/02,10:11:12 GMT,Internet Explorer,C:\\Program Files\\IE\\IEXPLORE.EXE,5.6.7.8:80,N/A\r\n")
write("delimiter_switch.txt", HEADER + GOOD + GOOD.replace(b",", b"\t") + GOOD.replace(b",", b"\t")
      + GOOD)
write("repeated_headers.txt",
      b"type,date,time,source,destination,transport [ZoneAlarm]\r\n"
      b"type,date,time,source,destination,transport [ZoneAlarm Pro]\r\n"
      b"type,date,time,source,destination,transport [ZoneAlarm Plus]\r\n" + GOOD)
