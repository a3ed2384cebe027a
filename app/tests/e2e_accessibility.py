#!/usr/bin/python3
"""The real program as a person uses it.

Runs kvsolvarin under a display server of its own (Xvfb, or a headless sway for Wayland) and
its own D-Bus session, works it with real key events (xdotool or wtype; under X11 also the
pointer and the clipboard through xclip) and reads the window back the way a screen reader
does, through AT-SPI and Qt's accessibility bridge.  Keeps a screenshot in ARTIFACT_DIR.

    e2e_accessibility.py KVSOLVARIN ARTIFACT_DIR [x11|wayland] [CASE ...]

Each case starts the program afresh, with a settings folder of its own, so it opens as a new
user sees it; a failing case does not spoil the next.  Without CASE every case runs, in the
order they are written.  Prints each check, and last a line "N passed, M failed" that counts
the checks of all cases run.

Exits 77 (skipped) where the display server, a tool or the AT-SPI bindings are missing, 1 when
a check fails and 2 on a wrong command line.
"""
import contextlib
import functools
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from decimal import ROUND_HALF_UP, Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_displays import BACKENDS, Skip, wait_for  # noqa: E402

SKIP = 77
USAGE = 2
DEFAULT_RATES = (19, 16)
PRESETS = ["19 % / 16 %", "7 % / 5 %", "19 % / 7 %", "Eigene Sätze"]


# The amount fields in the window's order, from the list the program's sources share.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "AmountFields.json"),
          encoding="utf-8") as _list:
    AMOUNT_FIELDS = json.load(_list)
OBJECTS = [f["object"] for f in AMOUNT_FIELDS]


def field_names(rates):
    """The fields' accessible names under these rates: the row, and in a rate column its rate."""
    return [f["row"] if f["column"] is None else f"{f['row']} {rates[f['column'] - 1]} %" for f in AMOUNT_FIELDS]


def row(net, rates=DEFAULT_RATES):
    """The six amounts for a net amount, by the rules: VAT to the cent, half cents away from zero."""
    cent = Decimal("0.01")
    net = Decimal(net)
    vats = [(net * rate / 100).quantize(cent, ROUND_HALF_UP) for rate in rates]
    gross = [net + vat for vat in vats]
    return [f"{x:.2f}" for x in (net, vats[0], gross[0], vats[1], gross[1], gross[0] - gross[1])]


def main():
    if len(sys.argv) < 3 or (len(sys.argv) > 3 and sys.argv[3] not in BACKENDS):
        return usage()
    binary, artifacts = sys.argv[1], sys.argv[2]
    kind = sys.argv[3] if len(sys.argv) > 3 else "x11"
    names = [n.removeprefix("test_") for n in sys.argv[4:]]
    if any(n not in CASES for n in names):
        return usage()
    try:
        for tool in ("dbus-run-session", *BACKENDS[kind].tools):
            if not shutil.which(tool):
                raise Skip(f"{tool} is not installed")
        # A D-Bus session of our own, so the accessibility bus is ours too.
        if os.environ.get("KV_E2E_SESSION") != "1":
            # Without a runtime folder the accessibility bus takes ~/.cache/at-spi/bus, the same
            # socket for every run of this user: a run in another build folder would take it over
            # and the program would show itself on that run's bus instead.
            with tempfile.TemporaryDirectory(prefix="kv-e2e-runtime-") as runtime:
                env = dict(os.environ, KV_E2E_SESSION="1", XDG_RUNTIME_DIR=runtime)
                sys.exit(subprocess.call(["dbus-run-session", "--", sys.executable, *sys.argv], env=env))
        try:
            import pyatspi  # noqa: F401  (Debian's python3-pyatspi)
        except ImportError:
            raise Skip("the AT-SPI bindings (python3-pyatspi) are missing")
        # One display server for all cases: starting one is slower than a run of the program.
        with tempfile.TemporaryDirectory() as work:
            display = BACKENDS[kind](work)
            display.start()
            try:
                sys.exit(run_cases(names or CASES, binary, artifacts, work, display))
            finally:
                display.stop()
    except Skip as why:
        print(f"SKIP: {why}")
        sys.exit(SKIP)


def usage():
    print(f"usage: {os.path.basename(sys.argv[0])} KVSOLVARIN ARTIFACT_DIR [{'|'.join(BACKENDS)}] [CASE ...]\n"
          f"cases: {' '.join(CASES)}", file=sys.stderr)
    sys.exit(USAGE)


def run_cases(names, binary, artifacts, work, display):
    print(f"display server: {display.name}")
    Case.binary, Case.artifacts, Case.work, Case.display = binary, artifacts, work, display
    suite = unittest.TestSuite(Case(f"test_{name}") for name in names)
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=0).run(suite)
    # Every failure is a failed check already; this only keeps the count honest should one slip by.
    failed = max(Case.failed, len(result.failures) + len(result.errors))
    print(f"{Case.passed} passed, {failed} failed", flush=True)
    return 1 if failed or not result.wasSuccessful() else 0


class App:
    """One run of the program, found on the accessibility bus."""

    def __init__(self, binary, display, work, config, args=()):
        import pyatspi
        self.display = display
        # The registry must be up before the program looks for it: asking it for the
        # desktop's children starts it and waits for its answer.
        pyatspi.Registry.getDesktop(0).childCount
        # The rates the user picks land in a settings file: a folder of the test's, not $HOME.
        env = display.app_env(dict(os.environ, QT_SCALE_FACTOR="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                                   XDG_CONFIG_HOME=config))
        self.log = os.path.join(work, "app.log")
        with open(self.log, "a") as log:
            self.process = subprocess.Popen([binary, *args], env=env, stderr=log)
        self.frame = self.find_frame()

    def find_frame(self):
        import pyatspi
        from gi.repository import GLib
        # A start under the sanitizers, on a loaded machine, takes its time.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return None
            # The desktop's list of programs follows the registry's signals, which arrive
            # only through the main loop.
            while GLib.MainContext.default().iteration(False):
                pass
            for program in pyatspi.Registry.getDesktop(0):
                # The run before may still be listed: only this process counts.
                if program is None or program.name != "kvSolvarin" or program.get_process_id() != self.process.pid:
                    continue
                for frame in program:
                    if frame is not None and frame.name == "KORVANT Solvarin" and len(self.texts(frame)) == 6:
                        return frame
            time.sleep(0.1)
        return None

    def output(self):
        with open(self.log, errors="replace") as log:
            return log.read()

    def failure(self):
        import pyatspi
        ended = self.process.poll()
        state = "running" if ended is None else f"ended with {ended}"
        listed = []
        for program in pyatspi.Registry.getDesktop(0):
            if program is not None:
                frames = [f"{f.name!r} with {len(self.texts(f))} fields" for f in program if f is not None]
                listed.append(f"{program.name} ({program.get_process_id()}): {', '.join(frames) or 'no window'}")
        return (f"the program ({state}, process {self.process.pid}) did not show up on the accessibility bus; "
                f"listed there: {'; '.join(listed) or 'nothing'}\n" + self.output())

    def count_role(self, role, node=None):
        node = node if node is not None else self.frame
        return sum((child.getRoleName() == role) + self.count_role(role, child) for child in node if child is not None)

    def texts(self, node=None):
        found = []
        for child in node if node is not None else self.frame:
            if child is None:
                continue
            if child.getRoleName() == "text":
                found.append(child)
            found += self.texts(child)
        return found

    def fields(self, rates):
        """The six amount fields by the names they should have under these rates; a missing one is None."""
        by_name = {f.name: f for f in self.texts()}
        return [by_name.get(name) for name in field_names(rates)]

    def headings(self):
        return sorted(c.name for c in self.frame if c is not None and c.getRoleName() == "label" and
                      c.name.endswith("%"))

    def dialog(self, title):
        for child in self.frame.parent:
            if child is not None and child.getRoleName() == "dialog" and child.name == title:
                return child
        return None

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()


class ChecksFailed(AssertionError):
    """Ends a case whose failure is already among the failed checks."""


def arguments(*args):
    """The case starts the program with these arguments; it checks for itself how it opens."""
    def mark(test):
        test.arguments = args
        return test
    return mark


def pointer_only(test):
    """The case needs the pointer and the clipboard tool, which only the X11 server has here."""
    test.pointer_only = True
    return test


class Case(unittest.TestCase):
    """The cases, each on a fresh run of the program with a settings folder of its own.

    A check that fails is counted and the case goes on, as a person would look at the rest of
    the window; a step that cannot be done (keys that never arrive) ends the case.  Either way
    the next case starts from the window as it opens."""

    binary = artifacts = work = display = None
    passed = failed = 0

    def setUp(self):
        test = getattr(self, self._testMethodName)
        if getattr(test, "pointer_only", False) and not self.display.pointer:
            why = f"no pointer and no clipboard tool under {self.display.name}"
            print(f"-- {self.case}: skipped, {why}", flush=True)
            self.skipTest(why)
        print(f"-- {self.case}", flush=True)
        self.failures = []
        self.app = None
        self.aborted = False
        self.ends_program = False
        # A picture of an earlier failure of this case would mislead.
        with contextlib.suppress(FileNotFoundError):
            os.remove(self.failure_screenshot())
        self.folder = tempfile.mkdtemp(prefix=f"{self.case}-", dir=self.work)
        self.config = os.path.join(self.folder, "config")
        try:
            # What another case put on the clipboard went with its program; a tool left over would not.
            if self.display.pointer and self.display.clipboard() != "":
                raise AssertionError(f"the clipboard is not empty: {self.display.clipboard()!r}")
            args = getattr(test, "arguments", None)
            self.start(args or ())
            if args is None:
                self.use(DEFAULT_RATES)
        except ChecksFailed:
            raise
        except Exception as stop:
            self.check(f"the case {self.case} starts from the opening window", False, f"{type(stop).__name__}: {stop}")
            raise ChecksFailed(self.verdict()) from stop

    def tearDown(self):
        if not self.ends_program:
            self.check("the program is still running", self.app.process.poll() is None)
        if self.failures and not self.aborted:
            raise ChecksFailed(self.verdict())

    @property
    def case(self):
        return self._testMethodName.removeprefix("test_")

    def start(self, args=()):
        """Runs the program under this case's settings; the case ends if it does not come up."""
        self.app = App(self.binary, self.display, self.folder, self.config, args)
        self.addCleanup(self.app.stop)
        if self.app.frame is None:
            self.check("the program starts", False, self.app.failure())
            raise ChecksFailed(self.verdict())
        self.display.take_window()
        # Keys sent before the window has the keyboard would be lost.
        import pyatspi
        # A dialog the command line opens (kvsolvarin DATEI) takes the keyboard from the window.
        active = lambda node: node is not None and node.getState().contains(pyatspi.STATE_ACTIVE)
        if not wait_for(lambda: any(active(w) for w in self.app.frame.parent if w is not None), 5):
            raise AssertionError("the window did not get the keyboard")

    def restart(self, args=()):
        self.app.stop()
        self.start(args)

    def failure_screenshot(self):
        return os.path.join(self.artifacts, f"kvsolvarin-e2e-{self.display.name.lower()}-{self.case}-failed.png")

    def verdict(self):
        """What went wrong in this case, with what the program wrote, and a picture of its window."""
        if self.app is None:
            return f"{len(self.failures)} failed: " + "; ".join(self.failures)
        if self.app.process.poll() is None and self.app.frame is not None:
            with_failure = self.failure_screenshot()
            try:
                os.makedirs(self.artifacts, exist_ok=True)
                self.display.screenshot(with_failure)
            except (OSError, subprocess.SubprocessError):
                with_failure = "none"
        else:
            with_failure = "none, the program is not running"
        return (f"{len(self.failures)} failed: " + "; ".join(self.failures) +
                f"\nscreenshot: {with_failure}\nthe program's output:\n{self.app.output()}")

    # Reading and waiting

    def use(self, rates):
        self.rates = rates
        self.names = dict(zip(OBJECTS, field_names(rates)))
        self.fields = self.app.fields(rates)

    def field(self, obj):
        return self.fields[OBJECTS.index(obj)]

    def name(self, obj):
        """The accessible name the field with this object name has under the current rates."""
        return self.names[obj]

    def shown(self):
        return [f.queryText().getText(0, -1) for f in self.fields]

    def focused(self):
        import pyatspi
        return [f.name for f in self.fields if f.getState().contains(pyatspi.STATE_FOCUSED)]

    def box(self, node):
        import pyatspi
        return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    def centre(self, obj):
        box = self.box(self.field(obj))
        return box.x + box.width // 2, box.y + box.height // 2

    def check(self, what, ok, detail=""):
        if ok:
            Case.passed += 1
            print(f"ok: {what}")
        else:
            Case.failed += 1
            self.failures.append(what)
            print(f"FAIL: {what} {detail}")

    def expect(self, what, want):
        """Waits up to 3 s for the fields to show `want` (None: any text), then checks."""
        def matches():
            return all(w is None or w == g for w, g in zip(want, self.shown()))
        wait_for(matches, 3)
        self.check(what, matches(), f"\n  want {want}\n  got  {self.shown()}")

    def expect_focus(self, what, obj):
        name = self.name(obj)
        wait_for(lambda: self.focused() == [name], 3)
        self.check(what, self.focused() == [name], str(self.focused()))

    def after_marker(self, obj):
        """Waits until keys sent now have reached the focused field `obj`.

        Keys and pointer events reach the program in the order they were sent, so once the
        marker (a selection of the whole text from its end) shows, every earlier event has
        been handled, also one that changes nothing.  The caller sends End before its event."""
        self.keys("shift+Home")
        text = self.field(obj).queryText()
        whole = lambda: text.getNSelections() == 1 and tuple(text.getSelection(0)) == (0, text.characterCount)
        if not wait_for(whole, 3):
            raise AssertionError(f"the marker keys did not reach {self.name(obj)}")

    def keys(self, *combos):
        self.display.keys(*combos)

    def type(self, text):
        self.display.type(text)

    # The cases

    def test_placement(self):
        frame = self.box(self.app.frame)
        if self.display.name == "X11":
            # No window manager here: where the window stands is the program's own doing.
            width, height = self.display.screen_size()
            self.check("the window centres itself on the screen",
                       abs(frame.x - (width - frame.width) // 2) <= 1 and
                       abs(frame.y - (height - frame.height) // 2) <= 1,
                       f"{frame.x},{frame.y} {frame.width}x{frame.height} on {width}x{height}")
        else:
            import pyatspi
            self.check("the window maps", self.app.frame.getState().contains(pyatspi.STATE_SHOWING) and
                       frame.width > 0 and frame.height > 0)

    def test_typing(self):
        self.expect("opens with every amount at 0.00", ["0.00"] * 6)
        self.expect_focus("the net field has the focus", "EdNettobetrag")

        # Typing replaces the selected "0.00".
        self.type("100")
        self.expect("net 100 gives 19.00/119.00/16.00/116.00/3.00",
                    ["100", "19.00", "119.00", "16.00", "116.00", "3.00"])

        self.keys("Tab")
        self.expect("leaving the net field shows 100.00", ["100.00", "19.00", "119.00", "16.00", "116.00", "3.00"])
        self.expect_focus("Tab moves on to the VAT at 19 %", "EdMwSt19")

        self.type("1")
        self.expect("VAT 19 % of 1 gives net 5.26", ["5.26", "1", "6.26", "0.84", "6.10", "0.16"])

        self.keys("shift+Tab")
        self.expect_focus("Shift+Tab goes back to the net field", "EdNettobetrag")
        self.type("12.345")
        self.expect("the key filter keeps two decimals", ["12.34", "2.34", "14.68", "1.97", "14.31", "0.37"])

        self.keys("Home", "shift+End")
        self.type("a1")
        self.expect("the key filter refuses letters", ["1", "0.19", "1.19", "0.16", "1.16", "0.03"])

    def test_no_steps(self):
        self.keys("Home", "shift+End")
        self.type("-5")
        minus_five = ["-5", "-0.95", "-5.95", "-0.80", "-5.80", "-0.15"]
        self.expect("a negative net amount", minus_five)
        for key in ("Up", "Down"):
            self.keys("End", key)
            self.after_marker("EdNettobetrag")
            self.expect(f"{key} leaves every amount, unformatted", minus_five)

    def test_editing_shortcuts(self):
        self.keys("Home", "shift+End")
        self.type("100")
        hundred = ["100"] + row("100")[1:]
        self.expect("net 100 again", hundred)
        # Undo and redo as a whole: a cut empties the field, undo brings the amount back.
        self.keys("ctrl+a", "ctrl+x")
        self.expect("Ctrl+X cuts the net amount", [""] + [None] * 5)
        self.keys("ctrl+z")
        self.expect("Ctrl+Z brings it back, and the amounts follow", hundred)
        self.keys("ctrl+shift+z")
        self.expect("Ctrl+Shift+Z cuts it again", [""] + [None] * 5)
        self.keys("ctrl+z")
        self.expect("Ctrl+Z brings it back once more", hundred)
        self.keys("ctrl+y")
        self.expect("Ctrl+Y redoes as well", [""] + [None] * 5)
        self.keys("ctrl+v")
        self.expect("Ctrl+V pastes the cut amount back", hundred)

        # A result copied from one field and pasted into another.
        self.keys("Tab")
        self.expect_focus("Tab to the VAT at 19 %", "EdMwSt19")
        self.keys("ctrl+a", "ctrl+c", "shift+Tab", "ctrl+a", "ctrl+v")
        self.expect("Ctrl+C of the VAT 19.00, Ctrl+A and Ctrl+V into the net field", ["19.00"] + row("19")[1:])
        if self.display.pointer:
            self.check("Ctrl+C put the VAT on the clipboard", self.display.clipboard() == "19.00",
                       repr(self.display.clipboard()))

    @pointer_only
    def test_with_pointer_and_clipboard(self):
        # A net amount of 19 in the net field, which leaving it formats.
        self.type("19")
        self.keys("Tab")
        self.expect_focus("Tab to the VAT at 19 %", "EdMwSt19")
        self.expect("the net amount is formatted", row("19"))
        before = self.shown()

        # The amounts have no step, also not under a wheel turned over a field without the focus.
        self.keys("End")
        self.display.mouse(*self.centre("EdBruttobetrag16"), "click", "4", "click", "4", "click", "5")
        self.after_marker("EdMwSt19")
        self.expect("a wheel turn over a field without the focus leaves every amount", before)

        self.display.mouse(*self.centre("EdBruttobetrag19"), "click", "1")
        self.expect_focus("a click gives the gross field the focus", "EdBruttobetrag19")
        self.keys("ctrl+a", "ctrl+c")
        self.check("Ctrl+C puts the gross amount on the clipboard",
                   wait_for(lambda: self.display.clipboard() == "22.61", 3), repr(self.display.clipboard()))
        self.display.mouse(*self.centre("EdMwSt16"), "click", "1")
        self.expect_focus("a click gives the VAT at 16 % the focus", "EdMwSt16")
        self.keys("ctrl+a", "ctrl+v")
        # 22.61 of VAT at 16 % is a net of 141.3125; the typed VAT stays in its gross amount.
        pasted = ["141.31", "26.85", "168.16", "22.61", "163.92", "4.24"]
        self.expect("Ctrl+A and Ctrl+V paste the gross 22.61 as VAT at 16 %, and the amounts follow", pasted)

        # The read-only difference still selects and copies.
        self.display.mouse(*self.centre("EdBruttobetragDiff"), "click", "1")
        self.keys("End")
        self.type("7")
        self.after_marker("EdBruttobetragDiff")
        self.expect("the difference cannot be typed into", pasted)
        self.keys("ctrl+a", "ctrl+c")
        self.check("Ctrl+A and Ctrl+C copy the difference",
                   wait_for(lambda: self.display.clipboard() == "4.24", 3), repr(self.display.clipboard()))

        # A cell copied from a spreadsheet: a decimal comma and a line break.
        owner = self.display.offer("787,50\n")
        try:
            self.display.mouse(*self.centre("EdNettobetrag"), "click", "1")
            self.keys("ctrl+a", "ctrl+v")
            self.expect("a pasted spreadsheet cell 787,50 counts as 787.50",
                        [None, "149.63", "937.13", "126.00", "913.50", "23.63"])
            self.keys("Tab")
            self.expect("leaving the net field formats the pasted amount", row("787.50"))
            self.keys("shift+Tab")
        finally:
            owner.kill()
            owner.wait()

    def amount_fits(self, obj):
        import pyatspi
        field = self.field(obj)
        text = field.queryText()
        box = self.box(field)
        for i in (0, text.characterCount - 1):
            x, _, w, _ = text.getCharacterExtents(i, pyatspi.DESKTOP_COORDS)
            if not (box.x <= x and x + w <= box.x + box.width):
                return False, f"character {i} of {text.getText(0, -1)!r} at {x}+{w}, field {box.x}+{box.width}"
        return True, ""

    def test_whole_amounts(self):
        width = self.box(self.app.frame).width
        for net in ("90000", "-12345.67"):
            self.expect_focus("in the net field", "EdNettobetrag")
            self.keys("ctrl+a")
            self.type(net)
            self.keys("Tab")
            self.expect(f"net {net} gives its amounts, formatted", row(net))
            for obj in OBJECTS:
                ok, detail = self.amount_fits(obj)
                self.check(f"net {net}: {self.name(obj)} shows its amount whole", ok, detail)
            self.keys("shift+Tab")
        self.check("the window grows for the wide amounts", self.box(self.app.frame).width > width,
                   f"{self.box(self.app.frame).width} <= {width}")

    def test_screen_reader(self):
        import pyatspi
        # Orca 43 speaks only the first labelled-by relation: a field that a row and a column
        # label has none, and its name (which self.fields found it by) holds both.
        labels = {"EdNettobetrag": ["Nettobetrag"], "EdMwSt19": [], "EdBruttobetrag19": [], "EdMwSt16": [],
                  "EdBruttobetrag16": [], "EdBruttobetragDiff": []}
        for obj, want in labels.items():
            got = [r.getTarget(i).name for r in self.field(obj).getRelationSet()
                   if r.getRelationType() == pyatspi.RELATION_LABELLED_BY for i in range(r.getNTargets())]
            self.check(f"{self.name(obj)} is labelled by {want}", got == want, str(got))
        diff = self.field("EdBruttobetragDiff").getState()
        self.check("the difference reads as read-only only",
                   diff.contains(pyatspi.STATE_READ_ONLY) and not diff.contains(pyatspi.STATE_EDITABLE))
        self.check("the panel's bevel is a separator", self.app.count_role("separator") == 1)

        for key, obj in (("alt+b", "EdBruttobetrag19"), ("alt+m", "EdMwSt19"), ("alt+d", "EdBruttobetragDiff"),
                         ("alt+n", "EdNettobetrag")):
            self.keys(key)
            self.expect_focus(f"{key.title()} leads to {self.name(obj)}", obj)

        # Once typing pauses, the focused field describes the other amounts.
        self.keys("Home", "shift+End")
        self.type("100")
        hundred = row("100")
        others = ", ".join(f"{n}: {a}" for n, a in zip(field_names(self.rates)[1:], hundred[1:]))
        net = self.field("EdNettobetrag")
        wait_for(lambda: net.description == others, 3)
        self.check("the focused field describes the results", net.description == others, repr(net.description))
        if self.display.pointer:
            self.keys("ctrl+shift+c")
            german = [a.replace(".", ",") for a in hundred]
            want = "".join(f"{n}\t{a}\n" for n, a in zip(field_names(self.rates), german))
            wait_for(lambda: self.display.clipboard() == want, 3)
            self.check("Ctrl+Shift+C copies every amount for a spreadsheet", self.display.clipboard() == want,
                       repr(self.display.clipboard()))
        # Leaving the field and coming back formats the net amount.
        self.keys("Tab", "shift+Tab")
        self.expect("net 100 formatted", hundred)

        # After a failure the field that keeps the focus describes no figures, neither those of
        # before nor names without them: there are none, and why.
        self.keys("Home", "shift+End")
        self.type("60000000000000")
        none = f"Keine Ergebnisse: Der {field_names(self.rates)[2]} ist zu groß zum Rechnen."
        wait_for(lambda: net.description == none, 3)
        self.check("after a failure the focused field describes no figures", net.description == none,
                   repr(net.description))
        self.keys("Return")

    def test_undo_in_a_computed_field(self):
        # Gross 200 at 19 %: net 200 / 1.19 = 168.0672…, VAT 31.93; at 16 % 26.89 and 194.96.
        self.keys("alt+b")
        self.expect_focus("Alt+B leads to the gross at 19 %", "EdBruttobetrag19")
        self.type("200")
        before = ["168.07", "31.93", "200.00", "26.89", "194.96", "5.04"]
        self.keys("alt+m")
        self.expect_focus("Alt+M leads to the VAT at 19 %", "EdMwSt19")
        self.expect("gross 200 at 19 %, formatted on leaving", before)
        self.keys("ctrl+a")
        self.type("7")
        # VAT 7 at 19 %: net 7 / 0.19 = 36.8421…, gross 43.84.
        typed = ["36.84", "7", "43.84", None, None, None]
        self.expect("VAT 7 gives net 36.84", typed)
        self.keys("ctrl+z")
        self.expect("Ctrl+Z brings back the amounts before the edit, not ones computed from the rounded VAT", before)
        self.keys("ctrl+y")
        self.expect("Ctrl+Y goes forward to the typed 7", typed)

    @pointer_only
    def test_pasted_amounts(self):
        # Half a cent rounds away from zero, in decimal: 2.675 is no binary fraction.
        for pasted, want in (("2,675", "2.68"), ("-2,675", "-2.68"), ("1,005", "1.01")):
            owner = self.display.offer(pasted)
            try:
                self.keys("alt+n", "ctrl+a", "ctrl+v", "Tab")
                self.expect(f"a pasted {pasted} becomes {want}", row(want))
            finally:
                owner.kill()
                owner.wait()
        # A text that is no amount: no figures, the field says so (Qt 6.4 has no accessible
        # state of an invalid entry), and copying all copies the text, never an amount of 0,00.
        owner = self.display.offer("auf Anfrage")
        try:
            self.keys("alt+n", "ctrl+a", "ctrl+v")
            self.expect("a pasted text that is no amount leaves no figures", ["auf Anfrage", "", "", "", "", ""])
        finally:
            owner.kill()
            owner.wait()
        net = self.field("EdNettobetrag")
        self.check("the field describes that there are no figures",
                   wait_for(lambda: net.description.startswith("Keine Ergebnisse"), 3), repr(net.description))
        self.keys("ctrl+shift+c")
        wait_for(lambda: self.display.clipboard() not in ("", "auf Anfrage"), 3)
        copied = self.display.clipboard()
        self.check("copy all copies the text, not 0,00", "auf Anfrage" in copied and "0,00" not in copied, repr(copied))

    def rates_shown(self, rates, why):
        names = field_names(rates)
        self.check(f"{why}: headings {rates[0]} % and {rates[1]} %",
                   self.app.headings() == sorted([f"{rates[0]} %", f"{rates[1]} %"]), str(self.app.headings()))
        self.check(f"{why}: the fields are named {names}", None not in self.app.fields(rates),
                   str(sorted(f.name for f in self.app.texts())))

    def rate_lists(self, dialog):
        return [c for c in dialog if c is not None and c.getRoleName() == "combo box"]

    def focused_lists(self, dialog):
        import pyatspi
        return [c for c in self.rate_lists(dialog) if c.getState().contains(pyatspi.STATE_FOCUSED)]

    def settings_file(self):
        return os.path.join(self.config, "KORVANT", "kvSolvarin.ini")

    def test_rates_dialog(self):
        # A net amount other than 0, formatted, so that the amounts have something to follow.
        self.type("100")
        self.keys("Tab", "shift+Tab")
        self.expect("net 100 formatted before the dialog", row("100"))
        net = self.shown()[0]
        self.keys("ctrl+t")
        wait_for(lambda: self.app.dialog("Steuersätze") is not None, 3)
        dialog = self.app.dialog("Steuersätze")
        self.check("Ctrl+T opens the dialog Steuersätze", dialog is not None)
        if dialog is None:
            return
        lists = self.rate_lists(dialog)
        focus = lambda: self.focused_lists(dialog)
        wait_for(focus, 3)
        self.check("its list of pairs has the focus", len(focus()) == 1)
        items = [i.name for c in lists for part in c if part is not None for i in part if i is not None]
        self.check("it offers the pairs", items == PRESETS, str(items))

        self.keys("Down", "Return")
        self.check("Down and Return close the dialog",
                   wait_for(lambda: self.app.dialog("Steuersätze") is None, 3))
        wait_for(lambda: self.app.headings() == ["5 %", "7 %"], 3)
        self.rates_shown((7, 5), "Down and Return pick 7 % / 5 %")
        self.use((7, 5))
        if None not in self.fields:
            self.expect("the amounts follow the new rates", row(net, (7, 5)))
        self.check("the pair is kept in the settings of XDG_CONFIG_HOME",
                   wait_for(lambda: os.path.exists(self.settings_file()), 3))

        os.makedirs(self.artifacts, exist_ok=True)
        shot = os.path.join(self.artifacts, f"kvsolvarin-e2e-{self.display.name.lower()}.png")
        self.display.screenshot(shot)
        print(f"screenshot: {shot}")

    @arguments("--saetze", "7/5")
    def test_rates_from_command_line(self):
        self.rates_shown((7, 5), "--saetze 7/5")
        self.use((7, 5))
        self.expect("opens with every amount at 0.00", ["0.00"] * 6)
        self.type("100")
        self.expect("net 100 at 7 % and 5 % gives 7.00/107.00/5.00/105.00/2.00",
                    ["100", "7.00", "107.00", "5.00", "105.00", "2.00"])
        self.check("the rates of the command line are not kept", not os.path.exists(self.settings_file()))

    def test_rates_kept(self):
        # The pair 7 % / 5 % picked in the dialog, as a user did before this start.
        self.keys("ctrl+t")
        if not wait_for(lambda: self.app.dialog("Steuersätze") is not None, 3):
            raise AssertionError("Ctrl+T did not open the dialog Steuersätze")
        dialog = self.app.dialog("Steuersätze")
        if not wait_for(lambda: self.focused_lists(dialog), 3):
            raise AssertionError("the list of pairs did not get the focus")
        self.keys("Down", "Return")
        if not wait_for(lambda: os.path.exists(self.settings_file()), 3):
            raise AssertionError(f"the dialog did not write {self.settings_file()}")
        self.restart()

        self.rates_shown((7, 5), "the next start, with the rates picked in the dialog")
        self.ends_program = True
        self.keys("ctrl+q")
        self.check("Ctrl+Q ends the program", wait_for(lambda: self.app.process.poll() is not None, 3))

    def find(self, node, role, name=None):
        """The first node below `node` of that role (and name, or whose name `name` accepts)."""
        for child in node:
            if child is None:
                continue
            if child.getRoleName() == role and (name is None or (name(child.name) if callable(name) else child.name == name)):
                return child
            found = self.find(child, role, name)
            if found is not None:
                return found
        return None

    def preview_cell(self, dialog, header):
        """The preview's first row under `header`, as a screen reader reads the table."""
        table = self.find(dialog, "table")
        if table is None:
            return None
        cells = table.queryTable()
        for column in range(cells.nColumns):
            heading = cells.getColumnHeader(column)
            if heading is not None and heading.name == header:
                return cells.getAccessibleAt(0, column).name
        return None

    def test_price_list(self):
        # A Windows-1252 export as a till writes it, opened as "Öffnen mit" does.
        source = os.path.join(self.folder, "preise.csv")
        with open(source, "wb") as f:
            f.write("Artikel;Bezeichnung;VK brutto\n1001;Käse;9,99\n1002;Tee;auf Anfrage\n".encode("cp1252"))
        self.restart([source])
        title = "Preisliste umrechnen"
        if not wait_for(lambda: self.app.dialog(title) is not None, 10):
            raise AssertionError("kvsolvarin DATEI did not open the dialog")
        dialog = self.app.dialog(title)
        # Without a window manager the keyboard stays with the window start() gave it to.
        if hasattr(self.display, "xdo"):
            window = self.display.xdo("search", "--sync", "--onlyvisible", "--name", f"^{title}$").split()[0]
            self.display.xdo("windowfocus", "--sync", window)
        # The price column is ticked from its heading; the table of columns has the keyboard.
        self.check("the price column VK brutto is preselected",
                   wait_for(lambda: self.find(dialog, "table") is not None and self.preview_cell(dialog, "Brutto neu") == "9,73", 5),
                   str(self.preview_cell(dialog, "Brutto neu")))
        # Another column by the keyboard, and back: Space ticks; Ctrl+Home and Ctrl+End go to the
        # first and the last row (in their last cell), Home to a row's first cell.
        self.keys("ctrl+Home", "Home", "space", "ctrl+End", "Home", "space")
        self.check("choosing Artikel converts 1001: 1001 / 1,19 = 841,18 net, 975,77 gross",
                   wait_for(lambda: self.preview_cell(dialog, "Brutto neu") == "975,77", 5),
                   str(self.preview_cell(dialog, "Brutto neu")))
        self.keys("space", "ctrl+Home", "Home", "space")
        self.check("choosing VK brutto again shows 9,73",
                   wait_for(lambda: self.preview_cell(dialog, "Brutto neu") == "9,73", 5))
        self.check("the Windows-1252 text reads as Käse", self.preview_cell(dialog, "Bezeichnung") == "Käse",
                   str(self.preview_cell(dialog, "Bezeichnung")))
        self.keys("alt+u")
        if not wait_for(lambda: self.app.dialog("Umgerechnete Preisliste speichern") is not None, 10):
            raise AssertionError("Alt+U did not ask where to save")
        if hasattr(self.display, "xdo"):
            window = self.display.xdo("search", "--sync", "--onlyvisible", "--name",
                                      "^Umgerechnete Preisliste speichern$").split()[0]
            self.display.xdo("windowfocus", "--sync", window)
        self.keys("Return")
        saved = os.path.join(self.folder, "preise-neu.csv")
        self.check("the list is saved beside the input as preise-neu.csv", wait_for(lambda: os.path.exists(saved), 10))
        summary = lambda: self.find(dialog, "label", lambda name: name.startswith("Gespeichert in"))
        wait_for(lambda: summary() is not None, 10)
        said = summary().name if summary() is not None else ""
        self.check("the summary counts 1 converted and 1 failed row",
                   "1 Zeile umgerechnet, 0 übersprungen, 1 fehlerhaft (1 Betrag nicht lesbar)" in said, said)
        self.check("the summary names the failed line", "Zeile 3: Betrag nicht lesbar" in said, said)
        if os.path.exists(saved):
            with open(saved, "rb") as f:
                self.check("the saved list stays Windows-1252", "Käse".encode("cp1252") in f.read())


def counted(test):
    """A case that ends early counts as one more failed check; a skipped one passes untouched."""
    @functools.wraps(test)
    def run_counted(self):
        try:
            test(self)
        except unittest.SkipTest:
            raise
        except Exception as stop:
            self.aborted = True
            if not isinstance(stop, ChecksFailed):
                self.check(f"the case {self.case} runs to its end", False, f"{type(stop).__name__}: {stop}")
                raise AssertionError(self.verdict()) from stop
            raise
    return run_counted


CASES = [name.removeprefix("test_") for name in vars(Case) if name.startswith("test_")]
for _name in CASES:
    setattr(Case, f"test_{_name}", counted(getattr(Case, f"test_{_name}")))


if __name__ == "__main__":
    main()
