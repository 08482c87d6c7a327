#!/usr/bin/python3
"""What a test needs from a desktop that has no window manager.

  desktop.py find APP ROLE NAME [TIMEOUT]
      Waits until application APP shows an accessible object with the given
      role and name (as the accessibility bridge reports them) and prints its
      screen rectangle "x y width height". Exit status 1 on a time-out.
  desktop.py list PID
      Prints a JSON array of [role, name] pairs, one for every object shown
      on screen by the application with that process id, in the order of a
      depth-first walk; [] while the bridge does not know it yet. A test
      counts tabs or reads the tree from it.
  desktop.py type TEXT
      Types TEXT as key presses through the XTEST extension. Characters the
      keyboard map lacks (Cyrillic on Xvfb's map) are first given keys of
      their own for good: remapping a scratch key for each character, as
      xdotool does, races with the program's reading of the new map and
      loses characters.
  desktop.py close TITLE
      Asks the top-level window named TITLE to close, as a window manager
      does: a WM_DELETE_WINDOW client message. Exit status 1 if there is no
      such window.

Coordinates come from the accessibility bridge; the input itself goes
through the X server (xdotool), the way a user's would.
"""

import sys
import time


def shown_extents(acc):
    """The object's screen rectangle while it shows on screen, else None."""
    import pyatspi

    try:
        if not acc.getState().contains(pyatspi.STATE_SHOWING):
            return None
        ext = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return ext if ext.width > 0 and ext.height > 0 else None
    except Exception:
        return None


def children(acc):
    try:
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
            yield child


def search(acc, role, name, depth=0):
    if depth > 40:
        return None
    try:
        if acc.getRoleName() == role and acc.name == name:
            ext = shown_extents(acc)
            if ext is not None:
                return ext
    except Exception:
        return None
    for child in children(acc):
        found = search(child, role, name, depth + 1)
        if found is not None:
            return found
    return None


def walk(acc, found, depth=0):
    if depth > 40:
        return
    try:
        if shown_extents(acc) is not None:
            found.append([acc.getRoleName(), acc.name])
    except Exception:
        return
    for child in children(acc):
        walk(child, found, depth + 1)


def list_objects(pid):
    import json

    import pyatspi

    found = []
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        try:
            if app.get_process_id() != pid:
                continue
        except Exception:
            continue
        for child in children(app):
            walk(child, found)
    print(json.dumps(found, ensure_ascii=False))
    return 0


def find(app, role, name, timeout):
    import pyatspi

    deadline = time.monotonic() + timeout
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            try:
                candidate = desktop.getChildAtIndex(i)
                if candidate is None or candidate.name != app:
                    continue
            except Exception:
                continue
            # The bridge caches what it read; a waiting search must see
            # what has changed on screen since.
            try:
                candidate.clear_cache()
            except Exception:
                pass
            ext = search(candidate, role, name)
            if ext is not None:
                print(ext.x, ext.y, ext.width, ext.height)
                return 0
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.1)


SPECIAL_KEYS = {" ": "space", "\n": "Return", "\t": "Tab", ".": "period", ",": "comma", "-": "minus",
                ":": "colon", ";": "semicolon", "!": "exclam", "?": "question", "\"": "quotedbl",
                "'": "apostrophe", "/": "slash", "(": "parenleft", ")": "parenright", "*": "asterisk"}


def keysym_of(character):
    from Xlib import XK

    if character in SPECIAL_KEYS:
        return XK.string_to_keysym(SPECIAL_KEYS[character])
    code = ord(character)
    if code < 0x100:
        return code  # Latin-1 keysyms are the code points
    return 0x01000000 + code  # the Unicode keysyms


def type_text(text):
    from Xlib import X, XK, display
    from Xlib.ext import xtest

    screen = display.Display()
    first = screen.display.info.min_keycode
    count = screen.display.info.max_keycode - first + 1
    mapping = [list(row) for row in screen.get_keyboard_mapping(first, count)]

    def locate(keysym):
        for i, row in enumerate(mapping):
            if row and row[0] == keysym:
                return first + i, False
            if len(row) > 1 and row[1] == keysym:
                return first + i, True
        return None

    missing = []
    for character in text:
        keysym = keysym_of(character)
        if locate(keysym) is None and keysym not in missing:
            missing.append(keysym)
    if missing:
        # Unused keys first, then the multimedia keys at the top of the map.
        spare = [i for i, row in enumerate(mapping) if not any(row)]
        spare += [i for i in range(count - 1, 0, -1) if first + i >= 200 and i not in spare]
        if len(spare) < len(missing):
            sys.stderr.write("too many characters without a key\n")
            return 1
        for keysym, i in zip(missing, spare):
            row = [keysym] + [0] * (len(mapping[i]) - 1)
            mapping[i] = row
            screen.change_keyboard_mapping(first + i, [row])
        screen.sync()
        time.sleep(0.3)  # the program reads the new map before the first key

    shift = screen.keysym_to_keycode(XK.string_to_keysym("Shift_L"))
    for character in text:
        code, shifted = locate(keysym_of(character))
        if shifted:
            xtest.fake_input(screen, X.KeyPress, shift)
        xtest.fake_input(screen, X.KeyPress, code)
        xtest.fake_input(screen, X.KeyRelease, code)
        if shifted:
            xtest.fake_input(screen, X.KeyRelease, shift)
        screen.sync()
        time.sleep(0.03)
    return 0


def close(title):
    from Xlib import X, display, protocol

    screen = display.Display()
    root = screen.screen().root
    protocols = screen.intern_atom("WM_PROTOCOLS")
    delete = screen.intern_atom("WM_DELETE_WINDOW")
    utf8 = screen.intern_atom("UTF8_STRING")
    net_name = screen.intern_atom("_NET_WM_NAME")
    for window in root.query_tree().children:
        try:
            if window.get_attributes().map_state != X.IsViewable:
                continue
            prop = window.get_full_property(net_name, utf8)
            name = prop.value.decode("utf-8") if prop else window.get_wm_name()
        except Exception:
            continue
        if name != title:
            continue
        message = protocol.event.ClientMessage(window=window, client_type=protocols,
                                               data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        # A round trip, not a flush: the request must have reached the
        # server before this process lets go of its connection.
        screen.sync()
        return 0
    return 1


def main(argv):
    if len(argv) >= 5 and argv[1] == "find":
        timeout = float(argv[5]) if len(argv) > 5 else 20.0
        return find(argv[2], argv[3], argv[4], timeout)
    if len(argv) == 3 and argv[1] == "list":
        return list_objects(int(argv[2]))
    if len(argv) == 3 and argv[1] == "type":
        return type_text(argv[2])
    if len(argv) == 3 and argv[1] == "close":
        return close(argv[2])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
