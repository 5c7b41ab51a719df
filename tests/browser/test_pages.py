#!/usr/bin/python3
"""The archive's pages in a real browser.

Debian's chromium, headless through chromedriver, against `tmxctl serve` on a loopback port.
The store is filled by real reads of the simulated tag (kestsim on its own pty, tmxctl read):
first a SQLite file, then a database on the archive tests' own PostgreSQL server, and the
same page checks run over both. What the pages show is compared with what `tmxctl archive`
says about the same reads. One browser session serves every case; a picture of each page
goes to the screenshots folder.

    test_pages.py --tmxctl PATH --kestsim PATH --postgres-server PATH --screenshots DIR
Exits 77 (skipped) when chromium or chromedriver is not installed.
"""

import argparse
import datetime
import json
import os
import re
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
SKIPPED = 77

# Stored texts that would run or break markup if a page pasted them unescaped. The bench is a
# host name (at most 64 bytes); the note is kept with a read.
HOSTILE_BENCH = "<script>alert(\"b\")</script>'&amp;"
HOSTILE_NOTE = "<script>alert(\"n\")</script> \"quoted\" 'single' <b>&lt;i&gt;"

DOWNLOAD_OPTIONS = {  # the download kind -> the option of `tmxctl archive show` writing it
    "pdf": "--pdf",
    "report": "--report",
    "dump": "--dump",
    "csv": "--csv",
    "touch-csv": "--touch-csv",
    "json": "--json",
}

# The page's Content-Security-Policy, directive by directive: nothing but the program's own
# script and styles, and the live list's requests to its own server.
DOWNLOAD_SUFFIXES = {"pdf": ".pdf", "report": ".txt", "dump": ".txt", "csv": ".csv",
                     "touch-csv": ".csv", "json": ".json"}

CSP = {
    "default-src": "'none'",
    "script-src": "'self'",
    "style-src": "'self'",
    "img-src": "'self' data:",
    "connect-src": "'self'",
    "form-action": "'self'",
    "frame-ancestors": "'none'",
    "base-uri": "'none'",
}

# Run inside a network namespace of its own: loopback up, `tmxctl serve` on every address
# with a token file, then the answers to /healthz, / without the token and / with it.
NAMESPACED_CLIENT = r"""
import subprocess, sys, time, urllib.error, urllib.request
tmxctl, archive, token_file, token = sys.argv[1:5]
subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
server = subprocess.Popen([tmxctl, "serve", "--listen", "0.0.0.0:8750", "--token-file",
                           token_file, "--archive", archive], stdout=subprocess.DEVNULL)

def status(path, headers={}):
    request = urllib.request.Request("http://127.0.0.1:8750" + path, headers=headers)
    try:
        with urllib.request.urlopen(request, timeout=5) as answer:
            return answer.status
    except urllib.error.HTTPError as e:
        return e.code
    except OSError:
        return None

try:
    for _ in range(300):
        if status("/healthz") == 200 or server.poll() is not None:
            break
        time.sleep(0.05)
    print(status("/healthz"), status("/"), status("/", {"Authorization": "Bearer " + token}))
finally:
    server.terminate()
    server.wait()
"""

options = None  # the command line
fixture = None  # what setUpModule made


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, seconds, step=0.05):
    """The first true value of condition() within `seconds`; None after that."""
    end = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


def http(url, headers=None, data=None):
    """(status, headers, body) of one request; no redirect is followed."""

    class NoRedirect(urllib.request.HTTPRedirectHandler):
        def redirect_request(self, *args, **kwargs):
            return None

    request = urllib.request.Request(url, headers=headers or {}, data=data)
    opener = urllib.request.build_opener(NoRedirect)
    try:
        with opener.open(request, timeout=10) as answer:
            return answer.status, answer.headers, answer.read()
    except urllib.error.HTTPError as e:
        return e.code, e.headers, e.read()


class Simulator:
    """kestsim with a logged tag and a frozen clock, on the pty that COM3 names."""

    def __init__(self, env):
        self.process = subprocess.Popen(
            [options.kestsim, "--speed", "0", "--preset", "logged", "--exit-on-eof"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
        self.device = self.process.stdout.readline().strip()
        if not self.device:
            raise RuntimeError("kestsim did not start")

    def control(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        if not answer.startswith("ok"):
            raise RuntimeError(f"kestsim {command}: {answer}")
        return answer

    def stop(self):
        self.process.stdin.close()
        self.process.wait(10)
        self.process.stdout.close()


class Serve:
    """`tmxctl serve` on a free loopback port, answering /healthz."""

    def __init__(self, archive, token_file=None):
        self.port = free_port()
        self.url = f"http://127.0.0.1:{self.port}"
        command = [options.tmxctl, "serve", "--listen", f"127.0.0.1:{self.port}", "--archive",
                   archive]
        if token_file:
            command += ["--token-file", token_file]
        # Its output goes to a file: a pipe nobody reads would stop it once full.
        self.log = os.path.join(fixture.folder, f"serve-{self.port}.log")
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                            env=fixture.env)

        def healthy():
            if self.process.poll() is not None:
                with open(self.log) as log:
                    raise RuntimeError("tmxctl serve ended: " + log.read())
            try:
                return http(self.url + "/healthz")[2] == b"ok"
            except OSError:
                return False

        if not wait_for(healthy, 15):
            self.stop()
            raise RuntimeError("tmxctl serve did not answer /healthz")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Fixture:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="kest-browser-")
        self.processes = []  # stopped in reverse order
        # Every program here runs in one time zone away from UTC (the pages, the files and the
        # browser must all write local time), with COM1..COM20 pointing nowhere but COM3.
        env = dict(os.environ, TZ="Europe/Berlin",
                   XDG_DATA_HOME=os.path.join(self.folder, "data"))
        env.pop("TMX_ARCHIVE", None)
        for n in range(1, 21):
            env[f"KESTLIB_COM{n}"] = f"/nonexistent/ttyS{n}"
        os.environ["TZ"] = env["TZ"]
        time.tzset()
        self.env = env
        self.sim = Simulator(env)
        self.processes.append(self.sim)
        env["KESTLIB_COM3"] = self.sim.device

    def tmxctl(self, *args, env=None):
        done = subprocess.run([options.tmxctl, *args], capture_output=True, env=env or self.env)
        if done.returncode != 0:
            raise RuntimeError(f"tmxctl {' '.join(args)}: {done.stderr.decode()}")
        return done.stdout

    def read(self, archive, *extra, bench=None):
        """One read of the tag in the field into `archive`; as host `bench` when given."""
        command = [options.tmxctl, "--port", "COM3", "-q", "--archive", archive, "read", *extra]
        if bench:
            # A host name of our own in a UTS namespace of our own: the bench stored.
            namespace = ["--uts"] if os.geteuid() == 0 else ["--user", "--map-root-user", "--uts"]
            command = ["unshare", *namespace, sys.executable, "-c",
                       "import os, socket, sys; socket.sethostname(sys.argv[1]); "
                       "os.execv(sys.argv[2], sys.argv[2:])", bench, *command]
        done = subprocess.run(command, capture_output=True, env=self.env)
        if done.returncode != 0:
            raise RuntimeError(f"tmxctl read: {done.stderr.decode()}")

    def next_second(self):
        # A read is known by its image, read time (seconds) and bench: the next read of the
        # same tag must fall into another second to be a read of its own.
        time.sleep(1.05 - time.time() % 1.0)

    def runs(self, archive):
        return json.loads(self.tmxctl("--archive", archive, "archive", "list", "--json"))["runs"]

    def show_json(self, archive, run, read):
        return json.loads(self.tmxctl("--archive", archive, "archive", "show", str(run),
                                      "--read", str(read), "--json", "-"))

    def show_files(self, archive, run, read):
        """Every download kind's file as `tmxctl archive show` writes it: kind -> bytes."""
        folder = tempfile.mkdtemp(dir=self.folder)
        paths = {kind: os.path.join(folder, "file." + kind) for kind in DOWNLOAD_OPTIONS}
        self.tmxctl("--archive", archive, "-q", "archive", "show", str(run), "--read", str(read),
                    *[a for kind, option in DOWNLOAD_OPTIONS.items()
                      for a in (option, paths[kind])])
        files = {}
        for kind, path in paths.items():
            with open(path, "rb") as f:
                files[kind] = f.read()
        shutil.rmtree(folder)
        return files

    def token_file(self):
        """A new token, and a file only its owner reads holding it."""
        token = secrets.token_urlsafe(24)
        path = os.path.join(self.folder, "token")
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write(token + "\n")
        return token, path

    def start_browser(self):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        chrome = webdriver.ChromeOptions()
        chrome.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-dev-shm-usage", "--lang=en-US", "--window-size=1280,900",
                         "--user-data-dir=" + os.path.join(self.folder, "chromium")):
            chrome.add_argument(argument)
        chrome.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=chrome)
        self.driver.set_page_load_timeout(20)

    def stop(self):
        if getattr(self, "driver", None):
            self.driver.quit()
        for p in reversed(self.processes):
            try:
                p.stop()
            except Exception as e:  # the others are stopped all the same
                print("stopping:", e, file=sys.stderr)
        shutil.rmtree(self.folder, ignore_errors=True)


class PostgresServer:
    """The archive tests' PostgreSQL server (tests/support/PostgresServer), one database."""

    def __init__(self):
        self.process = subprocess.Popen([options.postgres_server], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.connection = None

    def wait(self):
        """The database's connection string once the server is up."""
        self.connection = self.process.stdout.readline().strip()
        if not self.connection:
            raise RuntimeError("the PostgreSQL test server did not start")

    def stop(self):
        self.process.stdin.close()
        self.process.wait(60)
        self.process.stdout.close()


def setUpModule():
    global fixture
    fixture = Fixture()
    f = fixture
    # The database server and the browser take seconds to start: they do so while the
    # SQLite store fills.
    started = {}

    def start_browser():
        try:
            f.start_browser()
        except Exception as e:
            started["error"] = e

    browser = threading.Thread(target=start_browser)
    try:
        f.postgres = PostgresServer()
        f.processes.append(f.postgres)
        browser.start()
        # SQLite: run 1 read twice (the later read with a note that is markup), run 2 another
        # tag.
        f.sqlite = os.path.join(f.folder, "archive.sqlite")
        f.read(f.sqlite)
        f.next_second()
        f.read(f.sqlite, "--note", HOSTILE_NOTE)
        f.sim.control("tag new random logged")
        f.read(f.sqlite)
        f.sqlite_server = Serve(f.sqlite)
        f.processes.append(f.sqlite_server)
        # PostgreSQL: two runs of two more tags.
        f.postgres.wait()
        for _ in range(2):
            f.sim.control("tag new random logged")
            f.read(f.postgres.connection)
        f.postgres_server = Serve(f.postgres.connection)
        f.processes.append(f.postgres_server)
        browser.join()
        if "error" in started:
            raise started["error"]
        os.makedirs(options.screenshots, exist_ok=True)
    except BaseException:
        # tearDownModule does not run after a failed setUpModule: nothing may be left running.
        if browser.is_alive():
            browser.join()
        f.stop()
        raise


def tearDownModule():
    if fixture:
        fixture.stop()


class Browser:
    """What the cases share: the one browser session and a look at its page."""

    def go(self, path):
        fixture.driver.get(self.server.url + path)

    def by_css(self, selector):
        from selenium.webdriver.common.by import By
        return fixture.driver.find_elements(By.CSS_SELECTOR, selector)

    def script(self, code, *args):
        return fixture.driver.execute_script(code, *args)

    def table_rows(self):
        """The runs table's rows: (data-run, [cell texts])."""
        return self.script(
            "return Array.from(document.querySelectorAll('#runs tbody tr[data-run]')).map(tr =>"
            " [tr.dataset.run, Array.from(tr.cells).map(c => c.textContent.trim())]);")

    def shown_runs(self):
        return [int(run) for run, _ in self.table_rows()]

    def figures(self):
        return dict(self.script(
            "return Array.from(document.querySelectorAll('#figures dt')).map(dt =>"
            " [dt.textContent.trim(), dt.nextElementSibling.textContent.trim()]);"))

    def curves(self):
        """The coloured lines of the page's graph: colour -> most distinct x positions of one
        path (grey axes and grid left out, and short strokes such as a legend's)."""
        paths = self.script(
            "const svg = document.querySelector('#graph svg');"
            "return svg ? Array.from(svg.querySelectorAll('path')).map(p =>"
            " [p.getAttribute('style') || '', p.getAttribute('stroke') || '',"
            "  p.getAttribute('fill') || '', p.getAttribute('d') || '']) : null;")
        self.assertIsNotNone(paths, "no <svg> in #graph")
        curves = {}
        for style, stroke, fill, d in paths:
            colour = re.search(r"stroke:\s*([^;]+)", style)
            colour = colour.group(1).strip() if colour else stroke
            filled = re.search(r"fill:\s*([^;]+)", style)
            filled = filled.group(1).strip() if filled else fill
            if not colour or colour == "none" or filled not in ("none", ""):
                continue
            channels = [float(v) for v in re.findall(r"[\d.]+", colour)]
            if colour.startswith("#"):
                channels = [int(colour[i:i + 2], 16) for i in (1, 3, 5)] if len(colour) == 7 else []
            if len(channels) >= 3 and max(channels[:3]) - min(channels[:3]) < 1e-6:
                continue  # grey: axes, grid, text
            numbers = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]
            xs = {round(x, 3) for x in numbers[0::2]}
            if len(xs) > 2:
                curves[colour] = max(curves.get(colour, 0), len(xs))
        return curves

    def assert_nothing_ran(self):
        """No dialog opened, no script but the program's own, and no error in the console
        (a script the page's policy blocked is logged as one)."""
        from selenium.common.exceptions import NoAlertPresentException
        try:
            text = fixture.driver.switch_to.alert.text
            self.fail("a dialog opened: " + text)
        except NoAlertPresentException:
            pass
        scripts = self.script("return Array.from(document.scripts).map(s => s.src);")
        for src in scripts:
            self.assertTrue(src.startswith(self.server.url + "/assets/"), f"script {src!r}")
        errors = [e for e in fixture.driver.get_log("browser")
                  if e["level"] == "SEVERE" and "favicon.ico" not in e["message"]]
        self.assertEqual(errors, [])

    def shoot(self, name, width=1280):
        """A picture of the whole page as a screen `width` CSS pixels wide shows it (a phone's
        below 600)."""
        driver = fixture.driver

        def screen(height):
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})

        screen(800)
        height = self.script("return document.documentElement.scrollHeight;")
        screen(max(600, min(int(height), 4000)))
        driver.save_screenshot(os.path.join(options.screenshots, name + ".png"))
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


class PagesOverArchive(Browser):
    """The page checks that hold for any archive; the subclasses name the store and server."""

    def runs(self):
        return fixture.runs(self.archive)

    def test_runs_page_lists_the_runs_newest_first(self):
        runs = self.runs()
        self.go("/")
        rows = self.table_rows()
        self.assertEqual([int(r) for r, _ in rows], [r["run"] for r in runs])
        for (_, cells), run in zip(rows, runs):
            with self.subTest(run=run["run"]):
                for field in ("uid", "bench", "reads", "samples"):
                    self.assertIn(str(run[field]), cells, field)
                link = self.by_css(f'#runs tr[data-run="{run["run"]}"] a[href]')
                self.assertTrue(any(a.get_attribute("href").endswith(f"/runs/{run['run']}")
                                    for a in link))

    def test_filters(self):
        runs = self.runs()
        chosen = runs[-1]
        # The filter form as a person uses it: part of the UID, in lower case.
        self.go("/")
        uid_input = self.by_css('#filters [name="uid"]')[0]
        uid_input.clear()
        uid_input.send_keys(chosen["uid"][6:14].lower())
        uid_input.submit()
        self.assertTrue(wait_for(lambda: "uid=" in fixture.driver.current_url, 5))
        self.assertEqual(self.shown_runs(),
                         [r["run"] for r in runs if r["uid"] == chosen["uid"]])
        self.assertEqual(self.by_css('#filters [name="uid"]')[0].get_attribute("value"),
                         chosen["uid"][6:14].lower(), "the filter stays in its field")

        day = datetime.datetime.fromisoformat(chosen["last_read"]).date()
        cases = [  # query, which runs pass (by their `archive list` fields), why
            (f"bench={chosen['bench'][:3].upper()}",
             lambda r: chosen["bench"][:3].lower() in r["bench"].lower(), "bench, any case"),
            (f"from={day}&to={day + datetime.timedelta(days=1)}", lambda r: True, "today"),
            (f"from={day + datetime.timedelta(days=1)}", lambda r: False, "from tomorrow"),
            (f"to={day - datetime.timedelta(days=1)}", lambda r: False, "until yesterday"),
            (f"uid={chosen['uid']}&from={day}", lambda r: r["uid"] == chosen["uid"], "both"),
        ]
        for query, passes, why in cases:
            with self.subTest(why, query=query):
                self.go("/?" + query)
                self.assertEqual(self.shown_runs(), [r["run"] for r in runs if passes(r)])

    def check_run_page(self, stored):
        summary = stored["summary"]
        figures = self.figures()

        def dated(sample):
            when = datetime.datetime.fromisoformat(sample["date"])
            return f"{sample['celsius']:.2f} °C at {when:%d.%m.%Y %H:%M}"

        self.assertEqual(figures.get("Samples"), str(summary["samples"]))
        self.assertTrue(figures.get("Mean", "").startswith(f"{summary['meanCelsius']:.2f} °C"),
                        figures.get("Mean"))
        self.assertEqual(figures.get("Minimum"), dated(summary["minimum"]))
        self.assertEqual(figures.get("Maximum"), dated(summary["maximum"]))
        limits = summary["limits"]
        for label, key in (("Above high limit", "above"), ("Below low limit", "below")):
            expected = f"{limits[key]} samples," if limits else "no limits in continuous mode"
            self.assertTrue(figures.get(label, "").startswith(expected), (label, figures))
        self.assertEqual(figures.get("First"), dated(summary["first"]))
        self.assertEqual(figures.get("Last"), dated(summary["last"]))
        self.assertEqual(figures.get("Touch events"), str(summary["touchEvents"]))
        # One point of the curve per sample the report counts, in one colour.
        self.assertEqual(list(self.curves().values()), [summary["samples"]])

    def test_run_page_figures_and_curve_equal_archive_show(self):
        for run in self.runs():
            for read in range(1, run["reads"] + 1):
                with self.subTest(run=run["run"], read=read):
                    self.go(f"/runs/{run['run']}?read={read}")
                    stored = fixture.show_json(self.archive, run["run"], read)
                    self.check_run_page(stored)
                    reads = [tr.text for tr in self.by_css("#reads tbody tr")]
                    self.assertEqual(len(reads), run["reads"])
                    for text in reads:
                        self.assertIn(stored["reader"]["port"], text)

    def test_downloads_are_byte_equal_to_archive_show(self):
        run = self.runs()[-1]  # the oldest: in the SQLite store, two reads
        for read in range(1, run["reads"] + 1):
            self.go(f"/runs/{run['run']}?read={read}")
            links = {a.get_attribute("data-kind"): a.get_attribute("href")
                     for a in self.by_css("#downloads a[data-kind]")}
            self.assertEqual(set(links), set(DOWNLOAD_OPTIONS))
            shown = fixture.show_files(self.archive, run["run"], read)
            names = set()
            for kind, href in links.items():
                with self.subTest(read=read, kind=kind):
                    status, headers, body = http(href, self.auth_headers())
                    self.assertEqual(status, 200)
                    self.assertEqual(body, shown[kind])
                    # Saved into one folder, the six files of a read keep apart, each
                    # named for its run and read with the suffix of its kind.
                    disposition = headers.get("Content-Disposition", "")
                    name = re.fullmatch(r'attachment; filename="([^"/\\]+)"', disposition)
                    self.assertTrue(name, disposition)
                    self.assertTrue(name.group(1).startswith(f"run{run['run']}-read{read}"))
                    self.assertTrue(name.group(1).endswith(DOWNLOAD_SUFFIXES[kind]))
                    names.add(name.group(1))
            self.assertEqual(len(names), len(DOWNLOAD_OPTIONS), names)

    def test_compare_draws_each_run_with_a_legend(self):
        runs = self.runs()[:2]
        self.go("/")
        for run in runs:
            self.by_css(f'#runs tr[data-run="{run["run"]}"] input[name="runs"]')[0].click()
        self.by_css("#compare")[0].click()
        self.assertTrue(wait_for(lambda: "/compare" in fixture.driver.current_url, 5))
        legend = [li.text for li in self.by_css("#legend li")]
        self.assertEqual(len(legend), len(runs))
        for run in runs:
            start = f"{datetime.datetime.fromisoformat(run['start_date']):%d.%m.%Y %H:%M}"
            self.assertTrue(any(run["uid"] in entry and start in entry for entry in legend),
                            (run["uid"], start, legend))
        curves = self.curves()
        self.assertEqual(sorted(curves.values()), sorted(r["samples"] for r in runs), curves)

    def test_unknown_addresses_give_the_404_page(self):
        for path in ("/runs/999999", "/runs/1?read=99", "/runs/abc", "/runs/1/files/exe",
                     "/no/such/page", "/assets/../cli/main.cpp"):
            with self.subTest(path=path):
                status, headers, body = http(self.server.url + path, self.auth_headers())
                self.assertEqual(status, 404)
                self.assertTrue(headers.get("Content-Type", "").startswith("text/html"))
                self.go(path)
                self.assertTrue(self.script("return document.body.innerText.trim().length > 0"))
                self.assertEqual(self.by_css("#runs"), [])

    def auth_headers(self):
        return {}


class SqlitePages(PagesOverArchive, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.archive = fixture.sqlite
        cls.server = fixture.sqlite_server

    def test_security_headers(self):
        for path in ("/", "/runs/1", "/compare?runs=1,2", "/api/runs", "/api/runs/1",
                     "/no/such/page"):
            with self.subTest(path=path):
                _, headers, _ = http(self.server.url + path)
                policy = dict(d.strip().split(" ", 1) for d in
                              headers.get("Content-Security-Policy", "").split(";") if d.strip())
                self.assertEqual(policy, CSP)
                self.assertEqual(headers.get("X-Content-Type-Options"), "nosniff")
                self.assertEqual(headers.get("Referrer-Policy"), "no-referrer")
                self.assertEqual(headers.get("Cache-Control"), "no-store")

    def test_a_note_holding_markup_shows_as_text(self):
        fixture.driver.get_log("browser")  # what came before is not this case's
        run = self.runs()[-1]
        self.go(f"/runs/{run['run']}?read=2")
        self.assertIn(HOSTILE_NOTE, self.script("return document.body.innerText;"))
        self.assert_nothing_ran()

    def test_a_read_arrives_live_and_its_bench_shows_as_text(self):
        self.go("/")
        fixture.driver.get_log("browser")
        before = self.shown_runs()
        fixture.sim.control("tag new random logged")
        fixture.read(self.archive, bench=HOSTILE_BENCH)
        started = time.monotonic()
        new = self.runs()[0]
        self.assertNotIn(new["run"], before)
        if not wait_for(lambda: new["run"] in self.shown_runs(), 5, 0.1):
            console = [e["message"] for e in fixture.driver.get_log("browser")]
            self.fail(f"the new run did not appear within 5 s; the console: {console}")
        print(f"live: the new run appeared after {time.monotonic() - started:.1f} s",
              file=sys.stderr)
        live = self.table_rows()
        self.assertEqual(live[0][0], str(new["run"]), "newest first")
        self.assertIn(HOSTILE_BENCH, live[0][1])
        self.assert_nothing_ran()
        # The rows the script drew are the rows the server draws.
        fixture.driver.refresh()
        self.assertEqual(self.table_rows(), live)
        self.assertIn(HOSTILE_BENCH, self.table_rows()[0][1])
        self.go(f"/runs/{new['run']}")
        self.assertEqual(self.figures().get("Bench", HOSTILE_BENCH), HOSTILE_BENCH)
        self.assertIn(HOSTILE_BENCH, self.script("return document.body.innerText;"))
        self.assert_nothing_ran()

    def test_other_addresses_need_a_token_file(self):
        for address in ("0.0.0.0", "[::]", "192.0.2.10"):
            with self.subTest(address=address):
                done = subprocess.run(
                    [options.tmxctl, "serve", "--listen", f"{address}:{free_port()}",
                     "--archive", self.archive], capture_output=True, env=fixture.env,
                    timeout=15)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(b"--token-file", done.stderr)

    @unittest.skipUnless(os.geteuid() == 0, "a network namespace of its own needs root")
    def test_every_address_with_a_token_file(self):
        # In a network namespace whose only interface is loopback, nothing outside can reach
        # the server listening on every address.
        token, token_file = fixture.token_file()
        done = subprocess.run(["unshare", "--net", sys.executable, "-c", NAMESPACED_CLIENT,
                               options.tmxctl, self.archive, token_file, token],
                              capture_output=True, text=True, env=fixture.env, timeout=60)
        self.assertEqual(done.stdout.split(), ["200", "401", "200"], done.stderr)

    def test_a_token_guards_the_pages_and_the_login_form_takes_it(self):
        token, token_file = fixture.token_file()
        guarded = Serve(self.archive, token_file)
        try:
            url = guarded.url
            cases = [  # path, headers, status
                ("/", {}, 401),
                ("/api/runs", {}, 401),
                ("/runs/1/files/csv", {}, 401),
                ("/", {"Authorization": "Bearer " + token[:-1]}, 401),
                ("/", {"Cookie": "tmx_token=" + token[:-1]}, 401),
                ("/healthz", {}, 200),
                ("/", {"Authorization": "Bearer " + token}, 200),
                ("/api/runs", {"Authorization": "Bearer " + token}, 200),
            ]
            for path, headers, status in cases:
                with self.subTest(path=path, headers=headers):
                    self.assertEqual(http(url + path, headers)[0], status)

            driver = fixture.driver
            driver.delete_all_cookies()
            driver.get(url + "/")
            self.assertEqual(self.by_css("#runs"), [])
            driver.get(url + "/login")
            self.shoot("web-login")
            for attempt, expected_in in ((token + "x", False), (token, True)):
                field = self.by_css('#login [name="token"]')[0]
                field.clear()
                field.send_keys(attempt)
                field.submit()
                if expected_in:
                    self.assertTrue(wait_for(lambda: self.by_css("#runs"), 5), "not signed in")
                else:
                    self.assertTrue(wait_for(lambda: self.by_css('#login [name="token"]'), 5))
                    self.assertEqual(self.by_css("#runs"), [])
            cookie = driver.get_cookie("tmx_token")
            self.assertIsNotNone(cookie)
            self.assertTrue(cookie["httpOnly"])
            self.assertEqual(cookie.get("sameSite"), "Strict")
            self.assertEqual(cookie.get("path"), "/")
            driver.get(url + "/runs/1")
            self.assertTrue(self.figures())
        finally:
            fixture.driver.delete_all_cookies()
            guarded.stop()

    def test_screenshots(self):
        runs = self.runs()
        self.go("/")
        self.shoot("web-runs")
        self.shoot("web-runs-phone", 390)
        self.go(f"/runs/{runs[-1]['run']}")
        self.shoot("web-run")
        self.go(f"/compare?runs={runs[0]['run']}&runs={runs[-1]['run']}")
        self.shoot("web-compare")
        self.go("/runs/999999")
        self.shoot("web-not-found")


class PostgresPages(PagesOverArchive, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.archive = fixture.postgres.connection
        cls.server = fixture.postgres_server


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--tmxctl", required=True)
    parser.add_argument("--kestsim", required=True)
    parser.add_argument("--postgres-server", required=True)
    parser.add_argument("--screenshots", required=True)
    options, rest = parser.parse_known_args()
    missing = [p for p in (CHROMIUM, CHROMEDRIVER) if not os.access(p, os.X_OK)]
    if missing:
        print(f"skipped: {' and '.join(missing)} not installed (scripts/setup.sh installs "
              "chromium and chromium-driver)")
        return SKIPPED
    program = unittest.main(module=sys.modules[__name__], argv=[sys.argv[0], *rest], exit=False,
                            verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
