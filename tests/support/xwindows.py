"""Windows on an X display as the X server sees them, through xprop, xwininfo and xdotool: their
geometry, properties, override-redirect and map state, the windows a window manager manages,
who holds the grabs, and screenshots of framed windows. Shared by the display tests."""
import os
import re
import subprocess
import time

# Windows one client creates share the high bits of their ids (the server's resource base).
CLIENT_ID_MASK = ~0x1FFFFF


def tool(*command, timeout=10):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=timeout).stdout


def wait_for(what, probe, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def window_manager():
    """The window manager the display test runs under ("" for a bare server)."""
    name = os.environ.get("BRISQUEL_WM", "")
    return "" if name == "none" else name


def info(window):
    return tool("xwininfo", "-id", str(window))


def geometry(window):
    text = info(window)
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", text).group(1))  # noqa: E731
    return field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")


def is_viewable(window):
    return "Map State: IsViewable" in info(window)


def is_override_redirect(window):
    return "Override Redirect State: yes" in info(window)


def info_if_alive(window):
    """xwininfo's text for a window that may be destroyed while it is asked, "" once it is gone:
    a listing of the root's children goes stale as soon as a popup closes."""
    result = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, timeout=10)
    return result.stdout if result.returncode == 0 else ""


def mapped_children(window, override_redirect, visible_only=False):
    """The root's mapped children made by `window`'s client, override-redirect or not; with
    `visible_only`, only those larger than a pixel each way."""
    found = []
    for child in root_children():
        if not same_client(child, window):
            continue
        text = info_if_alive(child)
        if "Map State: IsViewable" not in text or ("Override Redirect State: yes" in text) != override_redirect:
            continue
        size = re.search(r"Width:\s+(\d+)\s+Height:\s+(\d+)", text)
        if visible_only and (size is None or int(size.group(1)) <= 1 or int(size.group(2)) <= 1):
            continue
        found.append(child)
    return found


def prop(window, name):
    """The value xprop prints for one property, None when the window has none."""
    target = ["-root"] if window == "root" else ["-id", str(window)]
    line = subprocess.run(["xprop", *target, name], capture_output=True, text=True, timeout=10).stdout.strip()
    if "=" not in line and ":" not in line or "not found" in line or "no such atom" in line:
        return None
    return line.split("=", 1)[1].strip() if "=" in line else line.split(":", 1)[1].strip()


def atoms(window, name):
    value = prop(window, name)
    return [atom.strip() for atom in value.split(",") if atom.strip()] if value else []


def numbers(window, name):
    value = prop(window, name)
    return [int(part, 0) for part in re.findall(r"0x[0-9a-fA-F]+|\d+", value)] if value else []


def window_ids(window, name):
    value = prop(window, name)
    return [int(part, 16) for part in re.findall(r"0x[0-9a-fA-F]+", value)] if value else []


def icon_sizes(window):
    text = tool("xprop", "-id", str(window), "_NET_WM_ICON")
    return sorted(int(w) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", text) if w == h)


def root_children():
    text = tool("xwininfo", "-root", "-children")
    return [int(found, 16) for found in re.findall(r"^\s+(0x[0-9a-f]+)", text, re.MULTILINE)]


def same_client(a, b):
    return (a & CLIENT_ID_MASK) == (b & CLIENT_ID_MASK)


def popups_of(window):
    """Mapped override-redirect windows on the root made by the client that made `window`, that a
    user can see: the 1 × 1 window the system menu takes the keyboard grab on is mapped before
    the menu itself and is none of them."""
    return [w for w in mapped_children(window, True, visible_only=True) if w != window]


def managed_windows(window):
    """The windows of `window`'s client that a window manager manages: its client list where it
    publishes one; elsewhere the client's mapped top-level windows that are not override-redirect,
    on the root or in the manager's frames."""
    from desktops import offers
    if offers().client_list:
        return [w for w in window_ids("root", "_NET_CLIENT_LIST") if same_client(w, window)]
    tree = tool("xwininfo", "-root", "-tree")
    # The root's children are indented 5 spaces, their children 8.
    found = []
    for child in re.findall(r"^ {5}(?: {3})?(0x[0-9a-f]+)", tree, re.MULTILINE):
        child = int(child, 16)
        if not same_client(child, window):
            continue
        text = info_if_alive(child)
        if "Map State: IsViewable" in text and "Override Redirect State: yes" not in text:
            found.append(child)
    return found


def grabs(grab_probe):
    """(pointer held, keyboard held) by some client, as a grab attempt of the probe's finds."""
    text = tool(grab_probe)
    return "pointer=held" in text, "keyboard=held" in text


def focused_window():
    """The window that has the keyboard (the one with WM_CLASS that holds the focus, as xdotool
    finds it), or None while none has: the focus is None or PointerRoot for a moment when the
    focused window goes (an About box that closes) and before the window manager gives it to the
    next one, and then xdotool's search fails."""
    raw = int(tool("xdotool", "getwindowfocus", "-f").strip())
    if raw in (0, 1):  # None, PointerRoot
        return None
    try:
        return int(tool("xdotool", "getwindowfocus").strip())
    except subprocess.CalledProcessError:
        return None  # the focus went away between the two looks


def frame_rect(window):
    """The window with its window manager's frame, from _NET_FRAME_EXTENTS: x, y, width, height."""
    x, y, width, height = geometry(window)
    left, right, top, bottom = (numbers(window, "_NET_FRAME_EXTENTS") + [0, 0, 0, 0])[:4]
    return x - left, y - top, width + left + right, height + top + bottom


def screenshot_of(windows, path, margin=12):
    """A crop of the root window around the framed `windows`, so what the manager draws shows."""
    rects = [frame_rect(w) for w in windows]
    left = max(0, min(r[0] for r in rects) - margin)
    top = max(0, min(r[1] for r in rects) - margin)
    right = max(r[0] + r[2] for r in rects) + margin
    bottom = max(r[1] + r[3] for r in rects) + margin
    os.makedirs(os.path.dirname(path), exist_ok=True)
    crop = ["-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage", path]
    if os.environ.get("BRISQUEL_XWAYLAND_DISPLAY") == os.environ.get("DISPLAY"):
        # Xwayland has no picture of its root: the compositor's output, on the outer server, has
        # the screen as the user sees it, at the same coordinates.
        outer = {k: v for k, v in os.environ.items() if k != "XAUTHORITY"}
        outer["DISPLAY"] = os.environ["BRISQUEL_OUTER_DISPLAY"]
        subprocess.run(["import", "-window", "root", *crop], check=True, capture_output=True, env=outer, timeout=10)
        return path
    tool("import", "-window", "root", *crop)
    return path
