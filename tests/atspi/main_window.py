#!/usr/bin/env python3
"""Finds the main window's controls the way a screen reader does (AT-SPI): by role and
accessible name. Exits 1 with a list of what is missing or has no name."""
import sys
import time

import pyatspi

# (role, name) pairs the English window must expose. Qt gives check and radio items the
# plain menu-item role; their check mark is a state.
EXPECTED = [
    (pyatspi.ROLE_PUSH_BUTTON, "Create PDF"),
    (pyatspi.ROLE_PUSH_BUTTON, "Cancel"),
    (pyatspi.ROLE_PUSH_BUTTON, "Send mail"),
    (pyatspi.ROLE_PUSH_BUTTON, "Delete file"),
    (pyatspi.ROLE_PUSH_BUTTON, "View"),
    (pyatspi.ROLE_PUSH_BUTTON, "Choose the output folder"),
    (pyatspi.ROLE_MENU_ITEM, "PDF"),
    (pyatspi.ROLE_MENU_ITEM, "BMP"),
    (pyatspi.ROLE_MENU_ITEM, "JPEG"),
    (pyatspi.ROLE_MENU_ITEM, "PCX"),
    (pyatspi.ROLE_MENU_ITEM, "TIFF"),
    (pyatspi.ROLE_MENU_ITEM, "no encryption"),
    (pyatspi.ROLE_MENU_ITEM, "combine output document"),
    (pyatspi.ROLE_PROGRESS_BAR, "Progress"),
]
EXPECTED_PREFIX = [
    (pyatspi.ROLE_MENU_ITEM, "40-bit encryption"),
    (pyatspi.ROLE_MENU_ITEM, "128-bit encryption"),
]
# The folder tree and the file list: a tree or a tree table, by name.
VIEWS = ["Folders", "Files"]
NAMED_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU_ITEM,
               pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_TREE,
               pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_TOGGLE_BUTTON}


def find_app(name, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name and name in app.name.lower():
                return app
        time.sleep(0.5)
    return None


def walk(node, seen, depth=0):
    if node is None or depth > 40:
        return
    try:
        role, name = node.getRole(), node.name or ""
    except Exception:
        return
    seen.append((role, name.replace("&", ""), node))
    for i in range(node.childCount):
        try:
            walk(node.getChildAtIndex(i), seen, depth + 1)
        except Exception:
            pass


def main():
    app = find_app("quillmark")
    if app is None:
        print("atspi: the program does not appear on the accessibility bus")
        return 1
    seen = []
    walk(app, seen)
    problems = []
    pairs = {(r, n) for r, n, _ in seen}
    for role, name in EXPECTED:
        if (role, name) not in pairs:
            problems.append(f"missing {pyatspi.Role(role)} '{name}'")
    for role, prefix in EXPECTED_PREFIX:
        if not any(r == role and n.startswith(prefix) for r, n in pairs):
            problems.append(f"missing {pyatspi.Role(role)} '{prefix}...'")
    checked = [n for r, n, node in seen if r == pyatspi.ROLE_MENU_ITEM and n in
               ("PDF", "BMP", "JPEG", "PCX", "TIFF")
               and node.getState().contains(pyatspi.STATE_CHECKED)]
    if checked != ["PDF"]:
        problems.append(f"checked output formats: {checked}, expected PDF alone")
    for name in VIEWS:
        if not any(r in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE)
                   and n == name for r, n in pairs):
            problems.append(f"missing tree '{name}'")
    for role, name, _ in seen:
        if role in NAMED_ROLES and not name.strip():
            problems.append(f"a {pyatspi.Role(role)} without a name")
    for p in sorted(set(problems)):
        print("atspi:", p)
    print(f"atspi: {len(seen)} accessible objects, {len(set(problems))} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
