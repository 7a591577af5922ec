"""Reads tulma-decode's JSON report with Python's own json module and holds every object
against the text report (standard output) and the errors (standard error) of the same run.

    report_check.py REPORT TEXT ERRORS

Prints one line per object, sorted: "decoded NAME", "up-to-date NAME" or "failed KIND NAME"
(NAME with any line end written as \\n); exits 1 with the reason where the two reports disagree.
"""
import json
import re
import sys

KINDS = {"not-audio", "unreadable", "too-short", "no-signal", "unwritable", "replaces-recording",
         "given-twice", "shared-output", "empty-name", "bad-option", "no-product", "no-location",
         "no-memory", "failed"}


def fail(reason):
    print(reason, file=sys.stderr)
    sys.exit(1)


def block_of(text, name):
    """The text report's block of a recording: 'NAME:' then its indented lines, up to the next
    empty line; or its one line 'NAME: up to date (PICTURE)'."""
    for start in [0] + [i + 2 for i in range(len(text)) if text.startswith("\n\n", i)]:
        if text.startswith(name + ":", start):
            end = text.find("\n\n", start)
            block = text[start:end if end >= 0 else len(text)].rstrip("\n")
            head = name + ":\n"
            return block[len(head):] if block.startswith(head) else block
    return None


def main():
    report_name, text_name, errors_name = sys.argv[1:4]
    with open(text_name, encoding="utf-8", errors="replace") as f:
        text = f.read()
    with open(errors_name, encoding="utf-8", errors="replace") as f:
        errors = f.read()
    seen = []
    with open(report_name, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            try:
                record = json.loads(line)
            except json.JSONDecodeError as error:
                fail(f"line {number} is no JSON: {error}")
            name = record["recording"]
            status = record["status"]
            if not isinstance(record["seconds_taken"], (int, float)) or record["seconds_taken"] < 0:
                fail(f"{name}: seconds_taken {record['seconds_taken']!r}")
            if status == "failed":
                if record["error"] not in KINDS:
                    fail(f"{name}: error kind {record['error']!r} is no fixed word")
                if f"tulma-decode: error: {record['message']}\n" not in errors:
                    fail(f"{name}: message {record['message']!r} is not among the errors")
                seen.append(f"failed {record['error']} {name}")
                continue
            picture = record["files"]["picture"]
            if status == "up-to-date":
                if block_of(text, name) != f"{name}: up to date ({picture})":
                    fail(f"{name}: no 'up to date' line in the text report")
                seen.append(f"up-to-date {name}")
                continue
            if status != "decoded":
                fail(f"{name}: status {status!r}")
            block = block_of(text, name)
            if block is None:
                fail(f"{name}: no block in the text report")
            want = f"  picture: {picture}, {record['width']} x {record['height']}"
            if f"\n{want}\n" not in f"\n{block}\n":
                fail(f"{name}: {want!r} not in its block:\n{block}")
            sync = re.search(r"sync: found on (\d+) of (\d+) lines", block)
            if not sync or (int(sync.group(1)), int(sync.group(2))) != (record["synced_lines"], record["lines"]):
                fail(f"{name}: the sync line disagrees with {record['synced_lines']} of {record['lines']}")
            if abs(record["sync_share"] - record["synced_lines"] / record["lines"]) > 1e-9:
                fail(f"{name}: sync_share {record['sync_share']}")
            duration = re.search(r"  input: .*, ([0-9.]+) s( at .*)?\n", block + "\n")
            if not duration or abs(float(duration.group(1)) - record["duration"]) > 0.006:
                fail(f"{name}: duration {record['duration']} against the input line")
            if f"  input: {record['format']}" not in block:
                fail(f"{name}: format {record['format']!r} not in the input line")
            for note in record["line_notes"] + record["product_notes"]:
                if f"  {note}" not in block.split("\n"):
                    fail(f"{name}: note {note!r} not in its block")
            if "stream" in record["files"] and \
                    f"  stream: {record['files']['stream']}, {record['stream_pixels']} pixels" not in block:
                fail(f"{name}: the stream is not in its block")
            seen.append(f"decoded {name}")
    for line in sorted(seen):
        print(line.replace("\n", "\\n"))


main()
