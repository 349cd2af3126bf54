#!/usr/bin/python3
"""Runs one end-to-end walk of the shipped zevra on a private X display with its own session bus and
accessibility bus, and leaves no process behind, whatever fails.

    run_walk.py --program BUILD/zevra --resources SRC/resources --rtftext BUILD/tests/rtftext \
                --out BUILD/Testing/e2e WALK

The supervisor (this script) starts Xvfb and then itself again inside `dbus-run-session`; that inner
run starts the accessibility bus, copies the program folder (the binary and the files shipped beside
it) into a fresh temporary folder per program and does the walk. Every process carries a token in its
environment, and the supervisor ends each one that still carries it, by its id. On failure the screen
and the program's output are saved in OUT/WALK/.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
NEEDS = {  # what each tool is installed by (setup.sh installs them all)
    "Xvfb": "xvfb", "dbus-run-session": "dbus-x11", "dbus-send": "dbus", "xdotool": "xdotool",
    "import": "imagemagick", "/usr/libexec/at-spi-bus-launcher": "at-spi2-core",
}


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True, help="the built zevra binary")
    p.add_argument("--resources", required=True, help="the source folder of the shipped files")
    p.add_argument("--rtftext", help="the tests' RTF reader program (walks that export RTF)")
    p.add_argument("--out", required=True, help="folder for failure screenshots and logs")
    p.add_argument("--timeout", type=float, default=300, help="seconds for the whole walk")
    p.add_argument("--inner", help=argparse.SUPPRESS)
    p.add_argument("walk")
    return p.parse_args()


# ---- supervisor -------------------------------------------------------------------------------

def marked_processes(token):
    """Ids of the processes that carry this run's token, other than this one."""
    out = []
    needle = f"ZEVRA_E2E_TOKEN={token}".encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if needle in f.read().split(b"\0"):
                    out.append(int(pid))
        except OSError:
            continue
    return out


def end_processes(token, extra=()):
    pids = set(marked_processes(token)) | {p for p in extra if p}
    for sig, grace in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 2.0)):
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        end = time.monotonic() + grace
        while time.monotonic() < end:
            pids = {p for p in pids if os.path.exists(f"/proc/{p}") and not zombie(p)}
            if not pids:
                return
            time.sleep(0.1)


def zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def start_display(env):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24",
                             "-nolisten", "tcp", "-noreset"],
                            pass_fds=(write_fd,), env=env, start_new_session=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    with os.fdopen(read_fd, "rb") as f:
        while not number.endswith(b"\n"):
            chunk = f.read(1)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
    return xvfb, ":" + number.decode().strip()


def supervise(args):
    missing = [f"{tool} (package {pkg})" for tool, pkg in NEEDS.items() if not shutil.which(tool)]
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        missing.append("pyatspi (package python3-pyatspi)")
    if missing:
        print("e2e: missing " + ", ".join(missing) + "; ./setup.sh installs them")
        return 1

    out = os.path.join(args.out, args.walk)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    root = tempfile.mkdtemp(prefix=f"zevra-e2e-{args.walk}-")
    token = uuid.uuid4().hex
    for d in ("home", "run"):
        os.makedirs(os.path.join(root, d), mode=0o700)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("DBUS_", "AT_SPI", "QT_", "XDG_", "WAYLAND"))}
    env.update(ZEVRA_E2E_TOKEN=token, HOME=os.path.join(root, "home"),
               XDG_RUNTIME_DIR=os.path.join(root, "run"),
               XDG_CONFIG_HOME=os.path.join(root, "home", ".config"), NO_AT_BRIDGE="0",
               LANG="C.UTF-8", LC_ALL="C.UTF-8", TZ=os.environ.get("TZ", "UTC"))
    env.pop("DISPLAY", None)

    started = time.monotonic()
    xvfb, inner, result = None, None, 1

    def on_signal(signum, _frame):
        raise KeyboardInterrupt(f"signal {signum}")

    signal.signal(signal.SIGTERM, on_signal)
    try:
        xvfb, display = start_display(env)
        env["DISPLAY"] = display
        command = [sys.executable, os.path.abspath(__file__), "--inner", root, "--program",
                   args.program, "--resources", args.resources, "--out", out]
        if args.rtftext:
            command += ["--rtftext", args.rtftext]
        inner = subprocess.Popen(["dbus-run-session", "--"] + command + [args.walk],
                                 env=env, start_new_session=True)
        try:
            result = inner.wait(timeout=args.timeout)
        except subprocess.TimeoutExpired:
            print(f"e2e: walk {args.walk!r} took longer than {args.timeout:.0f} s")
            subprocess.run(["import", "-window", "root", os.path.join(out, "timeout.png")],
                           env=env, timeout=30, check=False)
            result = 1
    except KeyboardInterrupt as e:
        print(f"e2e: stopped ({e})")
        result = 1
    finally:
        end_processes(token, [inner.pid if inner else 0, xvfb.pid if xvfb else 0])
        for p in (inner, xvfb):
            if p is not None:
                try:
                    p.wait(2)
                except subprocess.TimeoutExpired:
                    pass
        shutil.rmtree(root, ignore_errors=True)
    print(f"e2e: walk {args.walk!r} {'passed' if result == 0 else 'FAILED'} "
          f"in {time.monotonic() - started:.1f} s")
    if result == 0:
        shutil.rmtree(out, ignore_errors=True)
    else:
        for name in sorted(os.listdir(out)):
            print(f"e2e: saved {os.path.join(out, name)}")
    return 0 if result == 0 else 1


# ---- inside the session bus --------------------------------------------------------------------

def wait_for_accessibility_bus(env):
    end = time.monotonic() + 60
    while time.monotonic() < end:
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=env,
                           capture_output=True, text=True)
        if r.returncode == 0 and "unix:" in r.stdout:
            return
        time.sleep(0.2)
    raise RuntimeError("the accessibility bus did not start")


def inner_run(args):
    root = args.inner
    env = dict(os.environ)
    subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for_accessibility_bus(env)

    sys.path.insert(0, HERE)
    import zevra_ui
    import walks

    if args.walk not in walks.WALKS:
        print(f"e2e: no walk {args.walk!r}; known: {sorted(walks.WALKS)}")
        return 1
    ctx = walks.Context(zevra_ui.Desktop(env["DISPLAY"], env), root, args.program,
                        args.resources, args.out, args.rtftext)
    try:
        walks.WALKS[args.walk](ctx)
        return 0
    except BaseException as e:  # noqa: B902 - any failure is reported the same way
        print(f"e2e: walk {args.walk!r} failed at step {ctx.step!r}: {e}")
        traceback.print_exc(file=sys.stdout)
        try:
            print(f"e2e: windows showing: {ctx.showing()}")
            ctx.desktop.shot(os.path.join(args.out, "screenshot.png"))
        except BaseException:
            pass
        ctx.failed = True
        return 1
    finally:
        ctx.stop_all()


def main():
    args = parse()
    sys.stdout.reconfigure(line_buffering=True)
    if args.inner:
        return inner_run(args)
    return supervise(args)


if __name__ == "__main__":
    sys.exit(main())
