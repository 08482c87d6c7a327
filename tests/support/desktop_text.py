#!/usr/bin/python3
"""Text views and changing names, for tests on a desktop with no window manager.

  desktop_text.py text APP ROLE NAME TIMEOUT [PIECE...]
      Waits until application APP shows an accessible object with the given
      role and name that has a text, and prints a JSON object: "area", the
      screen rectangle [x, y, width, height] its text shows in (the largest
      child that shows, or the object itself); "text", its whole text; and
      "pieces", for each PIECE the screen rectangle of the first place the
      text holds it (also when it is scrolled out of view), or null. Exit
      status 1 on a time-out.
  desktop_text.py reveal APP ROLE NAME PIECE TIMEOUT
      Turns the mouse wheel over the text area of that object, one notch at
      a time and each time until the text has moved, until the first place
      of PIECE lies whole inside the area, and prints its rectangle
      "x y width height". Exit status 1 when PIECE is not in the text or the
      text stops moving before it shows.
  desktop_text.py name APP ROLE NAME TIMEOUT
      Prints "watching" once application APP shows an object with the role,
      then ends with status 0 as soon as such an object bears the name, 1 on
      a time-out. Started before the action that sets the name, it sees
      names that show for a moment only, such as a status bar's message.

The wheel goes through the X server (XTEST), the way a user's would.
"""

import json
import sys
import time

# The shared helpers are imported, not run; the source tree gets no
# compiled copy of them.
sys.dont_write_bytecode = True
from desktop import applications, children, shown_extents  # noqa: E402


def rect_of(ext):
    # Components give a rectangle object, texts a tuple.
    if isinstance(ext, tuple):
        return list(ext)
    return [ext.x, ext.y, ext.width, ext.height]


def inside(inner, outer):
    return (inner[2] > 0 and inner[3] > 0 and inner[0] >= outer[0] and inner[1] >= outer[1] and
            inner[0] + inner[2] <= outer[0] + outer[2] and inner[1] + inner[3] <= outer[1] + outer[3])


def search_text(acc, role, name, depth=0):
    """The first shown object below `acc` with this role and name."""
    if depth > 40:
        return None
    try:
        if acc.getRoleName() == role and acc.name == name and shown_extents(acc) is not None:
            acc.queryText()
            return acc
    except Exception:
        return None
    for child in children(acc):
        found = search_text(child, role, name, depth + 1)
        if found is not None:
            return found
    return None


def wait_for_text(app, role, name, timeout):
    deadline = time.monotonic() + timeout
    while True:
        for candidate in applications(app):
            found = search_text(candidate, role, name)
            if found is not None:
                return found
        if time.monotonic() > deadline:
            return None
        time.sleep(0.1)


def text_area(acc):
    """The largest child that shows (a scroll area's viewport), else `acc`."""
    best, area = None, 0
    for child in children(acc):
        ext = shown_extents(child)
        if ext is not None and ext.width * ext.height > area:
            best, area = ext, ext.width * ext.height
    if best is None:
        best = shown_extents(acc)
    return rect_of(best) if best is not None else None


def describe_text(acc, pieces):
    """The area, the whole text and the rectangles of the pieces."""
    import pyatspi

    text = acc.queryText()
    whole = text.getText(0, text.characterCount)
    found = []
    for piece in pieces:
        start = whole.find(piece) if piece else -1
        if start < 0:
            found.append(None)
            continue
        found.append(rect_of(text.getRangeExtents(start, start + len(piece), pyatspi.DESKTOP_COORDS)))
    return {"area": text_area(acc), "text": whole, "pieces": found}


def show_text(app, role, name, timeout, pieces):
    acc = wait_for_text(app, role, name, timeout)
    if acc is None:
        return 1
    try:
        print(json.dumps(describe_text(acc, pieces), ensure_ascii=False))
    except Exception as error:
        sys.stderr.write("the text could not be read: %s\n" % error)
        return 1
    return 0


def wheel(screen, point, button):
    from Xlib import X
    from Xlib.ext import xtest

    xtest.fake_input(screen, X.MotionNotify, x=point[0], y=point[1])
    xtest.fake_input(screen, X.ButtonPress, button)
    xtest.fake_input(screen, X.ButtonRelease, button)
    screen.sync()


def reveal(app, role, name, piece, timeout):
    from Xlib import display

    deadline = time.monotonic() + timeout
    acc = wait_for_text(app, role, name, timeout)
    if acc is None:
        return 1
    screen = display.Display()
    while True:
        shown = describe_text(acc, [piece])
        place, area = shown["pieces"][0], shown["area"]
        if place is None or area is None:
            sys.stderr.write("%r is not in the text\n" % piece)
            return 1
        if inside(place, area):
            print(*place)
            return 0
        # Up (button 4) when the piece lies above the area, else down; then
        # wait until the program has moved the text, so that no notch is
        # counted before it took effect.
        wheel(screen, (area[0] + area[2] // 2, area[1] + area[3] // 2), 4 if place[1] < area[1] else 5)
        while describe_text(acc, [piece])["pieces"][0] == place:
            if time.monotonic() > deadline:
                sys.stderr.write("the text stopped moving with %r at %r, its area %r\n" % (piece, place, area))
                return 1
            time.sleep(0.02)


def named(app, role, name, timeout):
    deadline = time.monotonic() + timeout

    def objects(acc, depth=0):
        if depth > 40:
            return
        try:
            if acc.getRoleName() == role and shown_extents(acc) is not None:
                yield acc
        except Exception:
            return
        for child in children(acc):
            yield from objects(child, depth + 1)

    watched = []
    while not watched:
        watched = [found for candidate in applications(app) for found in objects(candidate)]
        if not watched:
            if time.monotonic() > deadline:
                return 1
            time.sleep(0.1)
    print("watching", flush=True)
    while True:
        for acc in watched:
            try:
                # The bridge caches names; each look must ask the program.
                acc.clear_cache()
                if acc.name == name:
                    return 0
            except Exception:
                pass
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.02)


def main(argv):
    if len(argv) >= 6 and argv[1] == "text":
        return show_text(argv[2], argv[3], argv[4], float(argv[5]), argv[6:])
    if len(argv) == 7 and argv[1] == "reveal":
        return reveal(argv[2], argv[3], argv[4], argv[5], float(argv[6]))
    if len(argv) == 6 and argv[1] == "name":
        return named(argv[2], argv[3], argv[4], float(argv[5]))
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
