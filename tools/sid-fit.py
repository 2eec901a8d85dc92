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

    python3 tools/sid-fit.py NAME LOW HIGH [--rows REGEX] [--test FILTER] [--steps N] [--write]

Each constant or group of constants in the headers follows lines that name the tests and the
rows it was fitted against, each "Fit rows" line a regular expression on the rows' names, any of
them choosing a row:

    // Fit: ToneLowPassResonance0 ToneBandPass
    // Fit rows: /tone LP r0 saw S15 FC \\$(040|080) f-3dB$/
    // Fit rows: /tone BP r0 FC \\$(040|080) (lower|upper)$/

Without --rows and --test the tool takes both from the lines above the constant. The old value
is run first: every evaluation then names the rows outside the chosen set that passed with it
and no longer do. For example, the octaves that the curve setting moves the cutoff by, against
the rows of the brighter settings' sweeps:

    python3 tools/sid-fit.py octaves_per_curve 0.35 0.45

Every evaluation rebuilds the filter's files and runs the test (a few seconds to a minute
each), in build/fit unless --build names another optimised build with the tests.
"""
import argparse
import math
import pathlib
import re
import subprocess
import sys
import textwrap

root = pathlib.Path(__file__).resolve().parent.parent
fitted = sorted((root / "residfp-sys/src/filter").glob("fitted_*.hpp"))
row = re.compile(
    r"^(?P<name>.*?)\s+(?P<measured>-?\d+(?:\.\d+)?) (?P<unit>oct|dB|)\s*target\s+"
    r"(?P<target>-?\d+(?:\.\d+)?) \+-(?P<tolerance>\d+(?:\.\d+)?) (?P<status>ok|OUT)$")
number = r"-?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?"
# "// Fit: TEST..." with the tests (GoogleTest names, SidTargets. taken as read), then one or
# more "// Fit rows: /REGEX/" lines that together give the rows; "// Fit jointly: ..." for a
# group whose points were fitted together and cannot be re-derived one at a time.
fit_line = re.compile(
    r"^// Fit(?P<joint> jointly)?: (?P<tests>.+)\n(?P<rows>(?:// Fit rows: /.*/\n)+)", re.MULTILINE)


def fit_of(m):
    """(joint, GoogleTest filter, rows' regular expression) of a fit line."""
    tests = ":".join(t if "." in t else f"SidTargets.{t}" for t in m.group("tests").split())
    parts = re.findall(r"^// Fit rows: /(.*)/$", m.group("rows"), re.MULTILINE)
    rows = parts[0] if len(parts) == 1 else "|".join(f"(?:{p})" for p in parts)
    return bool(m.group("joint")), tests, rows


def fits(text):
    """The fit lines of a header with what follows each: (line, names of its constants)."""
    out = []
    marks = list(fit_line.finditer(text))
    for k, m in enumerate(marks):
        end = marks[k + 1].start() if k + 1 < len(marks) else len(text)
        names = re.findall(r"inline constexpr [^=]*?\b([a-z_0-9]+)\s*(?:=|\{)", text[m.end():end])
        out.append((m, names))
    return out


def joint_groups():
    """The groups fitted jointly, as "file: names" lines for the help."""
    lines = []
    for path in fitted:
        for m, names in fits(path.read_text()):
            if m.group("joint"):
                lines.append(textwrap.fill(f"{path.name}: {', '.join(names)}", 96,
                                           initial_indent="  ", subsequent_indent="    "))
    return "\n".join(lines)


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

    def fit(self):
        """The fit line above the constant: (joint, test, rows), or None."""
        above = [m for m in fit_line.finditer(self.text) if m.start() < self.span[0]]
        if not above:
            return None
        return fit_of(above[-1])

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


def run_rows(value, constant, args):
    """Every row the test prints with the constant at this value."""
    build = pathlib.Path(args.build)
    constant.write(value)
    subprocess.run(["cmake", "--build", str(build), "-j", "2", "--target", "residfp_sys_tests"],
                   check=True, stdout=subprocess.DEVNULL)
    run = subprocess.run([str(build / "residfp-sys/residfp_sys_tests"), f"--gtest_filter={args.test}"],
                         capture_output=True, text=True)
    return rows_of(run.stdout, "")


def passing(rows):
    return {m.group("name").strip() for m in rows if m.group("status") == "ok"}


def evaluate(constant, value, args, before):
    """The worst miss of the chosen rows at this value, naming the other rows that stop passing
    (those that passed with the old value, `before`)."""
    rows = run_rows(value, constant, args)
    chosen = [m for m in rows if re.search(args.rows, m.group("name"))]
    if not chosen:
        sys.exit(f"sid-fit: no row of {args.test} matches {args.rows!r}")
    worst = max(chosen, key=miss)
    outside = sum(1 for m in chosen if miss(m) > 1.0)
    names = {m.group("name").strip() for m in chosen}
    lost = sorted(before - names - passing(rows))
    print(f"{constant.name}{'' if constant.index is None else f'[{constant.index}]'} = {value:.6g}: "
          f"worst miss {miss(worst):.3f} tolerances ({worst.group('name').strip()}), "
          f"{outside} of {len(chosen)} rows outside", flush=True)
    if lost:
        print(f"  {len(lost)} other rows stop passing: {'; '.join(lost)}", flush=True)
    return miss(worst), len(lost)


def main():
    parser = argparse.ArgumentParser(
        description=__doc__,
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog=textwrap.fill(
            "These tables and groups were fitted jointly (their lines say \"Fit jointly\"): each "
            "point or constant moves the others' figures too, so they cannot be re-derived one "
            "point at a time; refit a group together as its comment says.", 96) + "\n" +
        joint_groups())
    parser.add_argument("name", help="NAME or NAME[i] of a fitted constant")
    parser.add_argument("low", type=float)
    parser.add_argument("high", type=float)
    parser.add_argument("--rows", help="regular expression on the rows' names (default: the "
                        "constant's fit line)")
    parser.add_argument("--test", help="GoogleTest filter of the target test (default: the "
                        "constant's fit line)")
    parser.add_argument("--steps", type=int, default=8, help="evaluations after the bounds")
    parser.add_argument("--write", action="store_true", help="leave the best value in the source")
    parser.add_argument("--build", default=str(root / "build/fit"),
                        help="an optimised build folder with the tests (made when missing)")
    args = parser.parse_args()

    constant = Constant(args.name)
    print(f"{args.name} is {constant.value():.6g} in {constant.path.relative_to(root)}")
    fit = constant.fit()
    if fit is None and (args.rows is None or args.test is None):
        sys.exit(f"sid-fit: {constant.name} has no fit line; give --rows and --test")
    if fit is not None:
        joint, test, rows = fit
        args.test = args.test or test
        args.rows = args.rows or rows
        print(f"fitted against {test}, rows /{rows}/")
        if joint:
            print(f"sid-fit: {constant.name} was fitted jointly with its group; a value found "
                  "alone moves the others' figures too", flush=True)
    print(f"rows /{args.rows}/ of {args.test}")
    if not (pathlib.Path(args.build) / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(root), "-B", args.build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DMORVI_TESTS=ON", "-DMORVI_BENCH=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
    best = (math.inf, 0, constant.value())
    try:
        before = passing(run_rows(constant.value(), constant, args))
        ratio = (math.sqrt(5.0) - 1.0) / 2.0
        a, b = args.low, args.high
        c, d = b - ratio * (b - a), a + ratio * (b - a)
        (fc, lc), (fd, ld) = evaluate(constant, c, args, before), evaluate(constant, d, args, before)
        best = min(best, (fc, lc, c), (fd, ld, d))
        for _ in range(args.steps):
            if fc <= fd:
                b, d, fd = d, c, fc
                c = b - ratio * (b - a)
                fc, lc = evaluate(constant, c, args, before)
                best = min(best, (fc, lc, c))
            else:
                a, c, fc = c, d, fd
                d = a + ratio * (b - a)
                fd, ld = evaluate(constant, d, args, before)
                best = min(best, (fd, ld, d))
    finally:
        constant.restore()
    print(f"best: {args.name} = {best[2]:.6g} (worst miss {best[0]:.3f} tolerances, "
          f"{best[1]} other rows stop passing)")
    if args.write:
        constant.write(best[2])
        print(f"written to {constant.path.relative_to(root)}")


if __name__ == "__main__":
    main()
