#!/usr/bin/env python3
"""The test command's closing line: every test of its steps, counted.

usage: test-tally.py SUMMARY_OUT STATUS STEP...

Each STEP is NAME=PATH: a test-shards summary file ("passed failed skipped") or a
GoogleTest JSON report. A step whose file is missing ended before it could write it and
counts as one failed test, so that the line never reads clean for a step that did not
run. A skipped test is neither passed nor failed: it is counted apart. The line
"tests: N passed, N failed, N skipped" is printed last and written to SUMMARY_OUT, where
CI prints it again at the very end of its run (bumping the fourth field, the failed
count, when its repeat step failed).
"""
import json
import sys


def count_json(path):
    with open(path) as f:
        report = json.load(f)
    passed = failed = skipped = 0
    for suite in report.get("testsuites", []):
        for test in suite.get("testsuite", []):
            if test.get("status") != "RUN":
                continue
            if test.get("failures"):
                failed += 1
            elif test.get("result") == "SKIPPED":
                skipped += 1
            else:
                passed += 1
    return passed, failed, skipped


def count_summary(path):
    """A step's own summary: "passed failed skipped", or "passed failed" for a step that
    skips nothing."""
    with open(path) as f:
        fields = [int(field) for field in f.read().split()]
    if len(fields) == 2:
        fields.append(0)
    passed, failed, skipped = fields
    return passed, failed, skipped


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    out, status, steps = argv[0], int(argv[1]), argv[2:]
    passed = failed = skipped = 0
    for step in steps:
        name, _, path = step.partition("=")
        try:
            p, f, s = count_json(path) if path.endswith(".json") else count_summary(path)
        except (OSError, ValueError, KeyError) as e:
            print("test-tally: %s wrote no results (%s): counted as one failed test" % (name, e))
            p, f, s = 0, 1, 0
        passed += p
        failed += f
        skipped += s
    if status != 0 and failed == 0:
        print("test-tally: a step failed after its tests had passed: counted as one failed test")
        failed = 1
    line = "tests: %d passed, %d failed, %d skipped" % (passed, failed, skipped)
    with open(out, "w") as f:
        f.write(line + "\n")
    print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
