#!/usr/bin/env python3
"""Prints `PASSED FAILED SKIPPED` from a CTest JUnit report (ctest --output-junit FILE).

A test that asked to be skipped (its skip return code or pattern) or is disabled counts as
skipped; one that could not run (no executable, a failed fixture) counts as failed, as CTest
itself counts it."""
import sys
import xml.etree.ElementTree as ET

passed = failed = skipped = 0
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    status = case.get("status", "")
    skip = case.find("skipped")
    reason = skip.get("message", "") if skip is not None else ""
    if status == "run":
        passed += 1
    elif status == "disabled" or (status == "notrun" and reason.startswith("SKIP_")):
        skipped += 1
    else:
        failed += 1
print(passed, failed, skipped)
