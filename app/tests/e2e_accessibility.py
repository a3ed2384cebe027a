#!/usr/bin/python3
"""The real program as a person uses it.

Runs kvsolvarin under its own Xvfb and D-Bus session, works it with real X key and mouse
events (xdotool: typing, Tab, Shift+Tab, arrow keys, wheel, clicks) and reads the fields
back the way a screen reader does, through AT-SPI and Qt's accessibility bridge.  Keeps a
screenshot in ARTIFACT_DIR.

    e2e_accessibility.py KVSOLVARIN ARTIFACT_DIR

Exits 77 (skipped) where the X server, xdotool or the AT-SPI bindings are missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
FIELDS = ["Nettobetrag", "MwSt. 19%", "Bruttobetrag 19%", "MwSt. 16%", "Bruttobetrag 16%", "Differenz"]


def skip(why):
    print(f"SKIP: {why}")
    sys.exit(SKIP)


def main():
    binary, artifacts = sys.argv[1], sys.argv[2]
    for tool in ("Xvfb", "xdotool", "import", "dbus-run-session"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    # A D-Bus session of our own, so the accessibility bus is ours too.
    if os.environ.get("KV_E2E_SESSION") != "1":
        env = dict(os.environ, KV_E2E_SESSION="1")
        sys.exit(subprocess.call(["dbus-run-session", "--", sys.executable, *sys.argv], env=env))
    try:
        import pyatspi  # noqa: F401  (Debian's python3-pyatspi)
    except ImportError:
        skip("the AT-SPI bindings (python3-pyatspi) are missing")
    with tempfile.TemporaryDirectory() as work:
        sys.exit(E2E(binary, artifacts, work).run())


class E2E:
    def __init__(self, binary, artifacts, work):
        self.binary, self.artifacts, self.work = binary, artifacts, work
        self.passed, self.failed = 0, 0

    def run(self):
        import pyatspi
        xvfb = self.start_xvfb()
        # The registry must be up before the program looks for it: asking it for the
        # desktop's children starts it and waits for its answer.
        pyatspi.Registry.getDesktop(0).childCount
        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR="1",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.pop("WAYLAND_DISPLAY", None)
        log = open(os.path.join(self.work, "app.log"), "w+")
        app = subprocess.Popen([self.binary], env=env, stderr=log)
        try:
            self.fields = self.find_fields(pyatspi, app)
            if self.fields is None:
                log.seek(0)
                print("FAIL: the program did not show up on the accessibility bus\n" + log.read())
                return 1
            self.checks()
            os.makedirs(self.artifacts, exist_ok=True)
            shot = os.path.join(self.artifacts, "kvsolvarin-e2e.png")
            subprocess.run(["import", "-display", self.display, "-window", "root", "-crop", "364x226+0+0", shot],
                           check=True)
            print(f"screenshot: {shot}")
            self.check("the program is still running", app.poll() is None)
        finally:
            app.terminate()
            app.wait()
            xvfb.terminate()
            xvfb.wait()
        print(f"{self.passed} passed, {self.failed} failed")
        return 1 if self.failed else 0

    def start_xvfb(self):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        # Xvfb dies if the pipe closes before it has written the whole line.
        with os.fdopen(r) as pipe:
            number = pipe.readline().strip()
        if not number:
            skip("Xvfb did not start")
        self.display = f":{number}"
        for _ in range(50):
            if subprocess.run(["xdotool", "getmouselocation"], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True).returncode == 0:
                return xvfb
            time.sleep(0.1)
        skip(f"Xvfb on {self.display} does not answer")

    def find_fields(self, pyatspi, app):
        from gi.repository import GLib
        for _ in range(100):
            if app.poll() is not None:
                return None
            # The desktop's list of programs follows the registry's signals, which arrive
            # only through the main loop.
            while GLib.MainContext.default().iteration(False):
                pass
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == "kvSolvarin":
                    fields = {}
                    self.collect(app, fields)
                    if len(fields) == len(FIELDS):
                        self.window_to_origin()
                        return fields
            time.sleep(0.1)
        return None

    def collect(self, node, fields):
        for child in node:
            if child is None:
                continue
            if child.getRoleName() == "text" and child.name in FIELDS:
                fields[child.name] = child
            self.collect(child, fields)

    def window_to_origin(self):
        win = self.xdo("search", "--sync", "--onlyvisible", "--name", "^KORVANT Solvarin$").split()[0]
        self.xdo("windowmove", "--sync", win, "0", "0")
        # No window manager here to give the window the keyboard: take it as one would.
        self.xdo("windowfocus", "--sync", win)
        time.sleep(0.2)

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                              check=True, capture_output=True, text=True).stdout

    def type(self, text):
        self.xdo("type", "--delay", "30", "--", text)

    def shown(self):
        return [self.fields[name].queryText().getText(0, -1) for name in FIELDS]

    def focused(self):
        import pyatspi
        return [n for n in FIELDS if self.fields[n].getState().contains(pyatspi.STATE_FOCUSED)]

    def centre(self, name):
        import pyatspi
        box = self.fields[name].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return str(box.x + box.width // 2), str(box.y + box.height // 2)

    def click(self, name):
        self.xdo("mousemove", "--sync", *self.centre(name), "click", "1")

    def check(self, what, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"ok: {what}")
        else:
            self.failed += 1
            print(f"FAIL: {what} {detail}")

    def expect(self, what, want):
        """Waits a moment for the fields to show `want` (None: any text), then checks."""
        got = self.shown()
        for _ in range(30):
            if all(w is None or w == g for w, g in zip(want, got)):
                break
            time.sleep(0.1)
            got = self.shown()
        self.check(what, all(w is None or w == g for w, g in zip(want, got)), f"\n  want {want}\n  got  {got}")

    def checks(self):
        self.expect("opens with every amount at 0.00", ["0.00"] * 6)
        self.check("the net field has the focus", self.focused() == ["Nettobetrag"], str(self.focused()))

        # Typing replaces the selected "0.00"; the pointer rests on the window meanwhile.
        self.xdo("mousemove", "--sync", "40", "60")
        self.type("100")
        self.expect("net 100 gives 19.00/119.00/16.00/116.00/3.00",
                    ["100", "19.00", "119.00", "16.00", "116.00", "3.00"])

        self.xdo("key", "Tab")
        self.expect("leaving the net field shows 100.00", ["100.00", "19.00", "119.00", "16.00", "116.00", "3.00"])
        self.check("Tab moves on to the VAT at 19 %", self.focused() == ["MwSt. 19%"], str(self.focused()))

        self.type("1")
        self.expect("VAT 19 % of 1 gives net 5.26", ["5.26", "1", "6.26", "0.84", "6.10", "0.16"])

        self.xdo("key", "shift+Tab")
        self.check("Shift+Tab goes back to the net field", self.focused() == ["Nettobetrag"], str(self.focused()))
        self.type("12.345")
        self.expect("the key filter keeps two decimals", ["12.34", "2.34", "14.68", "1.97", "14.31", "0.37"])

        self.xdo("key", "Home", "shift+End")
        self.type("a1")
        self.expect("the key filter refuses letters", ["1", "0.19", "1.19", "0.16", "1.16", "0.03"])

        # The amounts have no step: a wheel turn or Up and Down leave every amount as it was.
        # Nothing is awaited then, so each gets a moment to arrive before the fields are read.
        self.xdo("mousemove", "--sync", *self.centre("Bruttobetrag 16%"), "click", "4")
        time.sleep(0.5)
        self.expect("a wheel turn leaves every amount", ["1", "0.19", "1.19", "0.16", "1.16", "0.03"])

        self.click("Nettobetrag")
        self.xdo("key", "Home", "shift+End")
        self.type("-5")
        minus_five = ["-5", "-0.95", "-5.95", "-0.80", "-5.80", "-0.15"]
        self.expect("a negative net amount", minus_five)
        self.xdo("key", "Up")
        time.sleep(0.5)
        self.expect("Up leaves every amount, unformatted", minus_five)
        self.xdo("key", "Down")
        time.sleep(0.5)
        self.expect("Down leaves every amount, unformatted", minus_five)

        self.click("Differenz")
        self.type("7")
        self.expect("the difference cannot be typed into", ["-5.00"] + minus_five[1:])


if __name__ == "__main__":
    main()
