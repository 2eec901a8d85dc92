#!/usr/bin/env python3
"""Counts the chip target rows of a build: met, still open, and held rows that fail.

Usage: tools/sid-rows.py BUILD_DIR [--update] [--list open|out|met-open]

Runs the target test of BUILD_DIR (an optimised build is about ten times faster) and reads
the row lines it prints. With --update, the rows of the open list that are met now are taken
off the list in residfp-sys/tests/sid_open_rows.hpp; rows are never put back on it.
"""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
OPEN_LIST = ROOT / "residfp-sys/tests/sid_open_rows.hpp"
ROW = re.compile(r"^(.*?)\s+(-?[\d.]+)\s+(oct|dB|)\s*target\s+(-?[\d.]+)\s+\+-[\d.]+\s+(ok|open|OUT)$")


def open_rows():
    return re.findall(r'^\s+"(.*)",$', OPEN_LIST.read_text(), re.M)


def run(build):
    test = pathlib.Path(build) / "residfp-sys/residfp_sys_tests"
    out = subprocess.run([str(test), "--gtest_filter=SidTargets.*"], capture_output=True,
                         text=True, check=False).stdout
    rows = {}
    for line in out.splitlines():
        m = ROW.match(line)
        if m:
            rows[m.group(1)] = (m.group(5), line)
    return rows


def update(met):
    text = OPEN_LIST.read_text()
    for name in met:
        text = text.replace(f'    "{name}",\n', "")
    left = len(re.findall(r'^\s+"(.*)",$', text, re.M))
    text = re.sub(r"std::array<std::string_view, \d+> open_rows",
                  f"std::array<std::string_view, {left}> open_rows", text)
    OPEN_LIST.write_text(text)


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    rows = run(args[0])
    listed = set(open_rows())
    met_open = [n for n, (state, _) in rows.items() if n in listed and state == "ok"]
    out = [n for n, (state, _) in rows.items() if state == "OUT"]
    section9 = [n for n in rows if n.startswith("tone ")]
    met9 = sum(1 for n in section9 if rows[n][0] == "ok")
    other = [n for n in rows if not n.startswith("tone ")]
    met_other = sum(1 for n in other if rows[n][0] == "ok")
    print(f"steady-tone rows met {met9}/{len(section9)}; other rows met {met_other}/{len(other)}; "
          f"held rows failing {len(out)}; open rows met now {len(met_open)}")
    if "--list" in args:
        kind = args[args.index("--list") + 1]
        names = {"open": [n for n, (s, _) in rows.items() if s == "open"], "out": out,
                 "met-open": met_open}[kind]
        for n in names:
            print(rows[n][1])
    if "--update" in args and met_open:
        update(met_open)
        print(f"took {len(met_open)} rows off the open list")
    sys.exit(1 if out else 0)


if __name__ == "__main__":
    main()
