#!/usr/bin/python3
"""The accessibility side of bench/load_run: one process for the whole run,
so that each look at the program costs a few calls on the bus instead of a
Python start.

Reads one JSON request per line on stdin and answers each with one JSON line
on stdout. It never waits for anything to appear: the caller polls.

  {"op": "find", "role": ROLE, "name": TEXT, "match": "exact" | "prefix",
   "field": "name" | "description", "scope": "window" | "tree", "limit": N}
      The first shown object of application "Tarvelin" with that role whose
      accessible name (or description, which Qt fills from the tool tip)
      equals TEXT or begins with it. Scope "window" leaves out the rows of
      the content tree; scope "tree" looks only at the tree's first N rows.
      -> {"found": true, "name": NAME, "rect": [x, y, width, height]}
  {"op": "tabs"}
      -> {"found": true, "current": LABEL, "tabs": [LABEL, ...]}
  {"op": "tab"}
      The label of the current tab alone.
      -> {"found": true, "current": LABEL}
  {"op": "progress"}
      The text of the status bar's progress bar.
      -> {"found": true, "name": TEXT}
  {"op": "click", "x": X, "y": Y}
      A click of the left mouse button at that point of the screen, sent
      through the X server (XTEST) as a user's would be; answered once the
      server has it, so the caller's clock for the reply starts before it.
      -> {"found": true}
The content tree, the tab bar and the progress bar live as long as the
window: once found they are asked directly, which keeps each poll to a few
calls instead of a walk over the whole window, and "progress" and "tab" to
one or two.
  Anything not found, or a program too busy to answer in time, gives
  {"found": false}.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

APP = "Tarvelin"


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        candidate = desktop.getChildAtIndex(i)
        if candidate is not None and candidate.name == APP:
            # Names and children change all the time; ask the program each time.
            candidate.setCacheMask(Atspi.Cache.NONE)
            return candidate
    return None


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def extents(acc):
    ext = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return [ext.x, ext.y, ext.width, ext.height]


def matches(acc, request):
    text = acc.description if request.get("field") == "description" else acc.name
    wanted = request["name"]
    return text == wanted if request.get("match", "exact") == "exact" else text.startswith(wanted)


def walk(acc, visit, depth=0):
    """Calls visit(acc) on every object below acc, the content tree's rows
    left out: there may be as many of them as the collection has articles.
    Stops at the first object for which visit returns something."""
    if depth > 40:
        return None
    found = visit(acc)
    if found is not None:
        return found
    if acc.getRoleName() == "tree":
        return None
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            found = walk(child, visit, depth + 1)
            if found is not None:
                return found
    return None


# Objects that live as long as the window, by the name of their lookup.
anchors = {}


def anchor(app, key, visit):
    acc = anchors.get(key)
    if acc is not None:
        try:
            if visit(acc) is acc:
                return acc
        except GLib.Error:
            pass
    acc = walk(app, visit)
    if acc is None:
        anchors.pop(key, None)
    else:
        anchors[key] = acc
    return acc


def content_tree(acc):
    if acc.getRoleName() == "tree" and acc.name == "Содержание":
        return acc
    return None


def tab_list(acc):
    if acc.getRoleName() == "page tab list" and showing(acc):
        return acc
    return None


def progress_bar(acc):
    # The splash has a progress bar too; the status bar's is the shown one.
    if acc.getRoleName() == "progress bar" and showing(acc):
        return acc
    return None


def known_name(key, visible=False):
    """The name of an anchor found before, in one call on the bus (two with
    `visible`, which also asks whether it still shows); None when there is
    none yet, or it has gone or hides."""
    acc = anchors.get(key)
    if acc is None:
        return None
    try:
        if visible and not showing(acc):
            anchors.pop(key, None)
            return None
        return acc.name
    except GLib.Error:
        anchors.pop(key, None)
        return None


def find(app, request):
    role = request["role"]

    def in_window(acc):
        if acc.getRoleName() == role and matches(acc, request) and showing(acc):
            rect = extents(acc)
            if rect[2] > 0 and rect[3] > 0:
                return {"found": True, "name": acc.name, "rect": rect}
        return None

    if request.get("scope", "window") == "window":
        return walk(app, in_window)

    tree = anchor(app, "tree", content_tree)
    if tree is None:
        return None
    for i in range(min(tree.childCount, int(request.get("limit", 200)))):
        found = in_window(tree.getChildAtIndex(i))
        if found is not None:
            return found
    return None


def tabs(app):
    found = anchor(app, "tabs", tab_list)
    if found is None:
        return None
    labels = []
    for i in range(found.childCount):
        child = found.getChildAtIndex(i)
        if child is not None and child.getRoleName() == "page tab":
            labels.append(child.name)
    # The tab list is named after its current tab.
    return {"found": True, "current": found.name, "tabs": labels}


# One connection to the X server for every click.
x_display = None


def click(request):
    global x_display
    from Xlib import X, display
    from Xlib.ext import xtest

    if x_display is None:
        x_display = display.Display()
    xtest.fake_input(x_display, X.MotionNotify, x=int(request["x"]), y=int(request["y"]))
    xtest.fake_input(x_display, X.ButtonPress, 1)
    xtest.fake_input(x_display, X.ButtonRelease, 1)
    x_display.sync()
    return {"found": True}


def answer(request):
    op = request["op"]
    if op == "click":
        return click(request)
    # The splash's progress bar shows until the window does: that anchor
    # must still show.
    if op == "progress" and (name := known_name("progress", visible=True)) is not None:
        return {"found": True, "name": name}
    if op == "tab" and (name := known_name("tabs")) is not None:
        return {"found": True, "current": name}
    app = application()
    if app is None:
        return {"found": False}
    if request["op"] == "find":
        result = find(app, request)
    elif request["op"] in ("tabs", "tab"):
        result = tabs(app)
    elif request["op"] == "progress":
        bar = anchor(app, "progress", progress_bar)
        result = {"found": True, "name": bar.name} if bar is not None else None
    else:
        raise ValueError("unknown op " + request["op"])
    return result or {"found": False}


def main():
    # A program that is busy (a search, a reload) answers nothing until it is
    # done; give up on a call after two seconds so that the caller polls again.
    pyatspi.setTimeout(2000, 15000)
    for line in sys.stdin:
        try:
            reply = answer(json.loads(line))
        except (GLib.Error, RuntimeError, LookupError, AttributeError):
            reply = {"found": False}
        sys.stdout.write(json.dumps(reply, ensure_ascii=False) + "\n")
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
