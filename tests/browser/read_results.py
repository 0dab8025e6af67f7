#!/usr/bin/env python3
"""Reads the results the harness page left in its DOM and prints them.

Usage: read_results.py <dumped-dom> <case-file>...
Exits non-zero on any failed case, on a harness that did not finish, and on a
case file that did not register its cases.
"""
import html
import re
import sys


def main():
    dom_path, expected_files = sys.argv[1], sys.argv[2:]
    with open(dom_path, encoding="utf-8", errors="replace") as f:
        dom = f.read()

    lines = [html.unescape(m) for m in re.findall(r'<li class="result">(.*?)</li>', dom, re.S)]
    for line in lines:
        print(line)

    summary = re.search(r'<div id="summary"([^>]*)>', dom)
    if not summary:
        print("browser: the harness did not finish (no summary in the page)")
        print("browser: 0 passed, 1 failed")
        return 1
    attrs = dict(re.findall(r'data-([a-z]+)="([^"]*)"', summary.group(1)))
    passed = int(attrs.get("passed", "0"))
    failed = int(attrs.get("failed", "0"))
    registered = int(attrs.get("registered", "-1"))
    files = dict(item.split(":") for item in attrs.get("files", "").split(",") if ":" in item)

    problems = []
    for name in expected_files:
        if int(files.get(name, "0")) == 0:
            problems.append(f"case file {name} registered no cases")
    if passed + failed != registered:
        problems.append(f"{registered} cases registered but {passed + failed} ran")
    if passed + failed != len(lines):
        problems.append(f"{passed + failed} cases counted but {len(lines)} results written")
    for problem in problems:
        print("browser: " + problem)
    failed += len(problems)
    print(f"browser: {passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
