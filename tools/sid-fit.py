#!/usr/bin/env python3
"""Re-derives one fitted constant of the 6581 filter from the target figures.

The filter's fitted numbers live in residfp-sys/src/filter/fitted_*.hpp. This tool tries values
of one of them (a scalar, or one point of a table as NAME[i]) in an optimised build of the
chip's tests, runs the target test, and reads the rows it prints ("name measured unit target
+-tolerance ok|OUT"). Each chosen row's miss is taken in units of its tolerance (octaves for
cutoff rows, dB or plain units otherwise), and the value whose worst miss is smallest wins; a
worst miss of 1 or less meets every chosen row. The search is a golden-section search between
the two bounds, so the miss should fall and rise once between them: bracket the old value
closely. The source is put back afterwards unless --write is given.

    python3 tools/sid-fit.py NAME LOW HIGH --rows REGEX [--test FILTER] [--steps N] [--write]

For example, the octaves that the curve setting moves the cutoff by, against the rows of the
brighter setting's sweep:

    python3 tools/sid-fit.py octaves_per_curve 0.35 0.45 --rows 'LP 0.2/0.8' \\
        --test 'SidTargets.LowPassCutoffFollowsTheCurveAndRangeSettings'

Every evaluation rebuilds the filter's files and runs the test (a few seconds to a minute
each), in build/fit unless --build names another optimised build with the tests.
"""
import argparse
import math
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parent.parent
fitted = sorted((root / "residfp-sys/src/filter").glob("fitted_*.hpp"))
row = re.compile(
    r"^(?P<name>.*?)\s+(?P<measured>-?\d+(?:\.\d+)?) (?P<unit>oct|dB|)\s*target\s+"
    r"(?P<target>-?\d+(?:\.\d+)?) \+-(?P<tolerance>\d+(?:\.\d+)?) (?P<status>ok|OUT)$")
number = r"-?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?"


class Constant:
    """One fitted number in its header: NAME for a scalar, NAME[i] for a table point."""

    def __init__(self, spec):
        m = re.fullmatch(r"([a-z_0-9]+)(?:\[(\d+)\])?", spec)
        if not m:
            sys.exit(f"sid-fit: not a constant name: {spec}")
        self.name, self.index = m.group(1), None if m.group(2) is None else int(m.group(2))
        for path in fitted:
            text = path.read_text()
            scalar = re.search(rf"\b{self.name} = ({number});", text)
            table = re.search(rf"\b{self.name}\s*\{{([^}}]*)\}};", text)
            if self.index is None and scalar:
                self.path, self.text, self.span = path, text, scalar.span(1)
                return
            if self.index is not None and table:
                points = list(re.finditer(number, table.group(1)))
                if self.index >= len(points):
                    sys.exit(f"sid-fit: {self.name} has {len(points)} points")
                start = table.start(1)
                p = points[self.index]
                self.path, self.text, self.span = path, text, (start + p.start(), start + p.end())
                return
        sys.exit(f"sid-fit: no fitted constant {spec} in residfp-sys/src/filter/fitted_*.hpp")

    def value(self):
        return float(self.text[self.span[0]:self.span[1]])

    def write(self, value):
        shown = repr(float(value)) if self.index is None else f"{value:.6g}"
        self.path.write_text(self.text[:self.span[0]] + shown + self.text[self.span[1]:])

    def restore(self):
        self.path.write_text(self.text)


def rows_of(output, pattern):
    out = []
    for line in output.splitlines():
        m = row.match(line.strip())
        if m and re.search(pattern, m.group("name")):
            out.append(m)
    return out


def miss(m):
    measured, target = float(m.group("measured")), float(m.group("target"))
    tolerance = float(m.group("tolerance"))
    if m.group("unit") == "oct":
        if measured <= 0.0 or target <= 0.0:
            return math.inf
        return abs(math.log2(measured / target)) / tolerance
    return abs(measured - target) / tolerance


def evaluate(constant, value, args):
    build = pathlib.Path(args.build)
    constant.write(value)
    subprocess.run(["cmake", "--build", str(build), "-j", "2", "--target", "residfp_sys_tests"],
                   check=True, stdout=subprocess.DEVNULL)
    run = subprocess.run([str(build / "residfp-sys/residfp_sys_tests"), f"--gtest_filter={args.test}"],
                         capture_output=True, text=True)
    chosen = rows_of(run.stdout, args.rows)
    if not chosen:
        sys.exit(f"sid-fit: no row of {args.test} matches {args.rows!r}")
    worst = max(chosen, key=miss)
    outside = sum(1 for m in chosen if miss(m) > 1.0)
    print(f"{constant.name}{'' if constant.index is None else f'[{constant.index}]'} = {value:.6g}: "
          f"worst miss {miss(worst):.3f} tolerances ({worst.group('name').strip()}), "
          f"{outside} of {len(chosen)} rows outside", flush=True)
    return miss(worst)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("name", help="NAME or NAME[i] of a fitted constant")
    parser.add_argument("low", type=float)
    parser.add_argument("high", type=float)
    parser.add_argument("--rows", required=True, help="regular expression on the rows' names")
    parser.add_argument("--test", default="SidTargets.*", help="GoogleTest filter of the target test")
    parser.add_argument("--steps", type=int, default=8, help="evaluations after the bounds")
    parser.add_argument("--write", action="store_true", help="leave the best value in the source")
    parser.add_argument("--build", default=str(root / "build/fit"),
                        help="an optimised build folder with the tests (made when missing)")
    args = parser.parse_args()

    constant = Constant(args.name)
    print(f"{args.name} is {constant.value():.6g} in {constant.path.relative_to(root)}")
    if not (pathlib.Path(args.build) / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(root), "-B", args.build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DMORVI_TESTS=ON", "-DMORVI_BENCH=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
    best = (math.inf, constant.value())
    try:
        ratio = (math.sqrt(5.0) - 1.0) / 2.0
        a, b = args.low, args.high
        c, d = b - ratio * (b - a), a + ratio * (b - a)
        fc, fd = evaluate(constant, c, args), evaluate(constant, d, args)
        best = min(best, (fc, c), (fd, d))
        for _ in range(args.steps):
            if fc <= fd:
                b, d, fd = d, c, fc
                c = b - ratio * (b - a)
                fc = evaluate(constant, c, args)
                best = min(best, (fc, c))
            else:
                a, c, fc = c, d, fd
                d = a + ratio * (b - a)
                fd = evaluate(constant, d, args)
                best = min(best, (fd, d))
    finally:
        constant.restore()
    print(f"best: {args.name} = {best[1]:.6g} (worst miss {best[0]:.3f} tolerances)")
    if args.write:
        constant.write(best[1])
        print(f"written to {constant.path.relative_to(root)}")


if __name__ == "__main__":
    main()
