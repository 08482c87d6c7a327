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
  desktop.py window APP ROLE [TIMEOUT]
      Waits until application APP shows a top-level window with the given
      role ("dialog") and prints a JSON array of the window and everything
      below it, depth first: objects with "role", "name", "text" (of text
      fields), "rect" [x, y, width, height] (also for rows scrolled out of
      view), "showing", "states" (a few: "selected", "focused", "default")
      and "parent" (the index of its parent, -1 for the window). Exit
      status 1 on a time-out.
  desktop.py gone APP ROLE [TIMEOUT]
      Waits until application APP shows no top-level window with that role.
  desktop.py keymap
      Gives every Russian letter a key of its own, the capital on the
      shifted level. Run before any program connects: a program reads the
      map once at its start, so no key press can race with a map change.
  desktop.py type TEXT
      Types TEXT as key presses through the XTEST extension. Exit status 1
      if a character has no key on the map.
  desktop.py watch WINDOW
      Prints "watching" once it listens to the shown X window with that id,
      and ends when the window is unmapped or destroyed; exit status 1 if
      the window does not show. A test starts it before the action that
      closes the window, so that even a window that goes for a moment only
      is seen going.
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


def applications(name):
    """The running applications called `name`, each read afresh."""
    import pyatspi

    desktop = pyatspi.Registry.getDesktop(0)
    for candidate in children(desktop):
        try:
            if candidate.name != name:
                continue
        except Exception:
            continue
        # The bridge caches what it read; a waiting search must see
        # what has changed on screen since.
        try:
            candidate.clear_cache()
        except Exception:
            pass
        yield candidate


def find(app, role, name, timeout):
    deadline = time.monotonic() + timeout
    while True:
        for candidate in applications(app):
            ext = search(candidate, role, name)
            if ext is not None:
                print(ext.x, ext.y, ext.width, ext.height)
                return 0
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.1)


def shown_windows(app, role):
    """The top-level windows with this role that application `app` shows."""
    for candidate in applications(app):
        for window in children(candidate):
            try:
                if window.getRoleName() == role and shown_extents(window) is not None:
                    yield window
            except Exception:
                continue


STATES = {"selected": "STATE_SELECTED", "focused": "STATE_FOCUSED", "default": "STATE_IS_DEFAULT"}


def describe(acc, parent, found, depth=0):
    """Appends `acc` and, when it shows, everything below it to `found`."""
    import pyatspi

    if depth > 40:
        return
    try:
        role = acc.getRoleName()
        state = acc.getState()
        ext = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        entry = {"role": role, "name": acc.name, "text": "", "rect": [ext.x, ext.y, ext.width, ext.height],
                 "showing": state.contains(pyatspi.STATE_SHOWING), "parent": parent,
                 "states": [name for name, flag in STATES.items() if state.contains(getattr(pyatspi, flag))]}
        if role == "text":
            text = acc.queryText()
            entry["text"] = text.getText(0, text.characterCount)
    except Exception:
        # Objects may vanish while the program changes its window.
        return
    index = len(found)
    found.append(entry)
    if entry["showing"]:
        for child in children(acc):
            describe(child, index, found, depth + 1)


def window(app, role, timeout):
    import json

    deadline = time.monotonic() + timeout
    while True:
        for shown in shown_windows(app, role):
            found = []
            describe(shown, -1, found)
            if found:
                print(json.dumps(found, ensure_ascii=False))
                return 0
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.1)


def gone(app, role, timeout):
    deadline = time.monotonic() + timeout
    while any(True for _ in shown_windows(app, role)):
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.1)
    return 0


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


RUSSIAN = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"


def keymap():
    from Xlib import display

    screen = display.Display()
    first = screen.display.info.min_keycode
    count = screen.display.info.max_keycode - first + 1
    mapping = [list(row) for row in screen.get_keyboard_mapping(first, count)]
    # Unused keys first, then the multimedia keys at the top of the map.
    spare = [i for i, row in enumerate(mapping) if not any(row)]
    spare += [i for i in range(count - 1, 0, -1) if first + i >= 200 and i not in spare]
    if len(spare) < len(RUSSIAN):
        sys.stderr.write("the keyboard map has too few spare keys\n")
        return 1
    for letter, i in zip(RUSSIAN, spare):
        lower, upper = keysym_of(letter), keysym_of(letter.upper())
        row = [lower, upper, lower, upper] + [0] * (len(mapping[i]) - 4)
        screen.change_keyboard_mapping(first + i, [row])
    screen.sync()
    return 0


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

    keys = []
    for character in text:
        key = locate(keysym_of(character))
        if key is None:
            sys.stderr.write("no key for %r on the keyboard map\n" % character)
            return 1
        keys.append(key)
    shift = screen.keysym_to_keycode(XK.string_to_keysym("Shift_L"))
    for code, shifted in keys:
        if shifted:
            xtest.fake_input(screen, X.KeyPress, shift)
        xtest.fake_input(screen, X.KeyPress, code)
        xtest.fake_input(screen, X.KeyRelease, code)
        if shifted:
            xtest.fake_input(screen, X.KeyRelease, shift)
    # A round trip: every key is with the server before this process ends.
    screen.sync()
    return 0


def watch(window_id):
    from Xlib import X, display, error

    screen = display.Display()
    window = screen.create_resource_object("window", window_id)
    try:
        window.change_attributes(event_mask=X.StructureNotifyMask)
        viewable = window.get_attributes().map_state == X.IsViewable
    except error.XError:
        viewable = False
    if not viewable:
        sys.stderr.write("window %s does not show\n" % window_id)
        return 1
    print("watching", flush=True)
    while True:
        event = screen.next_event()
        if event.type in (X.UnmapNotify, X.DestroyNotify) and event.window.id == window_id:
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
    if len(argv) >= 4 and argv[1] in ("window", "gone"):
        timeout = float(argv[4]) if len(argv) > 4 else 20.0
        return (window if argv[1] == "window" else gone)(argv[2], argv[3], timeout)
    if len(argv) == 3 and argv[1] == "list":
        return list_objects(int(argv[2]))
    if len(argv) == 2 and argv[1] == "keymap":
        return keymap()
    if len(argv) == 3 and argv[1] == "type":
        return type_text(argv[2])
    if len(argv) == 3 and argv[1] == "watch":
        return watch(int(argv[2], 0))
    if len(argv) == 3 and argv[1] == "close":
        return close(argv[2])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
