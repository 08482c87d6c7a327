#!/usr/bin/python3
"""What one running program shows, as the accessibility bridge reports it.

  accessible_objects.py PID
      Prints a JSON array of [role, name] pairs, one for every object of the
      application with that process id that is showing on screen, in the
      order of a depth-first walk. Prints [] while the bridge does not know
      the application yet.

Unlike desktop.py's find, which waits for one object, this gives the whole
picture at once, so that a test can count tabs or read every tree item.
"""

import json
import sys


def showing(acc):
    import pyatspi

    try:
        if not acc.getState().contains(pyatspi.STATE_SHOWING):
            return False
        ext = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return ext.width > 0 and ext.height > 0
    except Exception:
        return False


def walk(acc, found, depth=0):
    if depth > 40:
        return
    try:
        if showing(acc):
            found.append([acc.getRoleName(), acc.name])
        count = acc.childCount
    except Exception:
        # Objects may vanish while the program changes its window.
        return
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            walk(child, found, depth + 1)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    import pyatspi

    pid = int(argv[1])
    found = []
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        for j in range(app.childCount):
            try:
                walk(app.getChildAtIndex(j), found)
            except Exception:
                continue
    print(json.dumps(found, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
