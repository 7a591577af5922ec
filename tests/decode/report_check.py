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


SATELLITE_FROM = {"given": "given as", "file-name": "the file name's",
                  "file-name-frequency": "in the file name", "recorded-carrier": "the carrier found",
                  "recorded-centre": "the centre frequency"}


def line_of(block, head):
    """The first line of a block that begins with HEAD (after its indent), or None."""
    for line in block.split("\n"):
        if line.startswith("  " + head):
            return line[2:]
    return None


def between(value, ends):
    return min(ends) - 1e-9 <= value <= max(ends) + 1e-9


def check_fields(name, record, block):
    """The fields of their own against the lines of the text report that tell the same."""
    suggested = re.search(r"\n  suggested: /C([+-]\d+) /F([+-]\d+) \(gives ([0-9.]+) pixels", "\n" + block)
    got = record["suggested"]
    if not suggested or (int(suggested.group(1)), int(suggested.group(2))) != (got["coarse"], got["fine"]) \
            or suggested.group(3) != f"{got['line_period']:.4f}":
        fail(f"{name}: suggested {got} against the text")
    channels = line_of(block, "channels: ")
    if (channels is None) != (record["sensors"] is None):
        fail(f"{name}: sensors {record['sensors']} against the channels line {channels!r}")
    if channels is not None:
        told = re.match(r"channels: A (\S+).*, B (\S+)", channels)
        for letter, word in zip("AB", told.groups()):
            # A channel whose sensor changed is told from its first sensor on.
            changes = [c for c in record["sensor_changes"] if c["channel"] == letter]
            want = changes[0]["from"] if changes else record["sensors"][letter]
            if word != (want or "unknown"):
                fail(f"{name}: channel {letter} is {word} in the text, {want!r} in the report")
            for change in changes:
                if f"until line {change['line']}, then {change['to']}" not in (line_of(block, f"channel {letter}: ") or ""):
                    fail(f"{name}: the change {change} is not in the text")
    if "\n  frame 1: " in "\n" + block:
        told = re.findall(r"\n  black body: ([0-9.]+) K", "\n" + block)
        known = [f"{k:.2f}" for k in record["black_body_kelvin"] if k is not None]
        if told != known:
            fail(f"{name}: black_body_kelvin {record['black_body_kelvin']} against {told}")
        if len(record["black_body_kelvin"]) != len(re.findall(r"\n  frame \d+: lines", "\n" + block)):
            fail(f"{name}: black_body_kelvin does not hold a figure or null for each frame")
    contrast = line_of(block, "contrast: ")
    got = record["contrast"]
    if contrast is None:
        if got is not None:
            fail(f"{name}: contrast {got} without a contrast line")
    elif got is None:
        fail(f"{name}: no contrast for {contrast!r}")
    elif got["from"] == "telemetry":
        want = (f"contrast: from the telemetry wedges of {got['frames']} frame{'' if got['frames'] == 1 else 's'}, "
                f"channel A black {got['A']['black']:.1f}, white {got['A']['white']:.1f}, "
                f"channel B black {got['B']['black']:.1f}, white {got['B']['white']:.1f}")
        if contrast != want:
            fail(f"{name}: {contrast!r} is not {want!r}")
    elif got["from"] != "percentiles" or \
            not contrast.endswith(f"black {got['black']:.1f}, white {got['white']:.1f}"):
        fail(f"{name}: contrast {got} against {contrast!r}")
    located = line_of(block, "pass: ")
    got = record["pass"]
    if (located is None) != (got is None):
        fail(f"{name}: pass {got} against {located!r}")
    if got is None:
        return
    satellite = line_of(block, "satellite: ")
    if not satellite or SATELLITE_FROM[got["satellite_from"]] not in satellite \
            or got["satellite_evidence"] not in satellite:
        fail(f"{name}: satellite from {got['satellite_from']} {got['satellite_evidence']!r} against {satellite!r}")
    start = line_of(block, "start: ")
    if not start or not start.startswith(f"start: {got['start_time']} (") or got["start_from"] not in start \
            or got["start_guessed"] != ("(a guess: " in start) \
            or (got["start_source"] == "given") != (start.endswith(" (given)")):
        fail(f"{name}: start {got['start_time']} from {got['start_from']!r} against {start!r}")
    centres = re.match(r"pass: (\w+), first line's centre ([0-9.]+) ([NS]), ([0-9.]+) ([EW]), "
                       r"last line's ([0-9.]+) ([NS]), ([0-9.]+) ([EW])", located)
    if not centres or centres.group(1) != got["direction"]:
        fail(f"{name}: direction {got['direction']} against {located!r}")
    signed = [float(centres.group(i)) * (1 if centres.group(i + 1) in "NE" else -1) for i in (2, 4, 6, 8)]
    corners = got["corners"]
    if len(corners) != 4:
        fail(f"{name}: {len(corners)} corners")
    # Each line's centre lies between the ends of its line.
    for centre, (first, last) in zip((signed[0:2], signed[2:4]), ((corners[0], corners[1]), (corners[2], corners[3]))):
        if not between(centre[0], (first["latitude"], last["latitude"])) or \
                not between(centre[1], (first["longitude"], last["longitude"])):
            fail(f"{name}: a centre {centre} not between the corners {first} and {last}")
    north = (corners[2]["latitude"] + corners[3]["latitude"]) > (corners[0]["latitude"] + corners[1]["latitude"])
    if north != (got["direction"] == "northbound"):
        fail(f"{name}: the corners do not go {got['direction']}")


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
            check_fields(name, record, block)
            seen.append(f"decoded {name}")
    for line in sorted(seen):
        print(line.replace("\n", "\\n"))


main()
