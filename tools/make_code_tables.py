#!/usr/bin/env python3
"""Writes the installation's code table files (install/data/*.dat) from their UTF-8 sources.

Each source tools/code_tables/<TABLE>.tsv holds one entry per line, tab-separated:
    name <TAB> code <TAB> attr1 <TAB> attr2 <TAB> attr3 <TAB> attr4 <TAB> use flag (Y or N)
(trailing empty attributes may be left out; lines starting with # are notes). The output is
CP949 in fixed byte columns: name 1-40, code 41-50, attributes 51-60 .. 81-90, use flag 91,
CR LF line ends.

    tools/make_code_tables.py            write every table
    tools/make_code_tables.py --check    fail when a committed table differs from its source
"""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCES = ROOT / "tools" / "code_tables"
OUTPUT = ROOT / "install" / "data"
TABLES = ["Z074", "Z075", "Z076", "Z001", "Z077"]


def field(value: str, width: int, limit: int, where: str) -> bytes:
    raw = value.encode("cp949")
    if len(raw) > limit:
        sys.exit(f"{where}: '{value}' takes {len(raw)} bytes, at most {limit} fit")
    return raw.ljust(width, b" ")


def render(table: str) -> bytes:
    out = bytearray()
    src = SOURCES / f"{table}.tsv"
    for number, line in enumerate(src.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        where = f"{src.name}:{number}"
        cells = line.split("\t")
        if len(cells) < 3:
            sys.exit(f"{where}: need at least name, code and use flag")
        name, code, *attrs, flag = cells
        if len(attrs) > 4:
            sys.exit(f"{where}: at most four attributes")
        attrs += [""] * (4 - len(attrs))
        if not name.strip() or name != name.strip():
            # A leading blank would shift every column when the reader trims the line.
            sys.exit(f"{where}: the name must be non-empty and without outer blanks")
        if flag not in ("Y", "N"):
            sys.exit(f"{where}: the use flag is Y or N")
        # The name column is 40 bytes wide, but only the first 20 are shown.
        row = field(name, 40, 20, where) + field(code, 10, 10, where)
        for attr in attrs:
            row += field(attr, 10, 10, where)
        row += flag.encode("ascii")
        assert len(row) == 91
        out += row + b"\r\n"
    return bytes(out)


def main() -> int:
    check = "--check" in sys.argv[1:]
    stale = []
    OUTPUT.mkdir(parents=True, exist_ok=True)
    for table in TABLES:
        data = render(table)
        target = OUTPUT / f"{table}.dat"
        if check:
            if not target.exists() or target.read_bytes() != data:
                stale.append(target.name)
        else:
            target.write_bytes(data)
    if stale:
        print("out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
