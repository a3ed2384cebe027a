#!/usr/bin/env python3
"""The real kvsolvarin-preise as a user runs it: exit codes and German messages of each error,
no output and no temporary file left behind by an error or a signal, the input never written,
the progress line on a terminal only, and memory that does not grow with the input.

    command_line.py KVSOLVARIN_PREISE VERSION [--no-memory-check]
"""
import os
import pty
import resource
import signal
import subprocess
import sys
import tempfile
import threading
import time

binary, version = sys.argv[1], sys.argv[2]
# Under the sanitizers the shadow memory makes the resident size meaningless.
check_memory = "--no-memory-check" not in sys.argv
failures = []

LIST = "Nr;Preis\r\n1;9,99\r\n2;1.234,56\r\n".encode("cp1252")
CONVERTED = ("Nr;Preis;Satz neu;Netto neu;MwSt. neu;Brutto neu;Differenz\r\n"
             "1;9,99;16;8,39;1,34;9,73;-0,26\r\n2;1.234,56;16;1037,45;165,99;1203,44;-31,12\r\n").encode("cp1252")


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def run(args, cwd, stdin=b"", stdout=subprocess.PIPE, env=None, preexec_fn=None):
    return subprocess.run([binary, *args], cwd=cwd, input=stdin, stdout=stdout, stderr=subprocess.PIPE, timeout=120,
                          env=env, preexec_fn=preexec_fn)


def in_locale(lang):
    """The environment with LANG=lang and no other locale variable."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANGUAGE"}
    env["LANG"] = lang
    return env


def no_core_dump():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def unnamed_file_size(pid, folder):
    """The size of the file without a name in `folder` that process `pid` writes, or None."""
    fds = f"/proc/{pid}/fd"
    folder = os.path.realpath(folder)
    try:
        for fd in os.listdir(fds):
            target = os.readlink(os.path.join(fds, fd))
            if target.startswith(folder + "/#") and target.endswith(" (deleted)"):
                return os.stat(os.path.join(fds, fd)).st_size
    except OSError:
        pass
    return None


def files(folder):
    return sorted(os.listdir(folder))


# Each error: the arguments (in a folder holding the files named), the exit code, a part of the
# message, and that the folder holds afterwards what it held before.
FILES = {
    "liste.csv": LIST,
    "leer.csv": b"",
    "nul.csv": b"Preis\n1\x00\n",
    "utf16.csv": b"\xff\xfeP\x00\n\x00\x00\xd8\n\x00",
    "offen.csv": b"Nr;Preis\n1;9,99\n2;\"offen\n3;1,00\n",
    "doppelt.csv": b"Preis;Nr;Preis\n9,99;1;9,99\n",
    "anfrage.csv": b"Nr;Preis\n1;9,99\n2;auf Anfrage\n",
    "lang.csv": b"Preis;Text\n9,99;\"" + b"x" * (1 << 21) + b"\"\n",
}
ERRORS = [
    (["--bogus", "--spalte", "Preis", "liste.csv"], 2, "unbekannte Option „--bogus“"),
    (["liste.csv"], 2, "die Preisspalte fehlt"),
    (["--spalte", "Preis"], 2, "die EINGABE fehlt"),
    (["--spalte", "Preis", "liste.csv", "a.csv", "b.csv"], 2, "unbekanntes Argument „b.csv“"),
    (["--spalte", "Preis", "--saetze", "19/100", "liste.csv"], 2, "„19/100“ passt nicht zu --saetze"),
    (["--spalte", "Preis", "--saetze", "19/16,7/", "liste.csv"], 2, "„19/16,7/“ passt nicht zu --saetze"),
    (["--spalte", "Preis", "--betrag", "bar", "liste.csv"], 2, "„bar“ passt nicht zu --betrag: erwartet brutto oder netto"),
    (["--spalte", "Preis", "--runden", "zufall", "liste.csv"], 2, "„zufall“ passt nicht zu --runden"),
    (["--spalte", "Preis", "--endung", "999", "liste.csv"], 2, "„999“ passt nicht zu --endung"),
    (["--spalte", "Preis", "--trenner", ":", "liste.csv"], 2, "„:“ passt nicht zu --trenner"),
    (["--spalte", "Preis", "--kodierung", "latin9", "liste.csv"], 2, "„latin9“ passt nicht zu --kodierung"),
    (["--spalte", "Preis", "--kopfzeilen", "-1", "liste.csv"], 2, "passt nicht zu --kopfzeilen"),
    (["--spalte"], 2, "„--spalte“ ohne Wert"),
    (["--spalte", "Preis", "--endung", "9", "--halten", "brutto", "liste.csv"], 2, "(--endung 9 und --halten brutto)"),
    (["--spalte", "Preis", "--saetze", "19/16,7/5", "liste.csv"], 2, "Mehrere Satzpaare brauchen die Spalte mit dem Satz jeder Zeile (--saetze 19/16,7/5 und --satzspalte)"),
    # The "/5" forgotten: neither 19 -> 16,7 % nor a pair cut short, and the message shows both spellings.
    (["--spalte", "Preis", "--saetze", "19/16,7", "liste.csv"], 2, "„19/16,7“ ist mehrdeutig: für den Satz 16,7 % „19/16.7“ schreiben, für ein weiteres Paar „19/16;7/…“"),
    (["--spalte", "Preis", "--saetze", "19/19", "liste.csv"], 2, "„19/19“ ändert den Satz nicht"),
    (["--spalte", "Preis", "--saetze", "19/16", "--saetze", "19/7", "--satzspalte", "Nr", "liste.csv"], 2, "Zwei Satzpaare gehen vom selben Satz aus: 19/16 und 19/7"),
    (["--spalte", "Preis", "--kopfzeilen", "1001", "liste.csv"], 2, "„1001“ passt nicht zu --kopfzeilen: erwartet eine Zahl von 0 bis 1000"),
    (["--spalte", "Preis", "--ohne-kopfzeile", "liste.csv"], 2, "nicht nach dem Namen „Preis“ (--spalte Preis und --ohne-kopfzeile)"),
    (["--spalte", "Preis", "--saetze", "19/16,19/7", "--satzspalte", "Nr", "liste.csv"], 2, "Zwei Satzpaare gehen vom selben Satz aus"),
    (["--spalte", "Brutto", "liste.csv"], 2, "Spalte „Brutto“ nicht gefunden; die Kopfzeile nennt „Nr“, „Preis“."),
    (["--spalte", "Preis", "doppelt.csv"], 2, "Spalte „Preis“ gibt es zweimal"),
    (["--spalte", "Preis", "--satzspalte", "2", "liste.csv"], 2, "Die Spalte 2 („Preis“) ist mehr als einmal gewählt."),
    (["--spalte", "Preis", "fehlt.csv"], 2, "Die Eingabe „fehlt.csv“ lässt sich nicht öffnen: Datei oder Ordner nicht gefunden"),
    (["--spalte", "Preis", "."], 2, "Die Eingabe „.“ lässt sich nicht lesen"),
    (["--spalte", "Preis", "leer.csv", "aus.csv"], 2, "Die Eingabe ist leer."),
    (["--spalte", "Preis", "nul.csv", "aus.csv"], 2, "keine Textdatei: sie enthält NUL-Bytes"),
    (["--spalte", "P", "utf16.csv", "aus.csv"], 2, "keine Textdatei: fehlerhaftes UTF-16LE"),
    (["--spalte", "Preis", "offen.csv", "aus.csv"], 2, "Das Anführungszeichen in Zeile 3 wird nie geschlossen."),
    (["--spalte", "Preis", "lang.csv", "aus.csv"], 2, "Der Datensatz ab Zeile 2 ist länger als 1 MiB"),
    (["--spalte", "Preis", "liste.csv", "liste.csv"], 2, "Die Ausgabedatei „liste.csv“ ist dieselbe Datei wie die Eingabe"),
    (["--spalte", "Preis", "liste.csv", "verweis.csv"], 2, "ist dieselbe Datei wie die Eingabe"),
    (["--spalte", "Preis", "liste.csv", "zweitname.csv"], 2, "ist dieselbe Datei wie die Eingabe"),
    (["--spalte", "Preis", "liste.csv", "./liste.csv"], 2, "ist dieselbe Datei wie die Eingabe"),
    (["--spalte", "Preis", "liste.csv", "/dev/full"], 2, "Schreiben in „/dev/full“ nicht möglich"),
    (["--spalte", "Preis", "liste.csv", "fehlt/aus.csv"], 2,
     "keine temporäre Datei in „fehlt“ möglich: Datei oder Ordner nicht gefunden"),
    (["--spalte", "Preis", "liste.csv", "ordner"], 2, "Die Ausgabedatei „ordner“ lässt sich nicht öffnen: ist ein Ordner"),
    (["--spalte", "Preis", "liste.csv", "liste.csv/aus.csv"], 2, "ein Teil des Pfads ist kein Ordner"),
    (["--spalte", "Preis", "liste.csv", "nurlesen.csv"], 2, "Die Ausgabedatei „nurlesen.csv“ ist schreibgeschützt"),
]

with tempfile.TemporaryDirectory() as folder:
    for name, data in FILES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    os.symlink("liste.csv", os.path.join(folder, "verweis.csv"))
    os.link(os.path.join(folder, "liste.csv"), os.path.join(folder, "zweitname.csv"))
    os.mkdir(os.path.join(folder, "ordner"))
    # Read-only for its owner: refused even for root, whom the permissions do not stop.
    with open(os.path.join(folder, "nurlesen.csv"), "wb") as f:
        f.write(b"old")
    os.chmod(os.path.join(folder, "nurlesen.csv"), 0o444)
    before = files(folder)
    # The reasons are German whatever the locale: the C library's would be English under C.
    for lang in ("C", "de_DE.UTF-8"):
        for args, code, message in ERRORS:
            r = run(args, folder, env=in_locale(lang))
            err = r.stderr.decode()
            if r.returncode != code:
                fail(f"LANG={lang} {args} exited {r.returncode}, not {code}: {err}")
            if message not in err:
                fail(f"LANG={lang} {args} said {err!r}, not {message!r}")
            if code == 2 and r.stdout:
                fail(f"LANG={lang} {args} wrote {r.stdout[:80]!r} to standard output")
            if files(folder) != before:
                fail(f"LANG={lang} {args} left {sorted(set(files(folder)) - set(before))}")
    for name in ("liste.csv", "nurlesen.csv"):
        with open(os.path.join(folder, name), "rb") as f:
            if f.read() != FILES.get(name, b"old"):
                fail(f"{name} was written")

    # Standard output appended to the input, read by name or as standard input.
    for args in (["liste.csv"], ["-"]):
        with open(os.path.join(folder, "liste.csv"), "ab") as out, open(os.path.join(folder, "liste.csv"), "rb") as inp:
            r = subprocess.run([binary, "--spalte", "Preis", *args], cwd=folder, stdin=inp, stdout=out,
                               stderr=subprocess.PIPE, timeout=120)
        if r.returncode != 2 or "Die Ausgabedatei ist dieselbe Datei wie die Eingabe" not in r.stderr.decode():
            fail(f"{args} >> liste.csv: {r.returncode} {r.stderr.decode()!r}")
        with open(os.path.join(folder, "liste.csv"), "rb") as f:
            if f.read() != LIST:
                fail(f"{args} >> liste.csv wrote the input")

    # Under a file-size limit (ulimit -f) a German message instead of a silent death, and no file.
    big = b"Nr;Preis\n" + b"1;9,99\n" * 100000
    r = run(["--spalte", "Preis", "-", "gross.csv"], folder, stdin=big,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536)))
    if r.returncode != 2 or "Schreiben in „gross.csv“ nicht möglich: die Datei wird zu groß" not in r.stderr.decode():
        fail(f"under a file-size limit: {r.returncode} {r.stderr.decode()!r}")
    if files(folder) != before:
        fail(f"under a file-size limit left {sorted(set(files(folder)) - set(before))}")

    # No row converted: no output file, and one that existed stays as it was.
    with open(os.path.join(folder, "alt.csv"), "wb") as f:
        f.write(b"old")
    for output in ("alt.csv", "nichts.csv"):
        r = run(["--spalte", "Preis", "--dezimal", ".", "liste.csv", output], folder)
        err = r.stderr.decode()
        if r.returncode != 1 or "Nichts umgerechnet, nichts geschrieben: Keine Zeile ließ sich lesen." not in err:
            fail(f"no row converted into {output}: {r.returncode} {err!r}")
    if os.path.exists(os.path.join(folder, "nichts.csv")) or open(os.path.join(folder, "alt.csv"), "rb").read() != b"old":
        fail("a run that converted no row wrote its output")

    # Standard output on a full disk.
    with open("/dev/full", "wb") as full:
        r = run(["--spalte", "Preis", "-"], folder, stdin=LIST, stdout=full)
    if r.returncode != 2 or "Schreiben in die Standardausgabe nicht möglich" not in r.stderr.decode():
        fail(f"standard output on /dev/full: {r.returncode} {r.stderr.decode()!r}")

    # Rows that cannot be read: exit 1, each named with its line, the rest converted.
    r = run(["--spalte", "Preis", "anfrage.csv", "aus.csv"], folder)
    err = r.stderr.decode()
    if r.returncode != 1 or "Zeile 3: Betrag nicht lesbar: „auf Anfrage“" not in err or \
            "1 Zeile umgerechnet, 0 übersprungen, 1 fehlerhaft (1 Betrag nicht lesbar)" not in err:
        fail(f"a row that cannot be read: {r.returncode} {err!r}")
    os.remove(os.path.join(folder, "aus.csv"))

    # Success, from a file and from standard input, into a file that existed and into a new one.
    with open(os.path.join(folder, "alt.csv"), "wb") as f:
        f.write(b"old")
    os.chmod(os.path.join(folder, "alt.csv"), 0o640)
    for args, stdin in ((["liste.csv", "alt.csv"], b""), (["-", "neu.csv"], LIST)):
        r = run(["--spalte", "Preis", *args], folder, stdin=stdin)
        with open(os.path.join(folder, args[1]), "rb") as f:
            out = f.read()
        if r.returncode != 0 or out != CONVERTED or "2 Zeilen umgerechnet, 0 übersprungen, 0 fehlerhaft" not in r.stderr.decode():
            fail(f"{args}: {r.returncode} {out!r} {r.stderr.decode()!r}")
        if "\r" in r.stderr.decode():
            fail(f"{args}: a progress line without a terminal")
    if os.stat(os.path.join(folder, "alt.csv")).st_mode & 0o777 != 0o640:
        fail("the replaced file lost its permissions")
    r = run(["--spalte", "2", "-"], folder, stdin=LIST)
    if r.returncode != 0 or r.stdout != CONVERTED:
        fail(f"to standard output: {r.returncode} {r.stdout!r}")

    # Through a symbolic link the file it names is replaced, and the link stays.
    os.symlink("ziel.csv", os.path.join(folder, "link.csv"))
    with open(os.path.join(folder, "ziel.csv"), "wb") as f:
        f.write(b"old")
    r = run(["--spalte", "Preis", "liste.csv", "link.csv"], folder)
    if r.returncode != 0 or not os.path.islink(os.path.join(folder, "link.csv")) or \
            open(os.path.join(folder, "ziel.csv"), "rb").read() != CONVERTED:
        fail(f"through a symbolic link: {r.returncode} {r.stderr.decode()!r}")

    # A signal in the middle of a conversion, SIGKILL too, leaves neither output nor temporary
    # file: the output is written to a file without a name until it is complete.
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGKILL, signal.SIGQUIT, signal.SIGUSR1, signal.SIGHUP):
        before = files(folder)
        p = subprocess.Popen([binary, "--spalte", "Preis", "-", "abbruch.csv"], cwd=folder, preexec_fn=no_core_dump,
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        p.stdin.write(b"Nr;Preis\n" + b"1;9,99\n" * 400000)
        p.stdin.flush()
        # The conversion is under way once a megabyte has reached its file.
        deadline = time.time() + 10
        while time.time() < deadline and (unnamed_file_size(p.pid, folder) or 0) < 1 << 20:
            time.sleep(0.02)
        if (unnamed_file_size(p.pid, folder) or 0) < 1 << 20:
            fail(f"{sig.name}: no file without a name written while converting")
        p.send_signal(sig)
        p.wait(timeout=10)
        p.stdin.close()
        if p.returncode != -sig:
            fail(f"{sig.name}: exited {p.returncode}")
        if files(folder) != before:
            fail(f"{sig.name} left {sorted(set(files(folder)) - set(before))}")

    # A progress line on a terminal, for a run that takes more than a moment.
    parent, child = pty.openpty()
    p = subprocess.Popen([binary, "--spalte", "Preis", "-", "fortschritt.csv"], cwd=folder,
                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=child)
    os.close(child)
    p.stdin.write(b"Nr;Preis\n")
    for _ in range(15):
        p.stdin.write(b"1;9,99\n" * 200000)
        p.stdin.flush()
        time.sleep(0.1)
    p.stdin.close()
    p.wait(timeout=30)
    shown = b""
    while True:
        try:
            chunk = os.read(parent, 65536)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    os.close(parent)
    if p.returncode != 0 or b"\rkvsolvarin-preise: " not in shown or " Zeilen, ".encode() not in shown:
        fail(f"no progress line on a terminal: {p.returncode} {shown[-300:]!r}")

# Memory: 300 MB through standard input stay in a few MiB.
if check_memory:
    row = b'123456;4006381333931;"Artikel ""A""; lang";1.234,56;19\r\n'
    p = subprocess.Popen([binary, "--spalte", "4", "-", "/dev/null"], stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    block = row * (1 << 14)
    p.stdin.write(b"Nr;EAN;Text;Preis;Satz\r\n")
    for _ in range(300_000_000 // len(block)):
        p.stdin.write(block)
    p.stdin.close()
    p.wait()
    peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    print(f"peak resident size for 300 MB: {peak_mib:.1f} MiB")
    if p.returncode != 0 or peak_mib >= 64:
        fail(f"300 MB through standard input: exit {p.returncode}, {peak_mib:.1f} MiB")

# --help and --version in German, as the window's.
r = run(["--version"], "/")
if r.returncode != 0 or r.stdout.decode() != f"kvsolvarin-preise (kvSolvarin) {version}\n":
    fail(f"--version: {r.returncode} {r.stdout!r}")
r = run(["-h"], "/")
out = r.stdout.decode()
for expected in ("Aufruf: kvsolvarin-preise [OPTIONEN] EINGABE [AUSGABE]", "--spalte NAME|NR", "Rückgabewert: 0"):
    if r.returncode != 0 or expected not in out:
        fail(f"-h lacks {expected!r}")
with open("/dev/full", "wb") as full:
    r = run(["--help"], "/", stdout=full)
if r.returncode != 1 or "Ausgabe nicht möglich" not in r.stderr.decode():
    fail(f"--help on /dev/full: {r.returncode} {r.stderr.decode()!r}")

sys.exit(1 if failures else print("ok"))
