#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The lab's web view in a real browser (headless Chromium through Selenium)
over a throwaway PostgreSQL that the real gatherer fills from two
`ionlog-cli poll --port DEMO --publish` benches through a throwaway mosquitto.
   web_browser_test.py IONLOG_CLI"""
import base64
import csv
import io
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

PG_BIN = "/usr/lib/postgresql/15/bin/"
WAIT = 90  # seconds; only bounds how long a failing check takes


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def eventually(check, what, within=WAIT):
    deadline = time.monotonic() + within
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("waited in vain for " + what)
        time.sleep(0.2)


class Lab:
    """Broker, database, gatherer and benches, all stopped at the end."""

    def __init__(self, cli):
        self.cli = cli
        self.dir = tempfile.mkdtemp(prefix="ionlog-web-")
        os.chmod(self.dir, 0o777)
        self.children = []
        as_postgres = ["runuser", "-u", "postgres", "--"] if os.geteuid() == 0 else []
        self.as_postgres = as_postgres
        subprocess.run(as_postgres + [PG_BIN + "initdb", "-A", "trust", "-U", "postgres", "-D",
                                      self.dir + "/pg"], check=True, stdout=subprocess.DEVNULL)
        self.pg_ctl("-w", "-l", self.dir + "/postgres.log", "-o",
                    "-k " + self.dir + " -c listen_addresses=''", "start")
        self.broker_port = free_port()
        with open(self.dir + "/mosquitto.conf", "w") as conf:
            conf.write(f"listener {self.broker_port} 127.0.0.1\nallow_anonymous true\n"
                       f"max_queued_messages 0\n" + ("user root\n" if os.geteuid() == 0 else ""))
        self.start(["/usr/sbin/mosquitto", "-c", self.dir + "/mosquitto.conf"], "mosquitto")
        self.mqtt = f"mqtt://127.0.0.1:{self.broker_port}/lab"

    def pg_ctl(self, *args):
        subprocess.run(self.as_postgres + [PG_BIN + "pg_ctl", "-D", self.dir + "/pg", *args],
                       check=True, stdout=subprocess.DEVNULL)

    def conninfo(self, user="postgres"):
        return f"host={self.dir} user={user} dbname=postgres"

    def sql(self, query):
        out = subprocess.run(["psql", "-X", "-A", "-t", "-F", "\t", "-v", "ON_ERROR_STOP=1",
                              self.conninfo(), "-c", query],
                             check=True, capture_output=True, text=True).stdout
        return [line.split("\t") for line in out.splitlines() if line]

    def start(self, argv, log):
        child = subprocess.Popen(argv, stdout=open(f"{self.dir}/{log}.log", "w"),
                                 stderr=subprocess.STDOUT)
        self.children.append(child)
        return child

    def log(self, name):
        with open(f"{self.dir}/{name}.log", encoding="utf-8", errors="replace") as f:
            return f.read()

    def close(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.kill()
                child.wait()
        try:
            self.pg_ctl("-w", "-m", "fast", "stop")
        finally:
            shutil.rmtree(self.dir, ignore_errors=True)


def serve(lab, port, *extra, log="serve"):
    child = lab.start([lab.cli, "serve", "--db", lab.conninfo("web"), "--listen",
                       f"127.0.0.1:{port}", *extra], log)
    eventually(lambda: "serving" in lab.log(log) or child.poll() is not None, "serve to listen")
    assert child.poll() is None, lab.log(log)
    return child


def status_of(url, user=None, password=None):
    request = urllib.request.Request(url)
    if user is not None:
        token = base64.b64encode(f"{user}:{password}".encode()).decode()
        request.add_header("Authorization", "Basic " + token)
    try:
        with urllib.request.urlopen(request) as response:
            return response.status, response.headers
    except urllib.error.HTTPError as e:
        return e.code, e.headers


def browser(profile):
    options = webdriver.ChromeOptions()
    for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 "--disable-dev-shm-usage", "--user-data-dir=" + profile,
                 "--window-size=1400,1000"]:
        options.add_argument(flag)
    options.add_argument("--lang=ru")  # the lab's browsers ask for Russian
    options.add_experimental_option("prefs", {"intl.accept_languages": "ru"})
    options.binary_location = "/usr/bin/chromium"
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"),
                            options=options)


def bench_rows(driver):
    """Each bench's line, read at once (the table is replaced as it refreshes):
    its class, cells' texts and the colour of its state."""
    return driver.execute_script("""
        const out = {};
        for (const tr of document.querySelectorAll('#benches tbody tr')) {
          const cells = Array.from(tr.cells, td => td.innerText);
          out[cells[0]] = {state: tr.className, cells: cells,
                           colour: getComputedStyle(tr.cells[1]).color};
        }
        return out;""")


def bench_states(driver):
    return {name: row["state"] for name, row in bench_rows(driver).items()}


def main(cli):
    lab = Lab(cli)
    driver = None
    try:
        lab.start([cli, "gather", "--mqtt", lab.mqtt, "--db", lab.conninfo(), "--client-id",
                   "web-test"], "gather")
        eventually(lambda: "gathering" in lab.log("gather"), "the gatherer to subscribe")
        benches = {}
        for name in ["стенд-а", "bench-b"]:
            benches[name] = lab.start([cli, "poll", "--port", "DEMO", "--interval", "3",
                                       "--publish", lab.mqtt, "--bench", name,
                                       f"{lab.dir}/{name}.dbf"], "poll-" + name)
        eventually(lambda: lab.sql("SELECT count(*) FROM benches WHERE online AND bench IN "
                                   "('стенд-а', 'bench-b') AND last_record >= 3") == [["2"]],
                   "both benches online with rows\n" + lab.log("gather"))
        eventually(lambda: lab.sql("SELECT count(DISTINCT bench) FROM measurements") == [["2"]],
                   "rows of both benches")
        # A remark edited on a bench and a row deleted, as the gatherer stores them.
        lab.sql("UPDATE measurements SET note = 'проба №42, \"кислая\"' "
                "WHERE bench = 'стенд-а' AND record = 2")
        lab.sql("UPDATE measurements SET deleted = true WHERE bench = 'стенд-а' AND record = 1")
        # The server needs no more than SELECT.
        lab.sql("CREATE ROLE web LOGIN; GRANT SELECT ON measurements, benches TO web")

        # Anything but loopback without users: it refuses to start, saying why.
        refused = subprocess.run([cli, "serve", "--db", lab.conninfo("web"), "--listen",
                                  f"0.0.0.0:{free_port()}"], capture_output=True, text=True,
                                 timeout=60)
        assert refused.returncode != 0 and "--users" in refused.stderr, refused

        # With users: no password or a wrong one is refused; the right one is let in.
        hashed = subprocess.run(["openssl", "passwd", "-6", "-stdin"], input="секрет-1\n",
                                capture_output=True, text=True, check=True).stdout.strip()
        with open(lab.dir + "/users", "w") as users:
            users.write(f"# the lab's managers\nanna:{hashed}\n")
        locked = free_port()
        serve(lab, locked, "--users", lab.dir + "/users", log="serve-locked")
        url = f"http://127.0.0.1:{locked}/"
        assert status_of(url)[0] == 401
        assert status_of(url, "anna", "секрет-2")[0] == 401
        assert status_of(url, "boris", "секрет-1")[0] == 401
        code, headers = status_of(url, "anna", "секрет-1")
        assert code == 200, code
        assert "script-src 'self'" in headers["Content-Security-Policy"]
        assert "frame-ancestors 'none'" in headers["Content-Security-Policy"]
        assert headers["X-Content-Type-Options"] == "nosniff"
        assert headers["X-Frame-Options"] == "DENY"
        assert headers["Referrer-Policy"] == "no-referrer"

        port = free_port()
        serve(lab, port)
        base = f"http://127.0.0.1:{port}"
        # Without users only this machine's names are served: no page of another
        # site whose name points here (DNS rebinding).
        for host, code in [(f"127.0.0.1:{port}", 200), (f"localhost:{port}", 200),
                           (f"127.evil.example:{port}", 403), ("evil.example", 403)]:
            request = urllib.request.Request(base + "/api/benches", headers={"Host": host})
            try:
                with urllib.request.urlopen(request) as response:
                    got = response.status
            except urllib.error.HTTPError as e:
                got = e.code
            assert got == code, (host, got)
        driver = browser(lab.dir + "/chromium")

        # The benches page: both online; one stopped shows offline, in colour, by itself.
        driver.get(base + "/")
        assert driver.find_element(By.TAG_NAME, "html").get_attribute("lang") == "ru"
        assert bench_states(driver) == {"стенд-а": "online", "bench-b": "online"}, \
            bench_states(driver)
        meter = lab.sql("SELECT meter_serial FROM benches WHERE bench = 'bench-b'")[0][0]
        cells = bench_rows(driver)["bench-b"]["cells"]
        assert cells[1].startswith("в сети с ") and cells[2] == meter and meter, cells
        assert cells[3].endswith("bench-b.dbf") and cells[7] != "0", cells
        benches["bench-b"].send_signal(signal.SIGINT)
        benches["bench-b"].wait(timeout=60)
        WebDriverWait(driver, WAIT).until(lambda d: bench_states(d)["bench-b"] == "offline")
        offline = bench_rows(driver)["bench-b"]
        assert offline["cells"][1].startswith("не в сети с "), offline
        assert offline["colour"] == "rgb(176, 0, 32)", offline
        assert bench_states(driver)["стенд-а"] == "online"

        # A bench page: its plot drawn in the series' colour, and its rows.
        driver.find_element(By.LINK_TEXT, "стенд-а").click()
        WebDriverWait(driver, WAIT).until(lambda d: d.find_element(By.TAG_NAME, "body")
                                          .get_attribute("data-plotted"))
        coloured = driver.execute_script("""
            const canvas = document.getElementById('plot');
            const colour = Chart.getChart(canvas).data.datasets[0].borderColor;
            const want = [1, 3, 5].map(i => parseInt(colour.substr(i, 2), 16));
            const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            let count = 0;
            for (let i = 0; i < pixels.length; i += 4)
              if (pixels[i] === want[0] && pixels[i + 1] === want[1] && pixels[i + 2] === want[2]) ++count;
            return count;""")
        assert coloured > 50, coloured
        assert driver.find_elements(By.CSS_SELECTOR, "#rows tbody tr")

        # A range chosen that the bench has already passed (rows still on their
        # way would make the edge differ): the table and the CSV of exactly it.
        start, end = lab.sql("SELECT to_char(min(pc_time), 'YYYY-MM-DD\"T\"HH24:MI:SS'), "
                             "to_char(max(pc_time), 'YYYY-MM-DD\"T\"HH24:MI:SS') "
                             "FROM measurements WHERE bench = 'стенд-а' AND record <= 4")[0]
        driver.execute_script("document.getElementById('from').value = arguments[0];"
                              "document.getElementById('to').value = arguments[1];"
                              "document.querySelector('#range button').click();", start, end)
        WebDriverWait(driver, WAIT).until(lambda d: "to=" in d.current_url and d.find_element(
            By.TAG_NAME, "body").get_attribute("data-plotted"))
        table = [[td.text for td in tr.find_elements(By.TAG_NAME, "td")]
                 for tr in driver.find_elements(By.CSS_SELECTOR, "#rows tbody tr")]
        assert [row[2] for row in table] == ["1", "2", "3", "4"], table
        assert any(row[8] == 'проба №42, "кислая"' for row in table), table
        deleted = driver.find_elements(By.CSS_SELECTOR, "#rows tbody tr.deleted")
        assert len(deleted) == 1 and deleted[0].find_elements(By.TAG_NAME, "td")[9].text == "да"

        # The CSV of the range: UTF-8 with a BOM, the very rows of the table.
        body = urllib.request.urlopen(driver.find_element(By.ID, "csv").get_attribute("href")).read()
        assert body.startswith(b"\xef\xbb\xbf"), body[:10]
        rows = list(csv.reader(io.StringIO(body[3:].decode("utf-8"), newline="")))
        headers = [th.text for th in driver.find_elements(By.CSS_SELECTOR, "#rows thead th")]
        assert rows[0] == headers, (rows[0], headers)
        assert rows[1:] == table, (rows[1:], table)

        # The search finds the remark, in English when asked.
        driver.get(base + "/search?lang=en")
        driver.find_element(By.ID, "q").send_keys("№42")
        driver.find_element(By.CSS_SELECTOR, "#search button").click()
        WebDriverWait(driver, WAIT).until(lambda d: d.find_elements(By.ID, "found"))
        found = [[td.text for td in tr.find_elements(By.TAG_NAME, "td")]
                 for tr in driver.find_elements(By.CSS_SELECTOR, "#rows tbody tr")]
        assert len(found) == 1 and found[0][0] == "стенд-а", found
        assert found[0][9] == 'проба №42, "кислая"', found
        assert driver.find_element(By.TAG_NAME, "html").get_attribute("lang") == "en"
        assert "Rows found: 1" in driver.find_element(By.ID, "found").text
        # LIKE's wildcards are only text.
        driver.get(base + "/search?q=%25")
        assert "Найдено строк: 0" in driver.find_element(By.ID, "found").text

        errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
        assert not errors, errors

        # The database restarted under the server: the next request is served again.
        lab.pg_ctl("-w", "-m", "fast", "restart")
        with urllib.request.urlopen(base + "/api/benches") as response:
            names = sorted(bench["bench"] for bench in json.load(response))
        assert names == ["bench-b", "стенд-а"], names
        print("web view: all checks passed")
        return 0
    finally:
        if driver is not None:
            driver.quit()
        lab.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
