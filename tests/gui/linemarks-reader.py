"""What a screen reader hears of the marks of the text area over AT-SPI, the desktop's
accessibility bus: the finding of the line the text cursor is on as the text area's
description, and an event each time it changes as the cursor moves.

Run by linemarks-reader.sh, which starts the program with a list whose first line is no
address and whose second is one; the application's name is the argument.
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

FINDING = "4 番目の数 256 が 255 を超えています"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def wait_for(predicate, seconds=20.0):
    """Pumps events until predicate() holds; False when it never did."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def find(node, predicate):
    if predicate(node):
        return node
    for child in node:
        if child is not None:
            found = find(child, predicate)
            if found is not None:
                return found
    return None


def text_area(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return find(app, lambda n: n.getRole() == pyatspi.ROLE_TEXT
                        and n.name == "アドレスリスト")
    return None


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def main():
    memo = None

    def found():
        nonlocal memo
        memo = text_area(sys.argv[1])
        return memo is not None

    if not wait_for(found, 60):
        print("FAIL: no text area \"アドレスリスト\" on the accessibility bus", file=sys.stderr)
        return 1

    told = []

    def record(event):
        if event.source == memo:
            told.append(event.source.description)

    pyatspi.Registry.registerEventListener(record, "object:property-change:accessible-description")

    # The list loaded at start-up: the cursor stands on its first line.
    check(wait_for(lambda: memo.description.startswith(FINDING)),
          "the description at start: %r" % memo.description)
    own = memo.description[len(FINDING):].lstrip("\n")

    # Into the text area at its top line, then down to the good line and up again.
    box = memo.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", str(box.x + 8), str(box.y + 6), "click", "1")
    check(wait_for(lambda: memo.getState().contains(pyatspi.STATE_FOCUSED)),
          "the text area did not take the focus")
    # Each change is told once, and a move within the line tells nothing.
    xdotool("key", "Down")
    check(wait_for(lambda: told == [own]),
          "on the good line: %r, told %r" % (memo.description, told))
    xdotool("key", "End")
    xdotool("key", "Up")
    check(wait_for(lambda: len(told) == 2 and told[-1].startswith(FINDING)),
          "back on the marked line: %r, told %r" % (memo.description, told))
    check(memo.description.startswith(FINDING), "the description: %r" % memo.description)
    pyatspi.Registry.deregisterEventListener(record, "object:property-change:accessible-description")
    if failures:
        return 1
    print("a screen reader hears the finding of the cursor's line")
    return 0


if __name__ == "__main__":
    sys.exit(main())
