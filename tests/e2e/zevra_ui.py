"""Drives a running zevra as a person would, through the accessibility bus (AT-SPI): windows by
caption, boxes by the text of their label, buttons and menu items by caption, message boxes by what
they say. The mouse is used only where a control offers no action (a window's close box, a combo's
list), at the middle of what the bus reports for that control.

Every wait polls until its condition holds or its time is up; nothing relies on a fixed pause.
"""
import ctypes
import os
import subprocess
import time

import pyatspi
from gi.repository import GLib

# Generous, for a loaded two-core CI machine: a wait ends as soon as its condition holds.
WAIT = float(os.environ.get("ZEVRA_E2E_WAIT", "30"))
WINDOW_ROLES = {"frame", "dialog", "alert", "window", "internal frame", "file chooser"}
BOX_ROLES = {"text", "password text", "entry", "paragraph", "spin button", "combo box"}
BUTTON_ROLES = {"push button", "check box", "radio button", "toggle button", "menu item",
                "page tab"}
CLOSE_CAPTIONS = ("Close", "Ok", "OK", "Exit", "Cancel")


class StepFailed(AssertionError):
    pass


class NotShownYet(StepFailed, LookupError):
    """A control not there (yet): a step failure, and "not yet" for a wait that polls for it; the
    accessibility bus may read a window whose contents are still being made."""


def clean(s):
    return (s or "").replace("&", "").strip()


def wait_until(what, probe, timeout=None):
    """Polls `probe` until it returns something true; its exceptions count as "not yet"."""
    end = time.monotonic() + (WAIT if timeout is None else timeout)
    last = None
    while True:
        try:
            got = probe()
            if got:
                return got
        except (LookupError, GLib.Error, RuntimeError) as e:
            last = e
        if time.monotonic() > end:
            raise StepFailed(f"timed out waiting for {what}" + (f" ({last})" if last else ""))
        time.sleep(0.2)


def walk(acc, depth=0, limit=40, into=None):
    if acc is None or depth > limit:
        return
    yield acc
    try:
        if into is not None and depth > 0 and acc.getRoleName() not in into:
            return
        children = list(acc)
    except Exception:
        return
    for c in children:
        yield from walk(c, depth + 1, limit, into)


def showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def enabled(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_ENABLED)
    except Exception:
        return False


def selected(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SELECTED)
    except Exception:
        return False


def labels_of(acc):
    out = []
    try:
        for r in acc.getRelationSet():
            if r.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                out += [clean(r.getTarget(i).name) for i in range(r.getNTargets())]
    except Exception:
        pass
    return out


def extents(acc):
    return acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def act(acc, name=None):
    """Does a control's action. An action that opens a modal window keeps the program from answering
    until that window closes: the action has happened all the same, so the call does not wait for
    the answer (a short bus timeout) and what follows polls for the outcome."""
    pyatspi.setTimeout(1500, 15000)
    try:
        a = acc.queryAction()
        index = 0
        if name is not None:
            names = [a.getName(i) for i in range(a.nActions)]
            index = names.index(name) if name in names else 0
        a.doAction(index)
    except GLib.Error as e:
        if "Timeout" not in str(e) and "reply" not in str(e).lower():
            raise
    finally:
        pyatspi.setTimeout(8000, 15000)


def _send_close_box(display, window_id):
    """What a window manager sends when the close box is pressed (WM_DELETE_WINDOW): close handlers
    run, unlike when the X window is destroyed."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(display.encode())
    if not d:
        raise StepFailed("cannot open the display")
    ev = (ctypes.c_long * 24)()
    ev[0] = 33  # ClientMessage
    ev[4] = window_id
    ev[5] = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    ev[6] = 32
    ev[7] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(d, window_id, 0, 0, ctypes.byref(ev))
    x.XFlush(d)
    x.XCloseDisplay(d)


class Window:
    def __init__(self, program, acc):
        self.program, self.acc = program, acc

    @property
    def caption(self):
        return clean(self.acc.name)

    @property
    def is_child(self):
        """An MDI child of the main window rather than a window of its own."""
        try:
            return self.acc.parent.getRoleName() != "application"
        except Exception:
            return False

    def controls(self, roles=None):
        for a in walk(self.acc):
            try:
                if (roles is None or a.getRoleName() in roles) and showing(a):
                    yield a
            except Exception:
                continue

    def find(self, name, roles=None, timeout=None):
        """A showing control by its name; a combo box also by the label that names it (on this
        platform a combo's name is the entry it shows, its label comes as a relation)."""
        want = clean(name)

        def probe():
            for a in self.controls(roles):
                if clean(a.name) == want or (a.getRoleName() == "combo box"
                                             and want in labels_of(a)):
                    return a
            return None

        return wait_until(f"{name!r} in window {self.caption!r}", probe, timeout)

    def has(self, name, roles=None):
        return any(clean(a.name) == clean(name) for a in self.controls(roles))

    def texts(self):
        out = []
        for a in self.controls({"label", "text", "paragraph", "entry", "static"}):
            try:
                if a.getRoleName() in ("label", "static"):
                    out.append(a.name)
                else:
                    out.append(a.queryText().getText(0, -1))
            except Exception:
                continue
        return [t for t in out if t]

    def type(self, label, text):
        """Replaces the text of the box a person finds by `label`."""
        box = self.find(label, BOX_ROLES)
        try:
            box.queryEditableText().setTextContents(text)
        except NotImplementedError:
            raise StepFailed(f"{label!r} in {self.caption!r} cannot be typed into")
        if box.getRoleName() != "password text":  # shown as stars
            wait_until(f"{label!r} to read {text!r}", lambda: self.read(label) == text, 5)

    def read(self, label):
        """The text of the box labelled `label` (or of the label itself when no box has it)."""
        box = None
        if any(clean(a.name) == clean(label) for a in self.controls(BOX_ROLES)):
            box = self.find(label, BOX_ROLES)
        else:
            box = self.find(label, {"label"})
        try:
            return box.queryText().getText(0, -1)
        except NotImplementedError:
            return box.name

    def press(self, caption, roles=BUTTON_ROLES):
        b = self.find(caption, roles)
        wait_until(f"{caption!r} in {self.caption!r} to be enabled", lambda: enabled(b), 10)
        act(b)

    def entries(self, label):
        """The texts of the entries of the list named `label`."""
        for a in self.controls({"list", "table", "tree table", "tree"}):
            if clean(a.name) == clean(label) or clean(label) in labels_of(a):
                cells = list(a)
                if any(c is None for c in cells):
                    # Rows came or went while they were read: read again.
                    raise NotShownYet(f"the list {label!r} in {self.caption!r} is changing")
                return [clean(c.name) for c in cells if clean(c.name)]
        raise NotShownYet(f"no list {label!r} in {self.caption!r}")

    def click(self, acc):
        self.program.desktop.click(*self._middle(acc))

    @staticmethod
    def _middle(acc):
        x, y, w, h = extents(acc)
        return x + w // 2, y + h // 2

    def choose(self, label, item):
        """Picks `item` in the combo box found by `label`: its list opens with a click (on the arrow
        of a combo one can type into, whose middle is its text box), the keys walk to the item and
        Return takes it (Qt's combo entries offer no action of their own)."""
        cb = self.find(label, {"combo box"})
        names = [clean(a.name) for lst in cb for a in lst if a.getRoleName() != "text"] \
            if cb.childCount else []
        if clean(item) not in names:
            raise StepFailed(f"no entry {item!r} in {label!r}: {names}")
        if any(c.getRoleName() == "text" for c in cb):
            x, y, w, h = extents(cb)
            self.program.desktop.click(x + w - 8, y + h // 2)
            wait_until(f"the list of {label!r} to open",
                       lambda: any(showing(c) for c in cb if c.getRoleName() == "list"), 10)
        else:
            self.click(cb)
        self.program.desktop.keys("Home", *["Down"] * names.index(clean(item)), "Return")
        wait_until(f"{label!r} to show {item!r}", lambda: self.current(cb) == clean(item), 10)

    @staticmethod
    def current(cb):
        """The entry a combo box shows: its selected list entry (its name may be a label's)."""
        for lst in cb:
            for a in lst:
                try:
                    if a.getState().contains(pyatspi.STATE_SELECTED):
                        return clean(a.name)
                except Exception:
                    continue
        return clean(cb.name)

    def pick(self, label, text, contains=False):
        """Selects the entry reading `text` (or, with `contains`, the entry holding it) in the list
        found by `label`, by the entry's own action (a list entry toggles its selection); the entry
        must then read as selected."""
        want = clean(text)

        def matches(name):
            return want in clean(name) if contains else clean(name) == want

        def entry():
            for a in self.controls({"list", "table", "tree table", "tree"}):
                if clean(a.name) != clean(label) and clean(label) not in labels_of(a):
                    continue
                for c in walk(a, limit=2):
                    if c is not a and c.getRoleName() != "list" and matches(c.name):
                        return c
            return None

        item = wait_until(f"{text!r} in the list {label!r}", entry)
        if not selected(item):
            act(item)
        wait_until(f"{text!r} in {label!r} to be selected", lambda: selected(item), 10)

    def close(self):
        """Closes the window as a person would: its own Close button when it has one, otherwise its
        close box."""
        for caption in CLOSE_CAPTIONS:
            for b in self.controls({"push button"}):
                if clean(b.name) == caption and enabled(b):
                    act(b)
                    return
        self.close_box()

    def close_box(self):
        if self.is_child:
            # Qt's close box acts on the button the pointer was last seen over, and the first
            # move after a click on the title bar is not looked at. Two moves used to cover that,
            # but on a loaded machine Qt merges moves that reach it late into one, and the click
            # went unheard. So: a click on the title bar (it also brings the window forward),
            # one move onto the close box, a click there that only lets Qt see where the pointer
            # is (its release does), and the click that closes. However late each is handled.
            x, y, w, _ = extents(self.acc)
            inner_top = extents(self.acc[0])[1] if self.acc.childCount else y + 24
            bar = (y + inner_top) // 2
            desktop = self.program.desktop
            desktop.click(x + w // 2, bar)
            desktop.run("xdotool", "mousemove", str(x + w - 14), str(bar))
            for _ in range(2):
                time.sleep(0.5)  # apart, or the second would be a double click
                desktop.run("xdotool", "click", "1")
        else:
            ids = self.program.x_windows(self.acc.name)
            if not ids:
                raise StepFailed(f"no X window for {self.caption!r}")
            for wid in ids:
                _send_close_box(self.program.desktop.display, wid)

    def gone(self):
        """Whether the window has left the screen, read afresh from the program's window list (the
        bus may still answer for a window object that no longer exists)."""
        return all(w.acc != self.acc for w in self.program.windows()) and \
            all(w.acc != self.acc for w, _ in self.program.messages())


class Desktop:
    """The private X display and session bus a walk runs on (set up by run_walk.py)."""

    def __init__(self, display, env):
        self.display, self.env = display, env

    def run(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=30)

    def click(self, x, y, button=1):
        # Qt picks the control under the pointer from the last move it saw (an MDI title bar's close
        # box among them): the move is let through before the press.
        self.run("xdotool", "mousemove", str(int(x) - 2), str(int(y)))
        self.run("xdotool", "mousemove", str(int(x)), str(int(y)))
        time.sleep(0.3)
        self.run("xdotool", "click", str(button))
        time.sleep(0.2)

    def keys(self, *names):
        for n in names:
            self.run("xdotool", "key", "--delay", "60", n)

    def shot(self, path):
        self.run("import", "-window", "root", path)
        return path


class Program:
    """One running zevra in its own program folder."""

    def __init__(self, desktop, folder, log_path):
        self.desktop, self.folder = desktop, folder
        self.log_path = log_path
        self.log = open(log_path, "ab")
        env = dict(desktop.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   QT_ACCESSIBILITY="1")
        env.setdefault("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu")
        self.proc = subprocess.Popen([os.path.join(folder, "zevra")], cwd=folder, env=env,
                                     stdout=self.log, stderr=self.log)
        self._app = None

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def wait_ended(self, timeout=None):
        wait_until("the program to end", lambda: not self.running(), timeout)
        return self.proc.returncode

    def stop(self):
        if self.running():
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        self.log.close()

    # --- finding -------------------------------------------------------------------------------
    def app(self):
        if self._app is not None:
            try:
                if self._app.get_process_id() == self.pid:
                    return self._app
            except Exception:
                self._app = None

        def probe():
            if not self.running():
                raise StepFailed(f"the program ended (exit {self.proc.returncode})")
            for a in pyatspi.Registry.getDesktop(0):
                try:
                    if a is not None and a.get_process_id() == self.pid:
                        return a
                except Exception:
                    continue
            return None

        self._app = wait_until("the program on the accessibility bus", probe)
        return self._app

    def windows(self):
        out = []
        into = {"application", "frame", "layered pane", "desktop frame", "filler"}
        for a in walk(self.app(), limit=5, into=into):
            try:
                if a.getRoleName() in WINDOW_ROLES and a.name and showing(a):
                    out.append(Window(self, a))
            except Exception:
                continue
        return out

    def captions(self):
        return [w.caption for w in self.windows()]

    def find_window(self, caption):
        for w in self.windows():
            if w.caption == clean(caption):
                return w
        return None

    def window(self, caption, timeout=None):
        try:
            return wait_until(f"window {caption!r}", lambda: self.find_window(caption), timeout)
        except StepFailed as e:
            raise StepFailed(f"{e}; showing: {self.captions()}") from None

    def main(self):
        return self.window("zevra")

    def messages(self):
        """Message boxes now showing: (window, text)."""
        out = []
        for a in self.app():
            try:
                if a.getRoleName() == "alert" and showing(a):
                    w = Window(self, a)
                    out.append((w, "\n".join(w.texts())))
            except Exception:
                continue
        return out

    def message(self, containing, timeout=None):
        """The message box that says `containing`."""

        def probe():
            for w, text in self.messages():
                if containing in text:
                    return w
            return None

        try:
            w = wait_until(f"the message {containing!r}", probe, timeout)
        except StepFailed as e:
            raise StepFailed(f"{e}; messages: {[t for _, t in self.messages()]}") from None
        w.text = "\n".join(w.texts())
        return w

    def answer(self, containing, button="OK", timeout=None):
        w = self.message(containing, timeout)
        w.press(button)
        wait_until(f"the message {containing!r} to close", lambda: self.gone_or_ended(w), 10)
        return w.text

    def gone_or_ended(self, w):
        """A message that ends the program closes with it."""
        try:
            return not self.running() or w.gone()
        except StepFailed:
            if self.running():
                raise
            return True

    def x_windows(self, caption):
        out = self.desktop.run("xdotool", "search", "--all", "--onlyvisible", "--pid",
                               str(self.pid), "--name", "^" + caption + "$").stdout
        return [int(x) for x in out.split()]

    # --- menus and toolbar ------------------------------------------------------------------------
    def menu_items(self):
        """Every item of the menu bar as read from the running program: (path, accessible)."""
        bar = None
        for a in walk(self.main().acc, limit=2):
            if a.getRoleName() == "menu bar":
                bar = a
                break
        if bar is None:
            raise StepFailed("the main window has no menu bar")
        out = []

        def visit(node, path):
            for c in node:
                role = c.getRoleName()
                if role == "separator" or not clean(c.name):
                    continue
                if c.childCount > 0:
                    # A submenu: its items hang below it, sometimes behind a menu of their own.
                    inner = c[0] if c.childCount == 1 and c[0].getRoleName() in ("menu", "popup menu") else c
                    visit(inner, path + (clean(c.name),))
                elif role in ("menu item", "check menu item", "radio menu item", "menu"):
                    out.append((path + (clean(c.name),), c))

        visit(bar, ())
        return out

    def menu_item(self, *path):
        for p, a in self.menu_items():
            if p == tuple(clean(x) for x in path):
                return a
        raise StepFailed(f"no menu item {' > '.join(path)}")

    def menu(self, *path):
        item = self.menu_item(*path)
        if not enabled(item):
            raise StepFailed(f"menu item {' > '.join(path)} is disabled")
        act(item)

    def toolbar_buttons(self):
        for a in walk(self.main().acc, limit=2):
            if a.getRoleName() == "tool bar" and a.name == "Toolbar1":
                return [(clean(b.name), b) for b in a if b.getRoleName() == "push button"]
        raise StepFailed("the main window has no toolbar")

    def toolbar(self, caption):
        for name, b in self.toolbar_buttons():
            if name == clean(caption):
                act(b)
                return
        raise StepFailed(f"no toolbar button {caption!r}")

    def panel(self, number):
        """The text of a status-bar panel, numbered from 1."""
        for a in walk(self.main().acc, limit=2):
            if a.getRoleName() == "status bar":
                labels = [c for c in a if c.getRoleName() == "label"]
                return labels[number - 1].name
        raise StepFailed("no status bar")
