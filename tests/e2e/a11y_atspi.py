#!/usr/bin/env python3
# The screen reader's side of a11y_atspi.sh: reads the program's
# accessibility tree over the AT-SPI bus and listens for description
# changes while the shell types.
#
#   a11y_atspi.py tree PID           checks the windows and controls
#   a11y_atspi.py listen PID READY   writes READY once the program is on
#                                    the bus and this listens, then
#                                    prints each description change of the
#                                    typing box and the keyboard for 8 s
#
# Exit status 0 when the checks pass, 1 with a message when not.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def app_of(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, depth=0):
    """Every showing element under node, depth first (tables' cells left out)."""
    if node is None or depth > 30:
        return
    yield node
    if node.get_role_name() in ("table", "tree table", "list"):
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None and child.get_state_set().contains(Atspi.StateType.SHOWING):
            yield from walk(child, depth + 1)


def check_tree(pid):
    app = app_of(pid)
    if app is None:
        return "the program is not on the AT-SPI bus"
    problems = []
    frames = [app.get_child_at_index(i) for i in range(app.get_child_count())]
    titles = sorted(f.get_name() for f in frames if f is not None)
    for want in ("Tappora", "Practice History", "Weak Spots"):
        if want not in titles:
            problems.append(f"no window named {want!r} (windows: {titles})")
    for f in frames:
        if f is not None and f.get_role_name() != "frame":
            problems.append(f"window {f.get_name()!r} has the role {f.get_role_name()!r}")
    named = {}
    for f in frames:
        for node in walk(f):
            role, name = node.get_role_name(), node.get_name()
            named.setdefault((f.get_name(), role), []).append(name)
            if role in ("combo box", "push button", "text", "table", "image", "chart",
                        "page tab") and not name.strip():
                problems.append(f"unnamed {role} in {f.get_name()!r}")
    combos = named.get(("Tappora", "combo box"), [])
    for want in ("Category", "Mode", "Typos"):
        if want not in combos:
            problems.append(f"no pop-up named {want!r} in the practice window ({combos})")
    if "Typing box" not in named.get(("Tappora", "text"), []):
        problems.append("no typing box: " + repr(named.get(("Tappora", "text"))))
    if "Keyboard" not in named.get(("Tappora", "image"), []):
        problems.append("no keyboard: " + repr(named.get(("Tappora", "image"))))
    if "Speed and accuracy chart" not in named.get(("Practice History", "chart"), []):
        problems.append("no chart in the history window")
    return "; ".join(problems)


def listen(pid, ready):
    told = []

    def on_change(event):
        source = event.source
        try:
            if source.get_process_id() != pid:
                return
            told.append((source.get_name(), source.get_description()))
        except GLib.Error:
            pass

    # The program's bridge is on the bus (and has read the registered
    # listeners) once its application shows on the desktop.
    for _ in range(300):
        if app_of(pid) is not None:
            break
        GLib.usleep(50000)
    else:
        return "the program is not on the AT-SPI bus"
    listener = Atspi.EventListener.new(on_change)
    listener.register("object:property-change:accessible-description")
    with open(ready, "w") as f:
        f.write("ready\n")
    loop = GLib.MainLoop()
    GLib.timeout_add_seconds(8, loop.quit)
    loop.run()
    for name, description in told:
        print(f"{name}\t{description}")
    return ""


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    pid = int(sys.argv[2])
    message = check_tree(pid) if sys.argv[1] == "tree" else listen(pid, sys.argv[3])
    if message:
        print(message)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
