"""The end-to-end walks: each one a function of a fresh Context (its own program folders), registered
by @walk("name") and run as its own ctest case (tests/CMakeLists.txt lists the names).

A walk is a list of steps; `ctx.at("...")` names the step a failure is reported at. Add a step by
writing it where it belongs, using the Program/Window calls of zevra_ui.py.
"""
import fcntl
import os
import shutil
import sqlite3
import subprocess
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
    def __init__(self, desktop, root, program, resources, out, rtftext=None):
        self.desktop, self.root, self.out = desktop, root, out
        self.binary, self.resources, self.rtftext = program, resources, rtftext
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


def search_by(ctx, s, criterion, text):
    """The search as a person does it: the text typed in Search For, the criterion picked from
    Search By's list, Go."""
    s.type("Search For", text)
    s.choose("Search By", criterion)
    s.press("Go")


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


def fill_new_patient(ctx, p, first, last):
    """Opens the record book from the File menu and fills names, City and both dates (picked in
    the month calendars). Returns the book and the two dates picked."""
    p.menu("File", "New Patient...")
    book = p.window("Record Book")
    book.type("First Name*", first)
    book.type("Last Name*", last)
    book.type("City", "Springfield")
    birth = pick_date(ctx, p, book, "Date Of Birth*", "Date Of Birth calendar")
    entry = pick_date(ctx, p, book, "Date Of Entry*", "Date Of Entry calendar")
    return book, birth, entry


def add_patient(ctx, p, first, last, count=1):
    """Adds a patient through the record book; `count` patients are then in the database.
    Returns the patient number the book showed."""
    ctx.at("File > New Patient: the record book")
    book, birth, entry = fill_new_patient(ctx, p, first, last)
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
               lambda: p.window("Informer").read("Total Patient Added") == str(count), 10)
    return patient_id


@walk("patient")
def patient_walk(ctx):
    p = start_and_log_in(ctx)
    never_log_off(ctx, p)
    first, last = "Amara", "Okonkwo-Lind"

    fill_clinic_profile(ctx, p)

    # A screen reader reaches a window a modal box holds back: its Close, pressed while the box
    # waits, closes the window, and the box's answer comes to a handler whose window is gone.
    ctx.at("the record book closed under its own message box")
    p.menu("File", "New Patient...")
    book = p.window("Record Book")
    book.press("Images", {"page tab"})
    p.message("please save the general information of patient")
    book.press("Close")
    p.answer("please save the general information of patient")
    wait_until("the record book to close", book.gone)
    if not p.running():
        raise StepFailed(f"the program ended (exit {p.proc.returncode})")

    patient_id = add_patient(ctx, p, first, last)
    # Its last name begins with the first patient's: a search matching part of a name lists both.
    other = f"{add_patient(ctx, p, 'Bruno', last + 'qvist', count=2)}-Bruno  {last}qvist"

    ctx.at("File > Find Patient: the patient found by last name")
    p.menu("File", "Find Patient...")
    s = p.window("Search Patient")
    search_by(ctx, s, "Last Name", last)
    found = wait_until("the search to list patients", lambda: s.entries("Patient List"), 10)
    if found != [f"{patient_id}-{first}  {last}"]:
        raise StepFailed(f"the search by last name lists {found}")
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

    ctx.at("the patient is not found any more, the other one still is")
    s = p.window("Search Patient")
    search_by(ctx, s, "Last Name", last)
    wait_until("the search to count 0 patients", lambda: s.has("0", {"label"}), 10)
    if s.entries("Patient List"):
        raise StepFailed(f"the search by last name still lists {s.entries('Patient List')}")
    s.press("Show All")
    left = wait_until("Show All to list patients", lambda: s.entries("Patient List"), 10)
    if left != [other]:
        raise StepFailed(f"Show All lists {left}, not only {other!r}")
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


def rtf_text(ctx, path):
    """The text of an RTF file as the tests' strict reader reads it, one paragraph a line; a file
    it refuses fails the step with the reader's reason."""
    if not ctx.rtftext:
        raise StepFailed("no RTF reader given (run_walk.py --rtftext)")
    r = subprocess.run([ctx.rtftext, path], capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        raise StepFailed(f"the RTF reader refuses the file (exit {r.returncode}): "
                         f"{r.stderr.strip()}")
    return r.stdout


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
    text = rtf_text(ctx, target)
    for want in (last, first, "Riverside Family Clinic"):
        if want not in text:
            raise StepFailed(f"{want!r} is not in the exported report:\n{text}")
    stray = [t for _, t in p.messages()]
    if stray:
        raise StepFailed(f"unexpected messages: {stray}")
    close(ctx, p, preview)
    close(ctx, p, info)
    close(ctx, p, p.window("Search Patient"))
    exit_program(ctx, p)


# ---- a patient's chart, tests, pictures and nurse observations ----------------------------------

def write_bmp(path, width, height):
    """A small 24-bit bitmap, one of the kinds the program's picture dialogs offer."""
    import struct
    stride = (width * 3 + 3) & ~3
    rows = b"".join(b"".join(bytes((x * 20 % 256, y * 30 % 256, 200)) for x in range(width))
                    .ljust(stride, b"\0") for y in range(height))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + rows)
    return path


def bmp_size(path):
    import struct
    with open(path, "rb") as f:
        head = f.read(26)
    if head[:2] != b"BM":
        raise StepFailed(f"{path} is not a bitmap")
    width, height = struct.unpack("<ii", head[18:26])
    return width, abs(height)


def group(w, title):
    """The framed group of controls titled `title`, searched like a window of its own (the record
    book's two test frames have boxes and buttons of the same names)."""
    from zevra_ui import Window
    panel = w.find(title, {"panel", "grouping", "filler"})
    return Window(w.program, panel)


def grid_texts(w):
    """The texts of the cells of the grids in a window or group."""
    return [clean(c.name) for t in w.controls({"table"}) for c in t]


def choose_file(ctx, p, caption, path, button="Open"):
    """The program's file dialog: the file's full name typed as a person would, then Open."""
    dialog = p.window(caption)
    dialog.type("File name:", path)
    dialog.press(button)
    wait_until(f"the dialog {caption!r} to close", dialog.gone)


def table_rows(ctx, sql, args=()):
    with ctx.db() as c:
        return [tuple(r) for r in c.execute(sql, args)]


def new_patient_with_chart(ctx, p, first, last, photo, picture):
    """The record book tab by tab: general information with a photo, a chart with a medication
    exported from the medication chart, a test performed and a suggested one, an image."""
    ctx.at("File > New Patient: the record book with a photo")
    book, _, _ = fill_new_patient(ctx, p, first, last)
    patient_id = int(book.read("Patient ID#"))
    book.press("Add")
    choose_file(ctx, p, "select a photo to add", photo)

    ctx.at("Save, then on to the clinical chart")
    book.press("Save")
    p.answer("patient data saved.", "Yes")
    if p.panel(2) != f"Patient : {first}  {last}":  # no middle name: two blanks
        raise StepFailed(f"panel 2 reads {p.panel(2)!r}")
    visit = group(book, "Patient Visit")
    wait_until("the chart header to show the patient number",
               lambda: book.has(str(patient_id), {"label"}), 10)

    ctx.at("the medication chart exported into the chart")
    book.click(visit.find("Medication Chart", {"label", "image", "icon"}))
    meds = p.window("Medication chart")
    meds.type("Medication*", "Amoxicillin 500 mg")
    meds.type("Duration*", "7 days")
    meds.type("Dosage Time*", "three times a day")
    meds.press("Add")
    wait_until("the medication in the chart's list",
               lambda: "Amoxicillin 500 mg" in meds.entries("Medication chart"), 10)
    meds.press("Export to Clinical Chart")
    wait_until("the medication in the Medication And Prescription box",
               lambda: "Amoxicillin 500 mg" in visit.read("Medication And Prescription"), 10)
    close(ctx, p, meds)

    ctx.at("a clinical entry inserted into the Chief Complaint")
    visit.type("Clinical chart entry", "Cough for three days")
    visit.press("Insert")
    wait_until("the entry in the Chief Complaint",
               lambda: visit.read("Chief Complaint*") == "Cough for three days", 10)
    if visit.read("Clinical chart entry") != "":
        raise StepFailed("the entry box was not emptied after Insert")
    book.press("Save")
    p.answer("clinical data saved.", "Yes")

    ctx.at("a test performed and a test suggested")
    performed = group(book, "Test Performed")
    performed.type("Name of Test*", "Full blood count")
    performed.type("Test Center", "City Lab")
    performed.type("Test Result*", "Normal")
    performed.press("Save")
    wait_until("the performed test's entry boxes to empty",
               lambda: performed.read("Name of Test*") == "", 10)
    wait_until("the performed test in its grid",
               lambda: "Full blood count" in grid_texts(performed))
    suggested = group(book, "Test Suggested")
    suggested.type("Name of Test*", "Chest X-ray")
    suggested.press("Save")
    wait_until("the suggested test's name box to empty",
               lambda: suggested.read("Name of Test*") == "", 10)
    wait_until("the suggested test in its grid", lambda: "Chest X-ray" in grid_texts(suggested))

    ctx.at("Images: a picture imported, annotated and saved")
    book.press("Images", {"page tab"})
    book.press("Import Image")
    choose_file(ctx, p, "select an image to add", picture)
    wait_until("the picture's name and size under Image properties",
               lambda: book.has(picture, {"label"}) and book.has("20 x 14", {"label"}), 10)
    book.type("Annotation* :", "Chest left side")
    book.press("Save")
    wait_until("the image in the Image List",
               lambda: "Chest left side" in book.entries("Image List"), 10)
    stray = [t for _, t in p.messages()]
    if stray:
        raise StepFailed(f"unexpected messages: {stray}")
    close(ctx, p, book)
    return patient_id


def check_patient_tables(ctx, patient_id, photo, picture):
    ctx.at("the patient's rows and picture files")
    images = os.path.join(ctx.folder(), "images")
    (photofile,), = table_rows(ctx, "select photofile from generalinfo where patientId = ?",
                               (patient_id,))
    stored_photo = os.path.join(images, os.path.basename(photofile.replace("\\", "/")))
    if not os.path.isfile(stored_photo):
        raise StepFailed(f"the photo {photofile!r} is not in {images}: {os.listdir(images)}")
    if bmp_size(stored_photo) != bmp_size(photo):
        raise StepFailed(f"the stored photo is {bmp_size(stored_photo)}, not the chosen one")
    chart = table_rows(ctx, "select chiefcomplaint, medicationprescription from clinicalinfo "
                            "where chartid = ?", (patient_id,))
    if len(chart) != 1 or not chart[0][0].endswith("Cough for three days") \
            or "Amoxicillin 500 mg" not in chart[0][1]:
        raise StepFailed(f"clinicalinfo rows: {chart}")
    performed = table_rows(ctx, "select testname, testresult, testcenter from test_performed "
                                "where Test_Report_ID = ?", (patient_id,))
    suggested = table_rows(ctx, "select testname from test_suggested where Test_Report_ID = ?",
                           (patient_id,))
    if performed != [("Full blood count", "Normal", "City Lab")] or suggested != [("Chest X-ray",)]:
        raise StepFailed(f"test rows: performed {performed}, suggested {suggested}")
    shots = table_rows(ctx, "select annotation, imagefile from images where image_id = ?",
                       (patient_id,))
    if len(shots) != 1 or shots[0][0] != "Chest left side":
        raise StepFailed(f"images rows: {shots}")
    stored_picture = os.path.join(images, os.path.basename(shots[0][1].replace("\\", "/")))
    if not os.path.isfile(stored_picture) or bmp_size(stored_picture) != bmp_size(picture):
        raise StepFailed(f"the image file {shots[0][1]!r} is missing or not the imported one")


def nurse_observation(ctx, p, last, patient_id):
    ctx.at("the patient window shows the chart; Open Nurse Chart")
    s = search_all(ctx, p)
    s.pick("Patient List", last, contains=True)
    p.menu("File", "Demographics...")
    info = p.window("Patient Information Book")
    info.press("Clinical Chart", {"page tab"})
    info.press("Open Nurse Chart")
    chart = p.window("Nurse Chart")
    chart.press("Add New")

    ctx.at("a nurse observation saved")
    nurse = p.window("Nurse Observation Chart")
    wait_until("the patient's medication in the observation window",
               lambda: "Amoxicillin 500 mg" in nurse.read("Medication and Prescription :"), 10)
    nurse.type("Name :", "Nurse Hallie Brandt")
    nurse.type("Nurse Observations :", "Temperature 37.9 C, resting well")
    nurse.press("Update")
    wait_until("the observation box to empty",
               lambda: nurse.read("Nurse Observations :") == "", 10)
    if nurse.read("Name :") != "Nurse Hallie Brandt":
        raise StepFailed("the nurse's name was not kept for the next observation")
    rows = table_rows(ctx, "select nursename, patient_id, observation, observationtime "
                           "from nurse_observation")
    if len(rows) != 1 or rows[0][:3] != ("Nurse Hallie Brandt", patient_id,
                                         "Temperature 37.9 C, resting well") or not rows[0][3]:
        raise StepFailed(f"nurse_observation rows: {rows}")
    wait_until("the observation in the window's list",
               lambda: "Temperature 37.9 C, resting well" in nurse.entries("Nurse Chart"), 10)
    close(ctx, p, nurse)

    ctx.at("the nurse chart lists the observation after Refresh")
    chart.press("Refresh")
    wait_until("the observation in the nurse chart", lambda: "Temperature 37.9 C, resting well"
               in p.window("Nurse Chart").entries("Nurse Chart"), 10)
    close(ctx, p, p.window("Nurse Chart"))
    close(ctx, p, info)
    close(ctx, p, p.window("Search Patient"))


@walk("patient3")
def patient3_walk(ctx):
    p = start_and_log_in(ctx)
    never_log_off(ctx, p)
    photo = write_bmp(os.path.join(ctx.root, "photo of the patient.bmp"), 12, 9)
    picture = write_bmp(os.path.join(ctx.root, "chest scan.bmp"), 20, 14)
    patient_id = new_patient_with_chart(ctx, p, "Lucia", "Ferreira-Nakamura", photo, picture)
    check_patient_tables(ctx, patient_id, photo, picture)
    nurse_observation(ctx, p, "Ferreira-Nakamura", patient_id)
    exit_program(ctx, p)


# ---- backup, a change, restore ------------------------------------------------------------------

ITEM_ROLES = {"tree item", "table cell", "list item"}


def settled(acc, polls=3):
    """Waits until a control's place on the screen stays the same across a few polls: a list that
    still reads its folders in the background moves its rows."""
    from zevra_ui import extents
    seen = []

    def still():
        seen.append(tuple(extents(acc)))
        del seen[:-polls]
        return len(seen) == polls and len(set(seen)) == 1 and showing_now(acc)

    wait_until("the list to stop moving", still, 15)


def click_entry(ctx, w, roles, name, chosen):
    """Clicks the entry reading `name` as a person does: once it holds still, then checks what the
    window shows as chosen, and clicks again when the click met another row."""
    from zevra_ui import selected

    def entry():
        return next((a for a in w.controls(roles) if clean(a.name) == name), None)

    for _ in range(3):
        item = wait_until(f"the entry {name!r}", entry)
        settled(item)
        w.click(item)
        try:
            wait_until(f"{name!r} to be chosen", lambda: selected(entry()) and chosen(), 5)
            return
        except StepFailed:
            print(f"  the click on {name!r} did not choose it; clicking again")
            continue
    raise StepFailed(f"{name!r} could not be chosen in {w.caption!r}")


def edit_city(ctx, p, last, city):
    s = search_all(ctx, p)
    s.pick("Patient List", last, contains=True)
    p.menu("File", "Demographics...")
    info = p.window("Patient Information Book")
    info.press("Edit")
    authenticate(ctx, p, "Authentication")
    info.type("City", city)
    info.press("Save")
    p.answer("Detail Updated successfully")
    close(ctx, p, info)
    close(ctx, p, s)


def shown_city(ctx, p, last):
    s = search_all(ctx, p)
    s.pick("Patient List", last, contains=True)
    p.menu("File", "Demographics...")
    info = p.window("Patient Information Book")
    city = info.read("City")
    close(ctx, p, info)
    close(ctx, p, s)
    return city


def backup_to_home(ctx, p):
    """File > Backup > Backup... into the home folder; returns the set's folder and its copy."""
    ctx.at("File > Backup > Backup...: a backup in the home folder")
    p.menu("File", "Backup", "Backup...")
    backup = p.window("Backup")
    backup.press("Backup")
    p.answer("Backup was successful and saved")
    wait_until("the Backup window to close", backup.gone)
    home = os.path.join(ctx.root, "home")
    folder = os.path.join(home, "backup zevra")
    copies = sorted(f for f in os.listdir(folder) if f.endswith(".zevra")) \
        if os.path.isdir(folder) else []
    if len(copies) != 1 or not copies[0].startswith("backup") \
            or not os.path.isdir(os.path.join(folder, "images")):
        raise StepFailed(f"the backup folder holds {os.listdir(home)} / {copies}")
    return folder, copies[0]


def start_restore(ctx, p, backup_file):
    """File > Backup > Restore...: the backup folder and its copy chosen, Restore, Yes. Returns the
    window; the caller answers what the program says next."""
    ctx.at("File > Backup > Restore...: the backup folder and its copy chosen")
    p.menu("File", "Backup", "Restore...")
    restore = p.window("Restore")

    def listed():
        return any(clean(a.name) == backup_file for a in restore.controls(ITEM_ROLES))

    click_entry(ctx, restore, ITEM_ROLES, "backup zevra", listed)
    click_entry(ctx, restore, ITEM_ROLES, backup_file, lambda: True)
    restore.press("Restore")
    p.answer("Restore operation will erase all data", "Yes")
    return restore


@walk("restore")
def restore_walk(ctx):
    p = start_and_log_in(ctx)
    never_log_off(ctx, p)
    last = "Haddad-Sorensen"
    add_patient(ctx, p, "Yusuf", last)
    _, backup_file = backup_to_home(ctx, p)

    ctx.at("a change after the backup: the City edited")
    edit_city(ctx, p, last, "Shelbyville")
    if [r["city"] for r in patient_rows(ctx, last)] != ["Shelbyville"]:
        raise StepFailed(f"generalinfo rows after the edit: {patient_rows(ctx, last)}")

    restore = start_restore(ctx, p, backup_file)
    p.answer("Data restored successfully")
    wait_until("the Restore window to close", restore.gone)

    ctx.at("the change is gone")
    if [r["city"] for r in patient_rows(ctx, last)] != ["Springfield"]:
        raise StepFailed(f"generalinfo rows after the restore: {patient_rows(ctx, last)}")
    city = shown_city(ctx, p, last)
    if city != "Springfield":
        raise StepFailed(f"the patient window shows the City {city!r} after the restore")
    exit_program(ctx, p)


@walk("copies")
def copies_walk(ctx):
    """Two copies of the program on one folder: a restore waits for the other to close, and a copy
    started while a restore runs waits at its splash."""
    p = start_and_log_in(ctx)
    never_log_off(ctx, p)
    last = "Haddad-Sorensen"
    add_patient(ctx, p, "Yusuf", last)
    _, backup_file = backup_to_home(ctx, p)
    edit_city(ctx, p, last, "Shelbyville")

    ctx.at("a second copy starts on the same folder")
    q = Program(ctx.desktop, ctx.folder(), os.path.join(ctx.out, "zevra-second.log"))
    ctx.programs["second"] = q
    q.window("Login", timeout=60)

    restore = start_restore(ctx, p, backup_file)
    ctx.at("the restore is refused while the second copy runs")
    p.answer("Another copy of the program uses this program folder")
    wait_until("the Restore window to close", restore.gone)
    if [r["city"] for r in patient_rows(ctx, last)] != ["Shelbyville"]:
        raise StepFailed(f"generalinfo rows after the refused restore: {patient_rows(ctx, last)}")

    ctx.at("the second copy's log-in window is closed")
    q.window("Login").close_box()
    q.wait_ended()

    ctx.at("alone on the folder: the restore is done")
    restore = start_restore(ctx, p, backup_file)
    p.answer("Data restored successfully")
    wait_until("the Restore window to close", restore.gone)
    if [r["city"] for r in patient_rows(ctx, last)] != ["Springfield"]:
        raise StepFailed(f"generalinfo rows after the restore: {patient_rows(ctx, last)}")
    exit_program(ctx, p)

    ctx.at("another copy restores: a copy started now waits at its splash")
    lock = os.open(os.path.join(ctx.folder(), "zevra.lock"), os.O_RDWR)
    fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    third = Program(ctx.desktop, ctx.folder(), os.path.join(ctx.out, "zevra-third.log"))
    ctx.programs["third"] = third

    def waiting():
        return any("is restoring data into this program folder" in (a.name or "")
                   and showing_now(a) for a in walk_tree(third.app()))

    wait_until("the splash to say it waits for the restore", waiting, 60)
    if third.find_window("Login"):
        raise StepFailed("the third copy went on while the folder was being restored")
    os.close(lock)
    ctx.at("the restore ends: the waiting copy starts")
    third.window("Login", timeout=60).close_box()
    if third.wait_ended() != 0:
        raise StepFailed(f"the third copy ended with {third.proc.returncode}")


# ---- the pop-up menus ---------------------------------------------------------------------------

POPUP1 = {
    "Add New Patient": ("window", "Record Book"),
    "Search Patient": ("window", "Search Patient"),
    "View Clinical Profile": ("window", "Clinic Profile", "no record found"),
    "View Physician Profile": ("window", "Physician Profile", "no Record Found"),
    "View Insurance Companies": ("window", "Insurance"),
}
# Each item of the patient list's pop-up opens the patient on its own tab; a patient without chart
# or images is told so as the tab opens.
POPUP2 = {
    "View Demographics": ("General Patient Information", None),
    "View Clinical Chart": ("Clinical Chart", "No data available"),
    "view Test Report": ("Test And Test Report", None),
    "View Images": ("Images", "No image available"),
}


def visible_windows(p):
    out = p.desktop.run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(p.pid),
                        "--name", "").stdout
    return set(out.split())


def popup(ctx, p, x, y, items, caption):
    """Right-clicks at (x, y) and, once the pop-up menu is on the screen, walks to `caption` with
    the arrow keys and takes it with Return, as a keyboard user does (a pop-up menu is not among
    the windows the accessibility bus lists)."""
    before = visible_windows(p)
    p.desktop.click(x, y, button=3)
    wait_until("the pop-up menu to show", lambda: visible_windows(p) - before, 10)
    p.desktop.keys(*["Down"] * (list(items).index(caption) + 1), "Return")


def background_spot(p):
    """A point on the main window's background, below the desktop windows."""
    from zevra_ui import extents
    main = p.main()
    areas = [a for a in walk_tree(main.acc, limit=3)
             if a.getRoleName() in ("desktop frame", "layered pane", "filler") and showing_now(a)]
    if not areas:
        raise StepFailed("the main window has no background area")
    x, y, w, h = max((tuple(extents(a)) for a in areas), key=lambda e: e[2] * e[3])
    return x + 40, y + h - 40


def shown_tab(w):
    """The caption of the tab shown: the tab bar is named after it (its tabs report no state)."""
    return next((clean(a.name) for a in w.controls({"page tab list"})), None)


@walk("popups")
def popups_walk(ctx):
    p = start_and_log_in(ctx)
    never_log_off(ctx, p)
    x, y = background_spot(p)
    failures = []
    base = {w.caption for w in p.windows()}
    for caption, expected in POPUP1.items():
        name = f"background pop-up item {caption}"
        ctx.at(name)
        problem = check_outcome(ctx, p, name, expected, lambda: popup(ctx, p, x, y, POPUP1, caption))
        if problem:
            print(f"  FAILED: {problem}")
            failures.append(problem)
            tidy(ctx, p, base)
    if failures:
        raise StepFailed("\n  " + "\n  ".join(failures))

    last = "Okafor-Lindqvist"
    add_patient(ctx, p, "Chidi", last)
    s = search_all(ctx, p)
    s.pick("Patient List", last, contains=True)

    def entry():
        for lst in s.controls({"list", "table"}):
            for c in lst:
                if last in clean(c.name):
                    return c
        return None

    for caption, (tab, told) in POPUP2.items():
        ctx.at(f"patient list pop-up item {caption}")
        from zevra_ui import extents
        ex, ey, ew, eh = extents(wait_until("the patient's entry", entry))
        popup(ctx, p, ex + ew // 2, ey + eh // 2, POPUP2, caption)
        if told:
            p.answer(told)
        info = p.window("Patient Information Book")
        wait_until(f"the tab {tab!r} to be shown", lambda: shown_tab(info) == tab, 10)
        stray = [t for _, t in p.messages()]
        if stray:
            raise StepFailed(f"unexpected messages: {stray}")
        close(ctx, p, info)
    close(ctx, p, s)
    exit_program(ctx, p)
