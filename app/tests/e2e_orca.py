#!/usr/bin/python3
"""The real program heard through Orca, the screen reader blind users of GNOME use.

Runs orca_session.sh with the walk of orca_steps.sh (type an amount, Tab through the fields,
copy all, the rates dialog) and checks what Orca spoke at each step: what a blind user hears,
which can be wrong or missing where AT-SPI looks right.

    e2e_orca.py KVSOLVARIN ARTIFACT_DIR

Keeps Orca's utterances in ARTIFACT_DIR/orca/spoken.txt.  Exits 77 (skipped) where Orca or
the display cannot start, 1 when a check fails.
"""
import ast
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from e2e_accessibility import DEFAULT_RATES, field_names, row  # noqa: E402

SKIP = 77


def utterance(quoted):
    """An utterance as the log quotes it; of one that spans several lines the log keeps the first."""
    try:
        return ast.literal_eval(quoted)
    except SyntaxError:
        return quoted[1:]


def heard(spoken_file):
    """What Orca said at each step: {step: [utterance, ...]}, in the order of the walk."""
    steps = {}
    current = None
    with open(spoken_file, encoding="utf-8") as spoken:
        for line in spoken:
            stamp, _, rest = line.rstrip("\n").partition(" ")
            if rest.startswith("==== "):
                current = rest[5:]
                steps[current] = []
            elif current is not None and rest.strip():
                steps[current].append(utterance(rest.strip()))
    return steps


def main():
    if len(sys.argv) != 3:
        print(f"usage: {os.path.basename(sys.argv[0])} KVSOLVARIN ARTIFACT_DIR", file=sys.stderr)
        return 2
    binary, artifacts = sys.argv[1:]
    # Orca and the program share a loaded machine with the other tests: an utterance can come
    # later than a step waits for.  A walk that fails is walked once more; the second counts.
    results = []
    for one in (walk, walk_dialog):
        result = one(binary, artifacts)
        if result == 1:
            print("The walk failed; once more, as a loaded machine can delay what Orca hears.")
            result = one(binary, artifacts)
        results.append(result)
    return 1 if 1 in results else SKIP if SKIP in results else 0


def session(binary, steps_file, out, *args):
    """Runs orca_session.sh; what Orca said at each step, or the exit code where it failed."""
    run = subprocess.run([os.path.join(HERE, "orca_session.sh"), binary, os.path.join(HERE, steps_file), out, *args],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(run.stdout, end="")
    if run.returncode == SKIP:
        return SKIP
    if run.returncode != 0:
        print(f"FAIL: the session ended with {run.returncode}")
        return 1
    return heard(os.path.join(out, "spoken.txt"))


def walk_dialog(binary, artifacts):
    """The price list dialog walked by keyboard under Orca: 0, 1 where a check fails, SKIP."""
    out = os.path.join(artifacts, "orca-dialog")
    os.makedirs(out, exist_ok=True)
    # A folder of its own, where the list and the converted list lie.
    folder = os.path.join(out, "liste")
    os.makedirs(folder, exist_ok=True)
    listed = os.path.join(folder, "liste.csv")
    for stale in os.listdir(folder):
        os.remove(os.path.join(folder, stale))
    with open(listed, "w", encoding="utf-8") as f:
        f.write("Nr;Artikel;Preis;MwSt\n1;Brot;2,99;7\n2;Kaffee;9,99;19\n3;Tee;abc;19\n")
    steps = session(binary, "orca_dialog_steps.sh", out, listed)
    if not isinstance(steps, dict):
        return steps
    failed = 0

    def said(step, pattern):
        return [u for u in steps.get(step, []) if re.search(pattern, u)]

    def check(what, step, pattern):
        nonlocal failed
        ok = bool(said(step, pattern))
        print(f"{'ok' if ok else 'FAIL'}: {what}" + ("" if ok else f"\n  heard at '{step}': {steps.get(step)}"))
        failed += not ok

    check("a column of the table is said with whether it is converted", "Down to the price column",
          r"Spalte Preis: wird umgerechnet, enthält Bruttopreise")
    check("a column not ticked is said so", "Down to the second column", r"Spalte Artikel: wird nicht umgerechnet")
    check("a column's kind is said with its column", "Tab to the first column's kind", r"Spalte Nr: wird nicht umgerechnet")
    check("a combo box is heard with its value", "Alt+H to what is kept", r"Nettobetrag halten")
    check("the pairs are read whole", "Alt+A to the pairs", r"^19/16,7/5 selected")
    check("an error is said as it appears", "type an unfinished pair", r"fehlt ein Satz")
    check("the endings field is heard although empty, with its hint", "Alt+E to the endings", r"Endungen: leer\. Preisendungen")
    check("a preview row is said whole, its outcome first", "Down to the second row",
          r"Zeile 3, umgerechnet; Nr: 2; Artikel: Kaffee; Preis: 9,99; .*Brutto neu: 9,73; Differenz: -0,26")
    check("a failed row is said with its reason", "Down to the failed row", r"Zeile 4, fehlerhaft: Betrag nicht lesbar")
    check("the result of the save is said", "Return takes the name offered",
          r"^notification Gespeichert in .*liste-neu\.csv")
    saved = os.path.exists(os.path.join(folder, "liste-neu.csv"))
    print(f"{'ok' if saved else 'FAIL'}: the list was saved beside the input")
    failed += not saved
    print(f"{failed} failed; Orca's words: {os.path.join(out, 'spoken.txt')}")
    return 1 if failed else 0


def walk(binary, artifacts):
    """One walk under Orca and its checks: 0, 1 where a check fails, SKIP."""
    out = os.path.join(artifacts, "orca")
    # The session's home is new: the program opens at its default rates.
    steps = session(binary, "orca_steps.sh", out)
    if not isinstance(steps, dict):
        return steps
    failed = 0

    def check(what, ok, step):
        nonlocal failed
        print(f"{'ok' if ok else 'FAIL'}: {what}" + ("" if ok else f"\n  heard at '{step}': {steps.get(step)}"))
        failed += not ok

    def said(step, pattern):
        return [u for u in steps.get(step, []) if re.search(pattern, u)]

    names = field_names(DEFAULT_RATES)
    hundred = row("100")
    results = [f"{n}: {a}" for n, a in zip(names[1:], hundred[1:])]
    typed = "type 100 and pause"
    check("the results of net 100 are spoken once typing pauses, once",
          len([u for u in steps.get(typed, []) if all(r in u for r in results)]) == 1, typed)
    check("leaving the field does not speak the results again",
          not said("Tab to the VAT at the first rate", re.escape(results[0])), "Tab to the VAT at the first rate")
    for step, name in (("Tab to the VAT at the first rate", names[1]),
                       ("Tab to the gross amount at the first rate", names[2]),
                       ("Tab to the VAT at the second rate", names[3]),
                       ("Tab to the gross amount at the second rate", names[4])):
        check(f"the field is spoken by its row and column: {name}", said(step, "^" + re.escape(name) + r"(\s|$)"), step)
    step = "Tab to the difference"
    check("the difference says which way it is taken", said(step, re.escape(f"{names[2]} minus {names[4]}")), step)
    check("Ctrl+Shift+C is confirmed", said("Ctrl+Shift+C", "Alle Beträge kopiert"), "Ctrl+Shift+C")
    check("Ctrl+T: the list of pairs is spoken with its value", said("Ctrl+T", "Vorgabe") and
          said("Ctrl+T", re.escape("19 % / 16 %")), "Ctrl+T")
    # Orca speaks its own words in English here (C.UTF-8): a field that gets the focus is its
    # label, "text", then its text and "selected" for the text selected with it; the selection
    # alone is echoed before, as the bare text.
    check("the left rate is spoken whole: 19", said("Tab to the left rate", "^19 selected"), "Tab to the left rate")
    check("the next preset is spoken as it is chosen: 7 % / 5 %",
          said("Down to the next preset", re.escape("7 % / 5 %")), "Down to the next preset")
    check("the left rate of that preset is spoken: 7", said("Tab to the left rate of that preset", "^7 selected"),
          "Tab to the left rate of that preset")
    check("a rate of 100 is refused with a reason", said("type 100 into the left rate", "Kein gültiger Satz"),
          "type 100 into the left rate")
    print(f"{failed} failed; Orca's words: {os.path.join(out, 'spoken.txt')}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
