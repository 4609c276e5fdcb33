#!/usr/bin/python3
"""Drives a program through the desktop's accessibility bus (AT-SPI), as a screen reader would.

Run with Debian's /usr/bin/python3, which has python3-pyatspi (another python3 first on PATH may
not). The world needs an accessibility bus: see start_accessibility_bus in world.sh.

Objects are found by role and name, the way a screen reader's user knows them: the role as AT-SPI
spells it ("push button", "slider", "list item"), the name as a regular expression that must match
it whole. --within narrows the search to the first object matching another role and name.

  atspi.py [--app REGEX | --pid PID] COMMAND [ARGUMENTS]

  wait SECONDS                 until the program is on the bus with a window
  tree [DEPTH]                 the program's objects, one line each, indented
  show ROLE NAME               the object's line: role, name, description, states, value
  press ROLE NAME              performs its first action ("press")
  value ROLE NAME              its value and its description ("93.0 | 1:33 of 3:20")
  set-value ROLE NAME VALUE    sets its value, as a screen reader's user would
  count ROLE NAME              its number of children
  child ROLE NAME INDEX        the line of its child at INDEX
  listen EVENT SECONDS         the events of that kind the program sends meanwhile, one line each:
                               the event and its source's line ("object:state-changed:checked")

Each command but wait and tree fails (exit status 1, a message on stderr) when nothing matches.
"""

import argparse
import re
import sys
import time

import pyatspi


class NotFound(Exception):
    pass


def applications(args):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is None:
            continue
        try:
            if args.pid is not None and app.get_process_id() != args.pid:
                continue
            if args.app is not None and not re.fullmatch(args.app, app.name or ""):
                continue
        except Exception:  # an application that left the bus meanwhile
            continue
        yield app


def application(args):
    for app in applications(args):
        return app
    raise NotFound("no application on the accessibility bus matches")


def states(accessible):
    return sorted(pyatspi.stateToString(s) for s in accessible.getState().getStates())


def line(accessible):
    parts = [accessible.getRoleName(), accessible.name or "", accessible.description or ""]
    parts.append(",".join(states(accessible)))
    try:
        parts.append(str(accessible.queryValue().currentValue))
    except NotImplementedError:
        pass
    return " | ".join(parts)


def descendants(root, limit=5000):
    """Breadth first, at most `limit` objects: a list's rows may be many."""
    queue = [root]
    seen = 0
    while queue and seen < limit:
        node = queue.pop(0)
        seen += 1
        yield node
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                queue.append(child)


def find(root, role, name):
    for node in descendants(root):
        if node.getRoleName() == role and re.fullmatch(name, node.name or ""):
            return node
    raise NotFound(f"no {role} named {name!r}")


def target(args):
    root = application(args)
    if args.within:
        root = find(root, args.within[0], args.within[1])
    return find(root, args.role, args.name)


def print_tree(node, depth, indent=0):
    print("  " * indent + line(node))
    if depth > 0:
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                print_tree(child, depth - 1, indent + 1)


def listen(args):
    from gi.repository import GLib

    pid = application(args).get_process_id()

    def heard(event):
        try:
            if event.source.get_process_id() == pid:
                print(f"{event.type} | {line(event.source)}", flush=True)
        except Exception:  # a source gone before it could be read
            pass

    pyatspi.Registry.registerEventListener(heard, args.event)
    GLib.timeout_add(int(args.seconds * 1000), pyatspi.Registry.stop)
    pyatspi.Registry.start()
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", help="the application's name on the bus, a regular expression")
    parser.add_argument("--pid", type=int, help="the application's process")
    parser.add_argument("--within", nargs=2, metavar=("ROLE", "NAME"))
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("wait").add_argument("seconds", type=float)
    commands.add_parser("tree").add_argument("depth", type=int, nargs="?", default=8)
    for name in ("show", "press", "value", "count"):
        command = commands.add_parser(name)
        command.add_argument("role")
        command.add_argument("name")
    command = commands.add_parser("set-value")
    command.add_argument("role")
    command.add_argument("name")
    command.add_argument("value", type=float)
    command = commands.add_parser("listen")
    command.add_argument("event")
    command.add_argument("seconds", type=float)
    command = commands.add_parser("child")
    command.add_argument("role")
    command.add_argument("name")
    command.add_argument("index", type=int)
    args = parser.parse_args()

    try:
        if args.command == "wait":
            deadline = time.monotonic() + args.seconds
            while True:
                app = next(applications(args), None)
                if app is not None and app.childCount > 0:
                    return 0
                if time.monotonic() > deadline:
                    raise NotFound("the application never came on the accessibility bus")
                time.sleep(0.2)
        if args.command == "listen":
            return listen(args)
        if args.command == "tree":
            print_tree(application(args), args.depth)
            return 0
        node = target(args)
        if args.command == "show":
            print(line(node))
        elif args.command == "press":
            action = node.queryAction()
            if action.nActions == 0:
                raise NotFound(f"{line(node)} has no action")
            action.doAction(0)
        elif args.command == "value":
            print(f"{node.queryValue().currentValue} | {node.description or ''}")
        elif args.command == "set-value":
            node.queryValue().currentValue = args.value
        elif args.command == "count":
            print(node.childCount)
        elif args.command == "child":
            child = node.getChildAtIndex(args.index)
            if child is None:
                raise NotFound(f"{line(node)} has no child {args.index}")
            print(line(child))
    except NotFound as error:
        print(f"atspi: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
