"""The end-to-end walks: each one a function of a fresh Context (its own program folders), registered
by @walk("name") and run as its own ctest case (tests/CMakeLists.txt lists the names).

A walk is a list of steps; `ctx.at("...")` names the step a failure is reported at. Add a step by
writing it where it belongs, using the Program/Window calls of zevra_ui.py.
"""
import os
import shutil
import sqlite3
import time

from zevra_ui import BOX_ROLES, Program, StepFailed, clean, enabled, showing as showing_now, \
    wait_until, walk as walk_tree

USER, PASSWORD = "admin", "secret99"
WALKS = {}


def walk(name):
    def register(fn):
        WALKS[name] = fn
        return fn
    return register


class Context:
    def __init__(self, desktop, root, program, resources, out):
        self.desktop, self.root, self.out = desktop, root, out
        self.binary, self.resources = program, resources
        self.programs = {}
        self.step = "start"
        self.failed = False
        self.started = time.monotonic()

    def at(self, step):
        self.step = step
        print(f"[{time.monotonic() - self.started:6.1f} s] {step}", flush=True)

    def folder(self, name="a"):
        return os.path.join(self.root, name)

    def start(self, name="a"):
        """Copies the program folder as the build lays it out (the binary and the files shipped
        beside it) into a fresh folder, then starts the program there."""
        folder = self.folder(name)
        if not os.path.isdir(folder):
            os.makedirs(folder)
            source = os.path.dirname(os.path.abspath(self.binary))
            shutil.copy2(self.binary, folder)
            for f in sorted(os.listdir(self.resources)):
                shipped = os.path.join(source, f)
                if not os.path.isfile(shipped):
                    raise StepFailed(f"{f} is not beside the built program")
                shutil.copy2(shipped, folder)
        p = Program(self.desktop, folder, os.path.join(self.out, f"zevra-{name}.log"))
        self.programs[name] = p
        return p

    def db(self, name="a"):
        """The program's database file, read as any SQLite reader would."""
        path = os.path.join(self.folder(name), "patientinfo.mdb")
        return sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=10)

    def audit(self, name="a"):
        with self.db(name) as c:
            return [tuple(r) for r in c.execute("select * from log_viewer")]

    def showing(self):
        out = {}
        for name, p in self.programs.items():
            try:
                out[name] = p.captions() if p.running() else "(ended)"
            except Exception as e:
                out[name] = f"({e})"
        return out

    def stop_all(self):
        for p in self.programs.values():
            p.stop()


# ---- steps shared by the walks ------------------------------------------------------------------

def create_account(ctx, p):
    ctx.at("first start: the account window")
    w = p.window("Create Account", timeout=60)
    w.type("User ID:", "1")
    w.type("User Name:", USER)
    w.type("Password:", PASSWORD)
    w.type("Confirm Password:", PASSWORD)
    w.press("Create")


def log_in(ctx, p, password=PASSWORD):
    ctx.at("log-in")
    w = p.window("Login", timeout=60)
    w.type("User Name:", USER)
    w.type("Password:", password)
    w.press("OK")


def start_and_log_in(ctx, name="a"):
    p = ctx.start(name)
    create_account(ctx, p)
    log_in(ctx, p)
    ctx.at("the main window and its desktop windows")
    p.main()
    for caption in ("Quick Launch", "Informer", "Analog Clock"):
        p.window(caption)
    return p


def never_log_off(ctx, p):
    """A long walk would meet the idle log-off: the user turns it off in the options window."""
    ctx.at("automatic log-off off")
    p.menu("Tool", "Option...")
    w = p.window("Options")
    w.choose("2 Min.", "Never")  # the box shows its entry; it has no label
    close(ctx, p, w)


def close(ctx, p, w):
    w.close()
    wait_until(f"window {w.caption!r} to close", w.gone)


def exit_program(ctx, p):
    ctx.at("File > Exit")
    p.menu("File", "Exit")
    p.answer("Do you really want to exit?", "Yes")
    if p.wait_ended() != 0:
        raise StepFailed(f"the program ended with {p.proc.returncode}")


# ---- first start and log-in --------------------------------------------------------------------

@walk("login")
def login_walk(ctx):
    p = ctx.start()
    create_account(ctx, p)

    ctx.at("a wrong password is refused")
    w = p.window("Login", timeout=60)
    w.type("User Name:", USER)
    w.type("Password:", "wrong-password")
    w.press("OK")
    p.answer("Invalid Password, try again!")
    if w.read("Password:") != "":
        raise StepFailed("the password box was not emptied after a wrong password")

    log_in(ctx, p)
    ctx.at("the main window and its desktop windows")
    p.main()
    for caption in ("Quick Launch", "Informer", "Analog Clock"):
        p.window(caption)
    if p.panel(1) != f"User : {USER}":
        raise StepFailed(f"panel 1 reads {p.panel(1)!r}")
    for sub in ("images", "telecon"):
        if not os.path.isdir(os.path.join(ctx.folder(), sub)):
            raise StepFailed(f"no {sub} folder in the program folder")

    ctx.at("Exit answered No keeps the program")
    p.menu("File", "Exit")
    p.answer("Do you really want to exit?", "No")
    p.main()
    if any(e == "logout" for _, e, *_ in ctx.audit()):
        raise StepFailed("a logout row was written although the user stayed")

    exit_program(ctx, p)
    ctx.at("the audit table")
    events = [(u, e) for u, e, *_ in ctx.audit()]
    if events != [(USER, "login"), (USER, "logout")]:
        raise StepFailed(f"audit rows: {events}")


# ---- every menu item and toolbar button ---------------------------------------------------------

# What each item of the running menus does: ("window", caption) opens that window, which then closes;
# ("window", caption, text) also shows the message `text` as it opens on a fresh database;
# ("message", text[, button]) shows that message; ("reauth", caption) asks for the log-in first and
# then opens the window; ("arrange",) opens nothing. An item missing here fails the walk by name.
MENU = {
    ("File", "New Patient..."): ("window", "Record Book"),
    ("File", "Find Patient..."): ("window", "Search Patient"),
    ("File", "Demographics..."): ("message", "No Patient Selected"),
    ("File", "Clinical Chart..."): ("message", "No Patient Selected"),
    ("File", "Test Reports..."): ("message", "No Patient Selected"),
    ("File", "images..."): ("message", "No Patient Selected"),
    ("File", "Medication chart..."): ("window", "Medication chart"),
    ("File", "Nurse Observations..."): ("message", "No Patient Selected"),
    ("File", "Backup", "Backup..."): ("window", "Backup"),
    ("File", "Backup", "Restore..."): ("window", "Restore"),
    ("File", "Exit"): ("message", "Do you really want to exit?", "No"),
    ("Edit", "Clinic Profile..."): ("window", "Clinic Profile", "no record found"),
    ("Edit", "Physician Profile..."): ("window", "Physician Profile", "no Record Found"),
    ("Edit", "List Insurance Companies..."): ("window", "Insurance"),
    ("Tool", "Clinical Chart Configuration..."): ("window", "Clinical Chart Configuration"),
    ("Tool", "Auto Complete Settings..."): ("window", "Auto Complete Settings"),
    ("Tool", "International Classification Of disease", "ICD-9CM..."): ("window", "ICD-9CM"),
    ("Tool", "International Classification Of disease", "ICD-10..."): ("window", "ICD 10"),
    ("Tool", "Browser"): ("window", "zevra Help"),
    ("Tool", "Option..."): ("window", "Options"),
    ("Tool", "User Control..."): ("reauth", "User Control"),
    ("Medical Databases", "Diseases And Conditions..."): ("window", "Diseases And Conditions"),
    ("Medical Databases", "Symptomps And Signs..."): ("window", "Symptoms And Signs"),
    ("Medical Databases", "Procedures And Tests..."): ("window", "Procedure And Test"),
    ("Medical Databases", "Medications..."): ("window", "Medication"),
    ("Teleconsultation", "Telechat..."): ("window", "Teleconsultation Beta"),
    ("Teleconsultation", "Send File..."): ("window", "Send File"),
    ("Teleconsultation", "Recieve File..."): ("window", "Recieve File"),
    ("Statistics", "Most Visited Patients..."): ("message", "Under Construction"),
    ("Statistics", "Patient Reffered To..."): ("message", "Under Construction"),
    ("Statistics", "Patient Reffered by..."): ("message", "Under Construction"),
    ("Statistics", "Region..."): ("message", "Under Construction"),
    ("Statistics", "Blood Group..."): ("message", "Under Construction"),
    ("Statistics", "Gender Ratio..."): ("message", "Under Construction"),
    ("Statistics", "Marital Status..."): ("message", "Under Construction"),
    ("Help", "Help Content..."): ("window", "zevra Help"),
    ("Help", "About..."): ("window", "About"),
    ("License", "View License Agreement"): ("window", "zevra License Agreement"),
    ("Window", "Cascade"): ("arrange",),
}

TOOLBAR = {
    "New Patient": ("window", "Record Book"),
    "Find Patient": ("window", "Search Patient"),
    "Clinic Info": ("window", "Clinic Profile", "no record found"),
    "Physician Info": ("window", "Physician Profile", "no Record Found"),
    "Medication": ("window", "Medication chart"),
    "Statistics": ("message", "Under Construction"),
    "Telecon": ("window", "Teleconsultation Beta"),
}


def open_window(p, caption, load_message=None):
    """Waits for the window; the message its load may give is answered, any other one fails."""

    def probe():
        for box, text in p.messages():
            if load_message and load_message in text:
                box.press("OK")
                return None
            raise StepFailed(f"message {text!r} instead of window {caption!r}")
        return p.find_window(caption)

    return wait_until(f"window {caption!r}", probe)


def check_outcome(ctx, p, name, expected, trigger):
    """Triggers one item and checks what it opens; returns a failure text or None."""
    before = {w.caption for w in p.windows()}
    trigger()
    kind = expected[0]
    try:
        if kind == "window":
            w = open_window(p, expected[1], expected[2] if len(expected) > 2 else None)
            close(ctx, p, w)
        elif kind == "message":
            button = expected[2] if len(expected) > 2 else "OK"
            p.answer(expected[1], button)
        elif kind == "reauth":
            d = p.window("Login")
            d.type("User Name:", USER)
            d.type("Password:", PASSWORD)
            d.press("OK")
            close(ctx, p, p.window(expected[1]))
        elif kind == "arrange":
            time.sleep(0.5)  # nothing to wait for: the check is that nothing new shows
        stray = [t for _, t in p.messages()]
        if stray:
            return f"{name}: unexpected message {stray}"
        new = [w for w in p.windows() if w.caption not in before]
        if new:
            return f"{name}: left open {[w.caption for w in new]}"
        return None
    except StepFailed as e:
        return f"{name}: {e}"


def tidy(ctx, p, before):
    """After a failed item: answer its messages and close what it opened, so the next item starts
    from the same screen."""
    for w, _ in p.messages():
        for b in ("OK", "No", "Cancel"):
            if w.has(b, {"push button"}):
                w.press(b)
                break
    for w in p.windows():
        if w.caption not in before:
            try:
                close(ctx, p, w)
            except Exception:
                pass


@walk("menus")
def menus_walk(ctx):
    p = start_and_log_in(ctx)
    never_log_off(ctx, p)
    ctx.at("reading the menus")
    items = p.menu_items()
    unknown = [" > ".join(path) for path, _ in items if path not in MENU]
    failures = [f"menu item {u} is not in the walk's table" for u in unknown]
    base = {w.caption for w in p.windows()}
    walked = 0
    for path, item in items:
        if path not in MENU or not enabled(item):
            continue
        name = "menu item " + " > ".join(path)
        ctx.at(name)
        problem = check_outcome(ctx, p, name, MENU[path], lambda: p.menu(*path))
        walked += 1
        if problem:
            print(f"  FAILED: {problem}")
            failures.append(problem)
            tidy(ctx, p, base)
    for caption, _ in p.toolbar_buttons():
        name = f"toolbar button {caption}"
        if caption not in TOOLBAR:
            failures.append(f"{name} is not in the walk's table")
            continue
        ctx.at(name)
        problem = check_outcome(ctx, p, name, TOOLBAR[caption], lambda: p.toolbar(caption))
        walked += 1
        if problem:
            print(f"  FAILED: {problem}")
            failures.append(problem)
            tidy(ctx, p, base)
    ctx.at(f"summary of the {walked} items walked")
    if failures:
        raise StepFailed("\n  " + "\n  ".join(failures))
    exit_program(ctx, p)


# ---- two copies talk ----------------------------------------------------------------------------

def free_port():
    """A port nobody listens on now, as the system hands one out (always 1024 or above)."""
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def open_room(ctx, p, port, name):
    p.menu("Teleconsultation", "Telechat...")
    room = p.window("Teleconsultation Beta")
    room.press("Port Settings")
    ports = p.window("Ports")
    ports.type("Port for Establishing Connections:", str(port))
    ports.press("OK")
    wait_until("the Ports window to close", ports.gone)
    room.type("Name:", name)
    return room


def transcript_has(room, text):
    return lambda: text in room.read("Message Dialog:")


@walk("room")
def room_walk(ctx):
    a = start_and_log_in(ctx, "a")
    never_log_off(ctx, a)
    b = start_and_log_in(ctx, "b")
    never_log_off(ctx, b)
    port = free_port()

    ctx.at(f"copy A hosts the room on port {port}")
    room_a = open_room(ctx, a, port, "hostdoc")
    room_a.press("Host")
    wait_until("A's status to read Hosting.", lambda: "Hosting." in room_a.read("Status"))

    ctx.at("copy B joins 127.0.0.1")
    room_b = open_room(ctx, b, port, "guestdoc")
    room_b.type("Connect to:", "127.0.0.1")
    room_b.press("Connect")
    room_b.pick("Members", "hostdoc")  # the host's name reaches B once B is in
    room_a.pick("Members", "guestdoc")
    room_a.press("Deselect All")

    ctx.at("a public message from B arrives in A's transcript")
    room_b.type("Message:", "Good morning from B")
    room_b.press("Send")
    wait_until("the public message in A's transcript",
               transcript_has(room_a, "guestdoc: Good morning from B"))

    ctx.at("a private message from B to A arrives")
    room_b.pick("Members", "hostdoc")
    room_b.press("Private")
    room_b.type("Message:", "Only for you, A")
    room_b.press("Send")
    wait_until("the private message in A's transcript",
               transcript_has(room_a, "*guestdoc*: Only for you, A"))

    ctx.at("B listens for a file")
    file_port = free_port()
    b.window("Teleconsultation Beta").press("Recieve File")
    receiver = b.window("Recieve File")
    receiver.type("Listen Port:", str(file_port))
    receiver.press("Start Listening for Connections")
    receiver.find("Stop Listening for Connections")

    ctx.at("A sends a file to B")
    payload = bytes((i * 7 + i // 251) % 256 for i in range(300_000))
    source = os.path.join(ctx.root, "scan of the knee.bin")
    with open(source, "wb") as f:
        f.write(payload)
    room_a.press("Send File")
    sender = a.window("Send File")
    sender.type("Remote Connection:", "127.0.0.1")
    sender.type("Remote Port:", str(file_port))
    sender.type("File Name:", source)
    sender.press("Send File")

    ctx.at("the file arrives whole in B's telecon folder")
    arrived = os.path.join(ctx.folder("b"), "telecon", os.path.basename(source))

    def whole():
        if not os.path.isfile(arrived):
            return False
        with open(arrived, "rb") as f:
            return f.read() == payload

    wait_until("the file to arrive whole", whole)
    wait_until("the receiver to show Transfer Complete",
               lambda: any("Transfer Complete" in t for t in receiver.texts()) or
               receiver.has("Transfer Complete"))
    stray = [t for _, t in a.messages()] + [t for _, t in b.messages()]
    if stray:
        raise StepFailed(f"unexpected messages: {stray}")

    ctx.at("B leaves the room")
    room_b.press("Disconnect")
    wait_until("guestdoc to leave A's members",
               lambda: not room_a.has("guestdoc", {"list item", "table cell"}))
    exit_program(ctx, b)
    exit_program(ctx, a)


# ---- a patient's life ---------------------------------------------------------------------------

def pick_date(ctx, p, w, box_label, calendar_name):
    """A date box shows its month calendar when clicked; the 1st of the month shown is clicked (a day
    never later than today, so birth and entry dates agree)."""
    w.click(w.find(box_label, BOX_ROLES))
    calendar = w.find(calendar_name)

    def first_day():
        for a in walk_tree(calendar):
            if a.getRoleName() in ("table cell", "list item") and clean(a.name) == "1" \
                    and showing_now(a):
                return a
        return None

    day = wait_until(f"the 1st in {calendar_name!r}", first_day)
    w.click(day)
    wait_until(f"{box_label!r} to show a date", lambda: w.read(box_label) != "", 10)
    return w.read(box_label)


def patient_rows(ctx, last_name):
    with ctx.db() as c:
        return [dict(zip([d[0] for d in cur.description], r)) for cur in
                [c.execute("select * from generalinfo where lastname = ?", (last_name,))]
                for r in cur.fetchall()]


def authenticate(ctx, p, caption):
    d = p.window(caption)
    d.type("User Name:", USER)
    d.type("Password:", PASSWORD)
    d.press("OK")
    wait_until(f"the {caption!r} dialog to close", d.gone)


def search_all(ctx, p):
    p.menu("File", "Find Patient...")
    s = p.window("Search Patient")
    s.press("Show All")
    return s


def fill_clinic_profile(ctx, p):
    ctx.at("Edit > Clinic Profile filled by the user")
    p.menu("Edit", "Clinic Profile...")
    clinic = open_window(p, "Clinic Profile", "no record found")
    clinic.press("Edit")
    clinic.type("Name*", "Riverside Family Clinic")
    clinic.type("Address*", "12 Mill Lane")
    clinic.type("No. of Beds", "14")
    clinic.press("Save")
    wait_until("Save to be done", lambda: not enabled(clinic.find("Save")), 10)
    with ctx.db() as c:
        profile = c.execute("select clinicname, address, beds from clinical_profile").fetchall()
    if profile != [("Riverside Family Clinic", "12 Mill Lane", "14")]:
        raise StepFailed(f"clinical_profile rows: {profile}")
    close(ctx, p, clinic)
    # The Informer is made anew when the desktop windows come back: found afresh each time.
    wait_until("the Informer to count 14 beds",
               lambda: p.window("Informer").read("No. of Beds") == "14", 10)


def add_patient(ctx, p, first, last):
    ctx.at("File > New Patient: the record book")
    p.menu("File", "New Patient...")
    book = p.window("Record Book")
    book.type("First Name*", first)
    book.type("Last Name*", last)
    book.type("City", "Springfield")
    ctx.at("dates picked from the month calendars")
    birth = pick_date(ctx, p, book, "Date Of Birth*", "Date Of Birth calendar")
    entry = pick_date(ctx, p, book, "Date Of Entry*", "Date Of Entry calendar")
    patient_id = book.read("Patient ID#")

    ctx.at("Save")
    book.press("Save")
    p.answer("patient data saved.", "No")
    wait_until("the record book to close", book.gone)
    rows = patient_rows(ctx, last)
    if len(rows) != 1 or rows[0]["firstname"] != first or rows[0]["city"] != "Springfield":
        raise StepFailed(f"generalinfo rows after Save: {rows}")
    if str(rows[0]["patientId"]) != patient_id:
        raise StepFailed(f"saved as {rows[0]['patientId']}, the book showed {patient_id!r}")
    if not rows[0]["dateofbirth"] or not rows[0]["dateandtime"]:
        raise StepFailed(f"dates {birth!r}/{entry!r} were not stored: {rows[0]}")
    wait_until("the Informer to count the patient",
               lambda: p.window("Informer").read("Total Patient Added") == "1", 10)


@walk("patient")
def patient_walk(ctx):
    p = start_and_log_in(ctx)
    never_log_off(ctx, p)
    first, last = "Amara", "Okonkwo-Lind"

    fill_clinic_profile(ctx, p)

    add_patient(ctx, p, first, last)

    ctx.at("File > Find Patient: Show All lists the patient")
    s = search_all(ctx, p)
    s.pick("Patient List", last, contains=True)

    ctx.at("File > Demographics: the Patient Information Book")
    p.menu("File", "Demographics...")
    info = p.window("Patient Information Book")
    if info.read("Last Name*") != last or info.read("City") != "Springfield":
        raise StepFailed(f"the book shows {info.read('Last Name*')!r} in "
                         f"{info.read('City')!r}")

    ctx.at("Edit after authentication, City changed, Save")
    info.press("Edit")
    authenticate(ctx, p, "Authentication")
    info.type("City", "Shelbyville")
    info.press("Save")
    p.answer("Detail Updated successfully")
    rows = patient_rows(ctx, last)
    if len(rows) != 1 or rows[0]["city"] != "Shelbyville":
        raise StepFailed(f"generalinfo rows after the edit: {rows}")
    if "Patient Entry Edited" not in [e for _, e, *_ in ctx.audit()]:
        raise StepFailed(f"no audit row for the edit: {ctx.audit()}")

    ctx.at("Delete Record after authentication")
    info.press("Delete Record")
    p.answer("This will completely remove all patient detail", "Yes")
    authenticate(ctx, p, "Authentication")
    wait_until("the Patient Information Book to close", info.gone)
    if patient_rows(ctx, last):
        raise StepFailed(f"the patient's row is still there: {patient_rows(ctx, last)}")

    ctx.at("the patient is not found any more")
    s = p.window("Search Patient")
    s.press("Show All")
    time.sleep(0.5)  # the list fills at once; a stale entry would still show now
    left = [e for e in s.entries("Patient List") if last in e]
    if left:
        raise StepFailed(f"the search still lists {left}")
    close(ctx, p, s)
    exit_program(ctx, p)


def fill_physician_profile(ctx, p):
    ctx.at("Edit > Physician Profile filled by the user")
    p.menu("Edit", "Physician Profile...")
    doctor = open_window(p, "Physician Profile", "no Record Found")
    doctor.press("Edit")
    doctor.type("Name*", "Dr. Ines Varga")
    doctor.type("MID No.*", "MID-4471")
    doctor.press("Save")
    wait_until("Save to be done", lambda: not enabled(doctor.find("Save")), 10)
    with ctx.db() as c:
        rows = c.execute("select count(*) from physician_profile").fetchone()[0]
    if rows != 1:
        raise StepFailed(f"physician_profile holds {rows} rows")
    close(ctx, p, doctor)


def rtf_text(data):
    """The plain text of an RTF file, as far as the walk needs it: groups must balance, control
    words and destinations are dropped, escaped characters are kept."""
    import re
    depth, lowest = 0, 0
    for i, ch in enumerate(data):
        if ch == "\\":
            continue
        if ch in "{}" and (i == 0 or data[i - 1] != "\\"):
            depth += 1 if ch == "{" else -1
            lowest = min(lowest, depth)
    if depth != 0 or lowest < 0:
        raise StepFailed(f"the RTF groups do not balance (depth {depth}, lowest {lowest})")
    text = re.sub(r"\\'([0-9a-fA-F]{2})", lambda m: bytes([int(m.group(1), 16)]).decode("cp1252"),
                  data)
    text = re.sub(r"\\[a-zA-Z]+-?\d* ?", "", text)
    return text.replace("\\{", "{").replace("\\}", "}").replace("\\\\", "\\")


@walk("patient2")
def patient2_walk(ctx):
    p = start_and_log_in(ctx)
    never_log_off(ctx, p)
    first, last = "Tomasz", "Bjornsen-Adeyemi"
    fill_clinic_profile(ctx, p)
    fill_physician_profile(ctx, p)
    add_patient(ctx, p, first, last)

    ctx.at("the patient opened from the search")
    s = search_all(ctx, p)
    s.pick("Patient List", last, contains=True)
    p.menu("File", "Demographics...")
    info = p.window("Patient Information Book")

    ctx.at("Print: the Print Preview shows the report")
    info.press("Print")
    preview = p.window("Print Preview")
    wait_until("the report to name the patient", lambda: last in preview.read("Report"), 10)

    ctx.at("Export: the report saved as RTF through the save dialog")
    target = os.path.join(ctx.root, "report of the patient.rtf")
    preview.press("Export")
    dialog = p.window("Save Print Report")
    dialog.type("File name:", target)
    dialog.press("Save")
    wait_until("the save dialog to close", dialog.gone)
    wait_until("the RTF file to be written", lambda: os.path.isfile(target))
    with open(target, "rb") as f:
        data = f.read().decode("cp1252")
    if not data.startswith("{\\rtf"):
        raise StepFailed(f"the file starts with {data[:20]!r}")
    text = rtf_text(data)
    for want in (last, first, "Riverside Family Clinic"):
        if want not in text:
            raise StepFailed(f"{want!r} is not in the exported report")
    stray = [t for _, t in p.messages()]
    if stray:
        raise StepFailed(f"unexpected messages: {stray}")
    close(ctx, p, preview)
    close(ctx, p, info)
    close(ctx, p, p.window("Search Patient"))
    exit_program(ctx, p)
