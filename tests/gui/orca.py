"""What Orca, the desktop's screen reader, says of the program driven from the keyboard alone.

Run by orca.sh, which has started Orca; the arguments are Orca's debug file, written a line
at a time, the program, and the file that takes the program's output. A key is pressed only
once Orca has handled the one before (Qt waits only a tenth of a second for a screen reader
to pass a key on, and hands keys over out of turn after that), and Alt is let go only once
Orca has handled its press (a menu bar takes an Alt whose press and release both come late
for two). Each step then waits, up to a bound, for
the utterance that ends what Orca says of it, and checks what Orca said.
"""

import re
import subprocess
import sys
import time

# Orca logs each utterance as "SPEECH OUTPUT: 'text'", followed by its voice, if any.
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'(?:\s*\{.*\})?\s*$")
WAIT = 30.0  # seconds for Orca to handle a key or to say what a step waits for

# Orca names a key by the character it types, or else by its keysym, as xdotool does.
KEYSYMS = {".": "period"}

failures = []


class Stopped(Exception):
    """What a step waited for did not come; the steps after it would start from elsewhere."""


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)
    return condition


class DebugFile:
    """Orca's debug file, read as it grows: its lines, and what Orca said."""

    def __init__(self, path):
        end = time.monotonic() + WAIT
        while True:
            try:
                self._file = open(path, encoding="utf-8", errors="replace")
                break
            except FileNotFoundError:
                if time.monotonic() > end:
                    raise Stopped("Orca wrote no debug file") from None
                time.sleep(0.05)
        self._partial = ""
        self.lines = []
        self.said = []  # (index of its line, text)

    def read(self):
        chunk = self._file.read()
        if not chunk:
            return
        lines = (self._partial + chunk).split("\n")
        self._partial = lines.pop()
        for line in lines:
            match = SPEECH.search(line)
            if match:
                self.said.append((len(self.lines), match.group(1).strip()))
            self.lines.append(line)

    def end(self):
        """The number of the line that comes next."""
        self.read()
        return len(self.lines)

    def wait_for_line(self, text, start):
        """Waits for a line from line start on that holds text."""
        deadline = time.monotonic() + WAIT
        while True:
            self.read()
            if any(text in line for line in self.lines[start:]):
                return
            if time.monotonic() > deadline:
                raise Stopped("no line with %r in Orca's debug file" % text)
            time.sleep(0.02)

    def said_since(self, start):
        return [text for at, text in self.said if at >= start]


class Reader:
    """Keys for the program, and what Orca says of them."""

    def __init__(self, debug):
        self.debug = debug

    def press(self, key):
        """Presses and releases one key, an X keysym name (F6, period, a); returns once Orca
        has handled the release."""
        start = self.debug.end()
        subprocess.run(["xdotool", "key", key], check=True)
        self._handled("RELEASED", key, start)

    def tap(self, modifier):
        """Presses a modifier key alone (Alt_L) and lets it go once Orca has handled the
        press, as a hand would; modifiers do not repeat while held."""
        start = self.debug.end()
        subprocess.run(["xdotool", "keydown", modifier], check=True)
        self._handled("PRESSED", modifier, start)
        start = self.debug.end()
        subprocess.run(["xdotool", "keyup", modifier], check=True)
        self._handled("RELEASED", modifier, start)

    def _handled(self, event, key, start):
        name = next((char for char, keysym in KEYSYMS.items() if keysym == key), key)
        self.debug.wait_for_line("^^^^^ PROCESS ATSPI_KEY_%s_EVENT: '%s'" % (event, name), start)

    def type(self, text):
        for char in text:
            self.press(KEYSYMS.get(char, char))

    def step(self, what, keys, until, start=None):
        """Presses keys, then waits until Orca says something that matches until; returns
        what Orca said from the first key on (or from line start of its debug file)."""
        if start is None:
            start = self.debug.end()
        for key in keys:
            if key == "Alt_L":
                self.tap(key)
            else:
                self.press(key)
        regex = re.compile(until)
        deadline = time.monotonic() + WAIT
        while True:
            heard = self.debug.said_since(start)
            for i, text in enumerate(heard):
                if regex.search(text):
                    print("%s: %r" % (what, heard[: i + 1]))
                    return heard[: i + 1]
            if time.monotonic() > deadline:
                raise Stopped("%s: nothing like %r in %r" % (what, until, heard))
            time.sleep(0.02)
            self.debug.read()


def main():
    debug_file, program, program_output = sys.argv[1:4]
    try:
        debug = DebugFile(debug_file)
        # Orca is ready once it has said that it is on.
        debug.wait_for_line("SPEECH OUTPUT:", 0)
    except Stopped as stopped:
        check(False, str(stopped))
        return 1
    start = debug.end()
    with open(program_output, "w") as output:
        vorn = subprocess.Popen([program], stdout=output, stderr=subprocess.STDOUT)
    try:
        run(Reader(debug), start)
    except Stopped as stopped:
        check(False, str(stopped))
    finally:
        vorn.terminate()
        try:
            vorn.wait(WAIT)
        except subprocess.TimeoutExpired:
            vorn.kill()
            vorn.wait()
    if failures:
        return 1
    print("Orca reads the windows as they should be heard")
    return 0


# The menu's items top to bottom: what Orca says of each as it is highlighted (its name, and
# the shortcut with 終了(X)), then its hint.
MENU = [
    (r"^ｱﾄﾞﾚｽﾌｧｲﾙを開く\(O\)\.\.\.$", "IPｱﾄﾞﾚｽﾌｧｲﾙを開きます"),
    (r"^設定ﾌｧｲﾙ作成\(S\)$", "ﾌﾞﾛｰﾄﾞｷｬｽﾄ設定ﾌｧｲﾙを作成します"),
    (r"^設定\(R\)\.\.\.$", "各種の設定を行います"),
    (r"^Vorn について\(A\)\.\.\.$", "バージョン情報等を表示します"),
    (r"^終了\(X\) Alt\+X\b", "このｱﾌﾟﾘｹｰｼｮﾝを終了します"),
]

# The settings dialog in its Tab order from its button, where the focus starts: how Orca
# begins what it says of each control. Each file-name field by its label, which tells
# whose file it is.
SETTINGS_TAB_ORDER = [
    ("CheckBoxOutEtc", r"^Java版・X版 ipmsg用の設定ﾌｧｲﾙを作成する "),
    ("OutFileEtc", r"^Java版・X版 ﾌｧｲﾙ名 "),
    ("InFileName", r"^アドレスリスト ﾌｧｲﾙ名 "),
    ("CheckBoxInFile", r"^起動時に自動でIPｱﾄﾞﾚｽﾌｧｲﾙを読み込む "),
    ("CheckBoxOutWin32", r"^Win32版 ipmsg用のﾚｼﾞｽﾄﾘﾌｧｲﾙを作成する "),
    ("CheckBoxOutWin16", r"^Win16版 ipmsg用のﾚｼﾞｽﾄﾘﾌｧｲﾙを作成する "),
    ("OutFileWin32", r"^Win32版 ﾌｧｲﾙ名 "),
    ("OutFileWin16", r"^Win16版 ﾌｧｲﾙ名 "),
    ("CheckBoxOutMac", r"^Mac版 ipmsg用の設定ﾌｧｲﾙを作成する "),
    ("OutFileMac", r"^Mac版 ﾌｧｲﾙ名 "),
    ("Button1", r"^設定 "),
]

TOOL_BAR = r"^ツールバー "
TOOL_BAR_HINT = r"^F6 キーでアドレスリストへ移動します"


def heard_one(heard, pattern, what):
    check(any(re.search(pattern, text) for text in heard),
          "%s: nothing like %r in %r" % (what, pattern, heard))


def open_menu(reader):
    """Alt alone highlights the menu bar; Down opens the menu on its first item."""
    reader.step("Alt", ["Alt_L"], r"^ﾌｧｲﾙ\(F\)$")
    heard = reader.step("the menu", ["Down"], MENU[0][1])
    heard_one(heard, MENU[0][0], "the menu's first item")


def run(reader, start):
    # The focus starts on the tool bar, which tells how to reach the list.
    heard = reader.step("start", [], TOOL_BAR_HINT, start)
    heard_one(heard, TOOL_BAR, "start")

    # F6 into the address list and back out.
    heard = reader.step("F6 into the list", ["F6"], r"^F6 キーでツールバーへ戻ります")
    heard_one(heard, r"^アドレスリスト ", "F6 into the list")
    reader.type("192.168.10.255")
    reader.step("a typed line read back", ["Return", "Up"], r"^192\.168\.10\.255$")
    heard = reader.step("F6 back out", ["F6"], TOOL_BAR_HINT)
    heard_one(heard, TOOL_BAR, "F6 back out")

    # Each menu item with its hint; 終了(X) with its shortcut.
    open_menu(reader)
    for name, hint in MENU[1:]:
        heard = reader.step(hint, ["Down"], hint)
        heard_one(heard, name, hint)

    # The About box with the product's name and version.
    heard = reader.step("About box", ["a"], r"^OK ")
    heard_one(heard, r"^Vorn について .*\bVorn Version 0\.70\b", "About box")
    reader.step("About box closed", ["Return"], TOOL_BAR)

    # The settings dialog, each control in the designed Tab order, each file-name field
    # told apart from the others.
    open_menu(reader)
    heard = reader.step("settings dialog", ["r"], r"^設定 ")
    heard_one(heard, r"^Vorn 設定 ", "settings dialog")
    for control, pattern in SETTINGS_TAB_ORDER:
        reader.step(control, ["Tab"], pattern)
    reader.step("settings stored", ["Return"], TOOL_BAR)

    # A generation run's message box.
    open_menu(reader)
    reader.step("generation", ["s"], r"^設定ファイルを出力しました")
    reader.step("message box closed", ["Return"], TOOL_BAR)


if __name__ == "__main__":
    sys.exit(main())
