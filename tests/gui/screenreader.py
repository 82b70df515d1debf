"""What a screen reader gets of the main window over AT-SPI, the desktop's accessibility bus:
the tool bar as a tool bar holding the two buttons, each button described other than by its
name, and the status line's hint as its text, announced as it changes.

Run by screenreader.sh, which starts the program; the application's name is the argument.
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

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


def descendants(node, role):
    found = []
    if node.getRole() == role:
        found.append(node)
    for child in node:
        if child is not None:
            found.extend(descendants(child, role))
    return found


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def point_at(node):
    """Moves the pointer to the middle of a control, as a user's mouse would."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(
        ["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2)],
        check=True)


def main():
    name = sys.argv[1]
    app = None

    def found_app():
        nonlocal app
        app = application(name)
        return app is not None and descendants(app, pyatspi.ROLE_STATUS_BAR)

    if not wait_for(found_app, 60):
        print("FAIL: no application %r with a status bar on the accessibility bus" % name,
              file=sys.stderr)
        return 1

    events = []

    def record(event):
        if event.source is not None and event.source.getRole() == pyatspi.ROLE_STATUS_BAR:
            events.append((event.type, event.any_data))

    pyatspi.Registry.registerEventListener(record, "object:text-changed")

    # The tool bar: one, by its role, holding the two buttons.
    bars = descendants(app, pyatspi.ROLE_TOOL_BAR)
    check(len(bars) == 1, "one tool bar, not %d" % len(bars))
    buttons = descendants(bars[0], pyatspi.ROLE_PUSH_BUTTON) if bars else []
    names = [b.name for b in buttons]
    check(names == ["リストを開く", "設定ﾌｧｲﾙ作成"], "the tool bar's buttons: %r" % names)
    for button in buttons:
        check(button.description and button.description != button.name,
              "%r is described by %r" % (button.name, button.description))
    check(all(not f.getState().contains(pyatspi.STATE_FOCUSABLE)
              for f in descendants(app, pyatspi.ROLE_FILLER)),
          "a focusable filler stands where the tool bar is")

    # The status line: empty at first, then the hint of the control under the pointer, in
    # its text and in a text-changed event.
    status = descendants(app, pyatspi.ROLE_STATUS_BAR)[0]
    text = status.queryText()

    def shown():
        return text.getText(0, -1)

    check(shown() == "", "the status line at start: %r" % shown())
    save = [b for b in buttons if b.name == "設定ﾌｧｲﾙ作成"]
    if save:
        hint = "設定ﾌｧｲﾙ作成"  # the button's own hint
        point_at(save[0])
        check(wait_for(lambda: shown() == hint), "the status line under the button: %r, not %r"
              % (shown(), hint))
        check(wait_for(lambda: ("object:text-changed:insert", hint) in events),
              "no text-changed event with the hint %r: %r" % (hint, events))
        check(status.name == hint, "the status line's name: %r" % status.name)
        # Away from the window: the hint goes, and the reader is told.
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
        check(wait_for(lambda: shown() == ""), "the status line after the pointer left: %r"
              % shown())
        check(wait_for(lambda: any(e[0] == "object:text-changed:delete" for e in events)),
              "no text-changed event when the hint went: %r" % events)
    pyatspi.Registry.deregisterEventListener(record, "object:text-changed")
    if failures:
        return 1
    print("the main window reads as it should over AT-SPI")
    return 0


if __name__ == "__main__":
    sys.exit(main())
