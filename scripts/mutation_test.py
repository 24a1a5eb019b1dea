"""Mutation tester of the C++ sources; scripts/mutation-test.sh describes it."""

import argparse
import base64
import json
import os
import re
import signal
import subprocess
import sys
import time

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SOURCE_FOLDERS = ("module/", "params/", "masks/", "qxcp/", "platform/", "host/")
SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".hpp")
# The native stage of scripts/test.sh.
CONFIGURE_ARGS = [
    "-G", "Ninja", "-DBUILD_TESTING=ON", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
    "-DKORVEL_WERROR=ON", "-DKORVEL_BENCH=ON", "-DKORVEL_MAN_PAGE=ON",
]
PENDING = "mutation-pending.json"


class Stop(Exception):
    """A signal asked the run to end; the file in hand is restored first."""


def on_signal(signum, _frame):
    raise Stop(signal.Signals(signum).name)


def fail(message):
    print(f"mutation-test: {message}", file=sys.stderr)
    sys.exit(2)


def git(*args):
    result = subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"git {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


# --- which lines -----------------------------------------------------------

def is_source(path):
    return path.startswith(SOURCE_FOLDERS) and path.endswith(SOURCE_SUFFIXES)


def changed_lines(base, paths):
    """{path: set of line numbers} added or changed since the merge base."""
    ancestor = git("merge-base", base, "HEAD").strip()
    lines = {}
    path = None
    for row in git("diff", "-U0", "--no-color", "--no-renames", ancestor, "--", *paths).splitlines():
        if row.startswith("+++ "):
            path = row[6:] if row.startswith("+++ b/") else None
        elif row.startswith("@@") and path:
            match = re.match(r"@@ -\S+ \+(\d+)(?:,(\d+))? @@", row)
            start, count = int(match.group(1)), int(match.group(2) or 1)
            lines.setdefault(path, set()).update(range(start, start + count))
    for path in git("ls-files", "--others", "--exclude-standard", "--", *paths).splitlines():
        with open(os.path.join(ROOT, path), "rb") as f:
            lines[path] = set(range(1, f.read().count(b"\n") + 2))
    return {p: l for p, l in lines.items() if is_source(p) and l}


def select_lines(base, files):
    ranges = {}
    plain = []
    for item in files:
        match = re.fullmatch(r"(.+):(\d+)(?:-(\d+))?", item)
        if match and not os.path.exists(item):
            first = int(match.group(2))
            last = int(match.group(3) or first)
            path = os.path.relpath(os.path.realpath(match.group(1)), ROOT)
            ranges.setdefault(path, set()).update(range(first, last + 1))
        else:
            plain.append(os.path.relpath(os.path.realpath(item), ROOT))
    for path in list(ranges) + plain:
        if not os.path.isfile(os.path.join(ROOT, path)):
            fail(f"{path}: no such file")
        if not is_source(path):
            fail(f"{path}: not a source of {' '.join(SOURCE_FOLDERS)}")
    lines = changed_lines(base, plain or SOURCE_FOLDERS) if plain or not ranges else {}
    for path, numbers in ranges.items():
        lines.setdefault(path, set()).update(numbers)
    return lines


# --- the code of a line, without comments and literals -------------------

def code_lines(text):
    """Each line with comments blanked and the insides of literals replaced by
    'x', so that an operator found in it is one of the code."""
    out = []
    state = "code"  # code, block (comment), string, char
    i = 0
    line = []
    while i < len(text):
        c = text[i]
        two = text[i:i + 2]
        if c == "\n":
            out.append("".join(line))
            line = []
            if state in ("string", "char"):  # unterminated: give up on it
                state = "code"
            i += 1
            continue
        if state == "code":
            if two == "//":
                end = text.find("\n", i)
                end = len(text) if end < 0 else end
                line.append(" " * (end - i))
                i = end
                continue
            if two == "/*":
                state = "block"
                line.append("  ")
                i += 2
                continue
            if c == '"':
                state = "string"
            elif c == "'" and not (line and line[-1].isalnum()):
                state = "char"
            line.append(c)
            i += 1
        elif state == "block":
            if two == "*/":
                state = "code"
                line.append("  ")
                i += 2
            else:
                line.append(" ")
                i += 1
        else:
            quote = '"' if state == "string" else "'"
            if c == "\\" and i + 1 < len(text) and text[i + 1] != "\n":
                line.append("xx")
                i += 2
            elif c == quote:
                state = "code"
                line.append(c)
                i += 1
            else:
                line.append("x")
                i += 1
    out.append("".join(line))
    return out


# --- the mutants of a line -----------------------------------------------

COMPARISONS = {
    "==": ["!="], "!=": ["=="],
    "<": [">=", "<="], "<=": [">", "<"],
    ">": ["<=", ">="], ">=": ["<", ">"],
}
COMPARISON = re.compile(r"(?<= )(<=|>=|==|!=|<|>)(?= )")
LOGIC = re.compile(r"(?<= )(&&|\|\|)(?= )")
INTEGER = re.compile(r"(?<![\w.'])(0[xX][0-9a-fA-F]+|\d+)([uUlL]*)(?![\w.'])")
CONDITION = re.compile(r"\b(?:if|while)\s*\(")
SIMPLE_STATEMENT = re.compile(
    r"(?:break|continue|return)\s*;"
    r"|(?:\+\+|--)[A-Za-z_][\w.\->\[\]]*\s*;"
    r"|[A-Za-z_][\w:]*(?:\.|->|\[|\(|\s*[-+*/|&^%]?=\s|\+\+|--).*;"
)


def closing_paren(code, start):
    depth = 0
    for i in range(start, len(code)):
        if code[i] == "(":
            depth += 1
        elif code[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def replaced(line, start, end, new):
    return line[:start] + new + line[end:]


def off_by_one(literal):
    if literal.lower().startswith("0x"):
        value = int(literal, 16)
        digits = len(literal) - 2
        return "0x" + format(value + 1, "X").rjust(digits, "0")
    value = int(literal)
    return {0: "1", 1: "0"}.get(value, str(value + 1))


def mutants_of(line, code, previous_code):
    """(mutated line) for each mutant of one line; code is its blanked form."""
    stripped = code.strip()
    if not stripped or stripped.startswith("#") or "static_assert" in code:
        return []
    found = []
    for match in COMPARISON.finditer(code):
        for new in COMPARISONS[match.group(1)]:
            found.append(replaced(line, match.start(), match.end(), new))
    for match in LOGIC.finditer(code):
        new = "||" if match.group(1) == "&&" else "&&"
        found.append(replaced(line, match.start(), match.end(), new))
    for match in INTEGER.finditer(code):
        found.append(replaced(line, match.start(1), match.end(1), off_by_one(match.group(1))))
    for match in CONDITION.finditer(code):
        if code[match.end():].lstrip().startswith(")") or "constexpr" in code[:match.start()]:
            continue
        close = closing_paren(code, match.end() - 1)
        if close < 0:
            continue
        inner = code[match.end():close]
        # A declaration or an assignment in the condition does not negate.
        if re.search(r"(?<![=!<>])=(?!=)|;", inner):
            continue
        # A lone comparison's negation is already one of its flips.
        if len(COMPARISON.findall(inner)) == 1 and not LOGIC.search(inner):
            continue
        found.append(line[:match.end()] + "!(" + line[match.end():close] + ")" + line[close:])
    # Only a whole statement: the line before ends one, opens or closes a
    # block or is a label (not an if or else whose body this line is).
    if (SIMPLE_STATEMENT.fullmatch(stripped) and stripped.count("(") == stripped.count(")")
            and "{" not in stripped and "}" not in stripped
            and re.search(r"(?:[;{}]|[^:]:)$", previous_code.rstrip())):
        indent = line[:len(line) - len(line.lstrip())]
        found.append(indent + "// " + line.strip())
    return found


# A condition that holds only on Windows: its lines are never built by the
# native suite, where every mutant of them would survive.
WINDOWS_ONLY = re.compile(r"#\s*(?:ifdef\s+_WIN32\b|if\s+defined\s*\(\s*_WIN32\s*\)\s*(?:&&|$))")
NATIVE_ONLY = re.compile(r"#\s*ifndef\s+_WIN32\b")


def windows_only_lines(code):
    """Line numbers (from 1) of code that only a Windows build compiles."""
    stack = []  # per open #if: is the branch in hand Windows-only
    found = set()
    for number, line in enumerate(code, start=1):
        stripped = line.strip()
        if re.match(r"#\s*if", stripped):
            stack.append("windows" if WINDOWS_ONLY.match(stripped)
                         else "native" if NATIVE_ONLY.match(stripped) else "either")
        elif re.match(r"#\s*(?:else|elif)\b", stripped) and stack:
            stack[-1] = {"windows": "native", "native": "windows"}.get(stack[-1], "either")
        elif re.match(r"#\s*endif\b", stripped) and stack:
            stack.pop()
        elif "windows" in stack:
            found.add(number)
    return found


def collect(lines):
    mutants = []
    for path in sorted(lines):
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        source = text.split("\n")
        code = code_lines(text)
        windows = windows_only_lines(code)
        previous = ""
        for number, (line, blanked) in enumerate(zip(source, code), start=1):
            if number in lines[path] and number not in windows:
                for mutant in mutants_of(line, blanked, previous):
                    mutants.append((path, number, line, mutant))
            if blanked.strip():
                previous = blanked
    return mutants


def spread(mutants, limit):
    if limit is None or len(mutants) <= limit:
        return mutants
    return [mutants[i * len(mutants) // limit] for i in range(limit)]


# --- building and testing --------------------------------------------------

class Workspace:
    def __init__(self, build, jobs, tests, log):
        self.build = build
        self.jobs = jobs
        self.tests = tests
        self.log = log
        self.timeout = None

    def run(self, command, timeout=None):
        with open(self.log, "a") as log:
            log.write(f"$ {' '.join(command)}\n")
            log.flush()
            try:
                return subprocess.run(command, stdout=log, stderr=subprocess.STDOUT,
                                      timeout=timeout).returncode
            except subprocess.TimeoutExpired:
                return 124

    def configure(self):
        if os.path.exists(os.path.join(self.build, "CMakeCache.txt")):
            return True
        return self.run(["cmake", "-S", ROOT, "-B", self.build, *CONFIGURE_ARGS]) == 0

    def compiles(self):
        return self.run(["cmake", "--build", self.build, "-j", str(self.jobs)]) == 0

    def selects_tests(self):
        listed = subprocess.run(["ctest", "--test-dir", self.build, "-N", "-R", self.tests],
                                capture_output=True, text=True).stdout
        match = re.search(r"Total Tests: (\d+)", listed)
        return bool(match) and int(match.group(1)) > 0

    def passes(self):
        command = ["ctest", "--test-dir", self.build, "-j", str(self.jobs), "--no-tests=error",
                   "--stop-on-failure", "--timeout", str(self.timeout)]
        if self.tests:
            command += ["-R", self.tests]
        # The whole run is bounded as well, for a mutant that hangs a test's
        # children past the test's own limit.
        return self.run(command, timeout=self.timeout * 4 + 60) == 0


def pending_file(build):
    return os.path.join(build, PENDING)


def restore_pending(build):
    """Restores a file that a killed run left mutated."""
    pending = pending_file(build)
    if not os.path.exists(pending):
        return
    with open(pending) as f:
        record = json.load(f)
    with open(os.path.join(ROOT, record["path"]), "wb") as f:
        f.write(base64.b64decode(record["original"]))
    os.remove(pending)
    print(f"mutation-test: restored {record['path']}, left mutated by an earlier run",
          file=sys.stderr)


def try_mutant(workspace, path, original, mutated_text):
    """'killed', 'survived' or 'unbuilt'. The file is restored on every way out."""
    full = os.path.join(ROOT, path)
    pending = pending_file(workspace.build)
    with open(pending, "w") as f:
        json.dump({"path": path, "original": base64.b64encode(original).decode()}, f)
    try:
        with open(full, "wb") as f:
            f.write(mutated_text)
        if not workspace.compiles():
            return "unbuilt"
        return "survived" if workspace.passes() else "killed"
    finally:
        with open(full, "wb") as f:
            f.write(original)
        os.remove(pending)


def main():
    parser = argparse.ArgumentParser(prog="mutation-test.sh", add_help=True)
    parser.add_argument("--base", default="main")
    parser.add_argument("--build", default="build-mutation")
    parser.add_argument("--tests")
    parser.add_argument("--jobs", type=int,
                        default=int(os.environ.get("KORVEL_JOBS") or os.cpu_count() or 1))
    parser.add_argument("--max", type=int)
    parser.add_argument("--timeout", type=int)
    parser.add_argument("files", nargs="*", metavar="FILE")
    args = parser.parse_args()
    if args.jobs < 1 or (args.max is not None and args.max < 1) or \
            (args.timeout is not None and args.timeout < 1):
        fail("--jobs, --max and --timeout take a positive number")

    for name in ("SIGINT", "SIGTERM", "SIGHUP"):
        signal.signal(getattr(signal, name), on_signal)

    build = os.path.realpath(os.path.join(ROOT, args.build))
    os.makedirs(build, exist_ok=True)
    restore_pending(build)
    workspace = Workspace(build, args.jobs, args.tests, os.path.join(build, "mutation-test.log"))
    open(workspace.log, "w").close()

    mutants = spread(collect(select_lines(args.base, args.files)), args.max)
    print(f"mutation-test: {len(mutants)} mutants; build log {workspace.log}", file=sys.stderr)
    counts = {"killed": 0, "survived": 0, "unbuilt": 0}
    survivors = []
    try:
        if not workspace.configure() or not workspace.compiles():
            fail(f"the unmutated tree does not build; see {workspace.log}")
        if args.tests and not workspace.selects_tests():
            fail(f"no test of {build} matches '{args.tests}'")
        workspace.timeout = args.timeout or 1000
        started = time.monotonic()
        if not workspace.passes():
            fail(f"the unmutated tree fails its tests; see {workspace.log}")
        workspace.timeout = args.timeout or max(10, int(2 * (time.monotonic() - started)) + 1)

        originals = {}
        for index, (path, number, line, mutant) in enumerate(mutants, start=1):
            if path not in originals:
                with open(os.path.join(ROOT, path), "rb") as f:
                    originals[path] = f.read()
            original = originals[path]
            rows = original.split(b"\n")
            rows[number - 1] = mutant.encode("utf-8", "surrogateescape")
            outcome = try_mutant(workspace, path, original, b"\n".join(rows))
            counts[outcome] += 1
            print(f"[{index}/{len(mutants)}] {path}:{number}: {outcome}", file=sys.stderr)
            if outcome == "survived":
                survivors.append(f"{path}:{number}: {line.strip()} -> {mutant.strip()}")
    except Stop as stop:
        print(f"mutation-test: stopped by {stop}", file=sys.stderr)
        sys.exit(130)
    except KeyboardInterrupt:
        print("mutation-test: interrupted", file=sys.stderr)
        sys.exit(130)

    for survivor in survivors:
        print(survivor)
    print(f"mutants: {counts['killed']} killed, {counts['survived']} survived, "
          f"{counts['unbuilt']} did not build")
    sys.exit(1 if survivors else 0)


if __name__ == "__main__":
    main()
