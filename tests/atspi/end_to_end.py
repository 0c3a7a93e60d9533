#!/usr/bin/env python3
"""Uses the real window as a person would: clicks files in the list with the mouse
(xdotool), turns combining on, starts a run and cancels another, through the controls a
screen reader finds (AT-SPI). Meanwhile it asks the window for its progress bar's value
every 10 ms: each answer needs the window's event loop, so the longest wait between two
answers is the longest time the window could not have painted either."""
import glob
import os
import subprocess
import sys
import time

import pyatspi

IN, OUT = os.environ["IN"], os.environ["OUT"]
problems = []


def fail(text):
    problems.append(text)
    print("e2e:", text, flush=True)


def find_app(name, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name and name in app.name.lower():
                return app
        time.sleep(0.3)
    return None


VIEWS = (pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE)


def walk(node, depth=0):
    """The node and those below it; the rows of a list or tree only for the root itself
    (the folder tree alone has thousands)."""
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.childCount
        if depth > 0 and node.getRole() in VIEWS:
            return
    except Exception:
        return
    for i in range(count):
        try:
            yield from walk(node.getChildAtIndex(i), depth + 1)
        except Exception:
            pass


def find(root, role, name, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        for node in walk(root):
            try:
                if node.getRole() == role and (node.name or "").replace("&", "") == name:
                    return node
            except Exception:
                pass
        time.sleep(0.2)
    return None


def probe(log):
    """Run as its own process: asks the window for its progress every 10 ms and writes
    each wait longer than 20 ms between two answers as "<start> <end>" (monotonic)."""
    app = find_app("quillmark")
    value = find(app, pyatspi.ROLE_PROGRESS_BAR, "Progress").queryValue()
    last = None
    with open(log, "w") as out:
        while True:
            try:
                value.currentValue
            except Exception:
                time.sleep(0.01)
                continue
            now = time.monotonic()
            if last is not None and now - last > 0.02:
                out.write(f"{last} {now}\n")
                out.flush()
            last = now
            time.sleep(0.01)


def longest_wait(log, start, end):
    """The longest wait for an answer that overlaps [start, end]."""
    longest = 0.0
    with open(log) as f:
        for line in f:
            a, b = map(float, line.split())
            if b >= start and a <= end:
                longest = max(longest, b - a)
    return longest


class Waiter:
    def wait(self, condition, timeout, what):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if condition():
                return True
            time.sleep(0.05)
        fail(f"timed out waiting for {what}")
        return False

    def tick(self):
        pass


def click_cell(cell, ctrl):
    x, y, w, h = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    args = ["xdotool", "mousemove", "--sync", str(x + min(w // 2, 40)), str(y + h // 2)]
    if ctrl:
        args += ["keydown", "ctrl", "click", "1", "keyup", "ctrl"]
    else:
        args += ["click", "1"]
    subprocess.run(args, check=True)
    time.sleep(0.3)


def cell_of(files_view, name, timeout):
    return find(files_view, pyatspi.ROLE_TABLE_CELL, name, timeout) or \
        find(files_view, pyatspi.ROLE_TREE_ITEM, name, 1)


def select(files_view, names):
    # The list fills and sorts itself after the folder is shown: wait until it is whole.
    for name in names:
        if cell_of(files_view, name, 20) is None:
            fail(f"'{name}' is not in the file list")
            return False
    time.sleep(1)
    for i, name in enumerate(names):
        cell = cell_of(files_view, name, 5)
        click_cell(cell, ctrl=i > 0)
        if not cell_of(files_view, name, 1).getState().contains(pyatspi.STATE_SELECTED):
            x, y, w, h = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            fail(f"clicking '{name}' at {x},{y} ({w}x{h}) did not select it")
            if os.environ.get("E2E_SHOTS"):
                subprocess.run(["scrot", os.path.join(os.environ["E2E_SHOTS"], "select.png")])
            return False
    return True


def sensitive(node):
    return node.getState().contains(pyatspi.STATE_SENSITIVE)


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def close_messages(app):
    """Answers the message boxes a run ends with (each a window with an OK button)."""
    for _ in range(3):
        ok = None
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            try:
                if window.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT):
                    ok = find(window, pyatspi.ROLE_PUSH_BUTTON, "OK", 1)
                    if ok:
                        break
            except Exception:
                pass
        if ok is None:
            return
        ok.queryAction().doAction(0)
        time.sleep(0.3)


def run_ends(app, start, timeout, what):
    """Waits until the start button is back, answering the run's closing messages."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        close_messages(app)
        if sensitive(start):
            return True
        time.sleep(0.1)
    fail(f"timed out waiting for {what}")
    return False


def pdf_page_text(pdf, page):
    return subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), pdf, "-"],
                          capture_output=True, text=True).stdout


def pdf_page_images(pdf, page):
    out = subprocess.run(["pdfimages", "-f", str(page), "-l", str(page), "-list", pdf],
                         capture_output=True, text=True).stdout
    return max(0, len(out.splitlines()) - 2)


def pdf_pages(pdf):
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
    if out.returncode != 0:
        return -1
    for line in out.stdout.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return -1


def outputs():
    return sorted(os.listdir(OUT))


def main():
    app = find_app("quillmark")
    if app is None:
        print("e2e: the program does not appear on the accessibility bus")
        return 1
    start = find(app, pyatspi.ROLE_PUSH_BUTTON, "Create PDF")
    cancel = find(app, pyatspi.ROLE_PUSH_BUTTON, "Cancel")
    combine = find(app, pyatspi.ROLE_MENU_ITEM, "combine output document")
    progress = find(app, pyatspi.ROLE_PROGRESS_BAR, "Progress")
    files_view = None
    for node in walk(app):
        if node.getRole() in (pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE) \
                and node.name == "Files":
            files_view = node
    if None in (start, cancel, combine, progress, files_view):
        print("e2e: controls not found:", start, cancel, combine, progress, files_view)
        return 1
    log = os.path.join(os.environ["WORK"], "waits.txt")
    prober = subprocess.Popen([sys.executable, __file__, "--probe", log])
    try:
        return runs(app, start, cancel, combine, files_view, log)
    finally:
        prober.kill()


def runs(app, start, cancel, combine, files_view, log):
    probe = Waiter()
    time.sleep(2)  # the prober finds the window

    # Run 1: PostScript, picture and office document, combined, in the order clicked.
    if not select(files_view, ["c-letter.ps", "a-badge.png", "b-report.docx"]):
        return 1
    if not checked(combine):
        combine.queryAction().doAction(0)
    probe.wait(lambda: checked(combine), 5, "combining to be on")
    began = time.monotonic()
    start.queryAction().doAction(0)
    probe.wait(lambda: not sensitive(start), 10, "the run to start")
    run_ends(app, start, 240, "the combined run to end")
    first_gap = longest_wait(log, began, time.monotonic())
    made = outputs()
    pdfs = [f for f in made if f.endswith(".pdf")]
    if len(made) != 1 or len(pdfs) != 1:
        fail(f"the combined run made {made}, expected one PDF")
    else:
        pdf = os.path.join(OUT, pdfs[0])
        pages = pdf_pages(pdf)
        # letter.ps has one page, badge.png one, report.docx two.
        if pages != 4:
            fail(f"{pdfs[0]} has {pages} pages, expected 4")
        if "Northwind" not in pdf_page_text(pdf, 1):
            fail("page 1 is not the PostScript letter")
        if pdf_page_text(pdf, 2).strip() or pdf_page_images(pdf, 2) < 1:
            fail("page 2 is not the picture")
        if "Quarterly report" not in pdf_page_text(pdf, 3):
            fail("page 3 is not the office document")
        os.remove(pdf)

    # Run 2: twenty office documents, one PDF each, cancelled after the first. Those the
    # office has printed by then are still converted.
    combine.queryAction().doAction(0)
    probe.wait(lambda: not checked(combine), 5, "combining to be off")
    if not select(files_view, [f"d{i}-report.docx" for i in range(1, 21)]):
        return 1
    began = time.monotonic()
    start.queryAction().doAction(0)
    probe.wait(lambda: "d1-report.pdf" in outputs(), 120, "the first document's output")
    cancel.queryAction().doAction(0)
    run_ends(app, start, 120, "the cancelled run to end")
    second_gap = longest_wait(log, began, time.monotonic())
    made = outputs()
    done = [f for f in made if f.endswith(".pdf")]
    if not 1 <= len(done) < 20 or len(done) != len(made):
        fail(f"the cancelled run left {made}")
    for f in done:
        if pdf_pages(os.path.join(OUT, f)) != 2:
            fail(f"{f} is not a whole output")

    gap_ms = round(max(first_gap, second_gap) * 1000)
    print(f"e2e: longest wait for the window's answer: {round(first_gap * 1000)} ms in the "
          f"combined run, {round(second_gap * 1000)} ms in the cancelled run")
    # A window that stops answering for seconds while the office prints is frozen.
    if gap_ms > 2000:
        fail(f"the window did not answer for {gap_ms} ms")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--probe":
        probe(sys.argv[2])
    sys.exit(main())
