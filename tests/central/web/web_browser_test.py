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
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
from xml.etree import ElementTree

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


def rows_table(driver):
    return [[td.text for td in tr.find_elements(By.TAG_NAME, "td")]
            for tr in driver.find_elements(By.CSS_SELECTOR, "#rows tbody tr")]


def russian_outside_data(driver, names=("стенд-а",)):
    """The Russian words of the page (its markup, attributes and title too) once
    the data are taken out: the rows' cells but "deleted", the benches' cells
    but their state, the benches to choose from and the benches' names. The
    link to the Russian page names its language in Russian, as such links do."""
    page = driver.execute_script("""
        const page = document.documentElement.cloneNode(true);
        for (const td of page.querySelectorAll('#rows tbody td:not(:last-child), '
                                               + '#benches tbody td:not(.state), #bench option[value]:not([value=""]), '
                                               + '#bench option:not([value]), nav a.lang'))
          td.remove();
        return page.outerHTML;""")
    for name in names:
        page = page.replace(name, "")
    return re.findall(r".{0,30}[А-Яа-яЁё]+.{0,30}", page)


def downloaded(folder, name):
    """The file the browser saved under this name, once it is complete."""
    path = os.path.join(folder, name)
    eventually(lambda: os.path.exists(path) and not os.path.exists(path + ".crdownload"),
               name + " downloaded; the folder holds " + str(os.listdir(folder)))
    return path


def workbook_cells(path, scratch):
    """The first sheet of a workbook as LibreOffice reads it: (type, value) per
    cell, row by row ("float", "1.25"; "date", "2026-12-18T10:00:00"; "string", text)."""
    home = os.path.join(scratch, "soffice")
    subprocess.run(["soffice", "--headless", "--norestore",
                    "-env:UserInstallation=file://" + home, "--convert-to", "fods", path,
                    "--outdir", scratch], check=True, capture_output=True,
                   env=dict(os.environ, HOME=home), timeout=300)
    ns = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
          "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
          "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0"}
    office = "{%s}" % ns["office"]
    fods = os.path.join(scratch, os.path.splitext(os.path.basename(path))[0] + ".fods")
    sheet = ElementTree.parse(fods).getroot().find(".//table:table", ns)
    rows = []
    for row in sheet.iter("{%s}table-row" % ns["table"]):
        cells = []
        for cell in row.iter("{%s}table-cell" % ns["table"]):
            kind = cell.get(office + "value-type")
            if kind == "string":
                value = "".join(cell.find("text:p", ns).itertext())
            elif kind == "date":
                value = cell.get(office + "date-value")
            else:
                value = cell.get(office + "value", "")
            # Equal neighbours are written once; the rest of a row is empty.
            repeated = min(int(cell.get("{%s}number-columns-repeated" % ns["table"], "1")), 64)
            cells += [(kind, value)] * repeated
        while cells and cells[-1][0] is None:
            cells.pop()
        if cells:
            rows.append(cells)
    return rows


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
        downloads = lab.dir + "/downloads"
        os.mkdir(downloads)
        driver.execute_cdp_cmd("Page.setDownloadBehavior",
                               {"behavior": "allow", "downloadPath": downloads})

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
        table = rows_table(driver)
        headers = [th.text for th in driver.find_elements(By.CSS_SELECTOR, "#rows thead th")]
        assert [row[0] for row in table] == ["1", "2", "3", "4"], table
        assert any(row[10] == 'проба №42, "кислая"' for row in table), table
        deleted = driver.find_elements(By.CSS_SELECTOR, "#rows tbody tr.deleted")
        assert len(deleted) == 1 and deleted[0].find_elements(By.TAG_NAME, "td")[11].text == "да"
        live = [row[:11] for row in table if row[11] == ""]
        assert len(live) == 3, table

        # The downloads, as the browser saves them: the window's CSV (UTF-8 with a
        # BOM, ";" and "," in Russian) and .xlsx, holding the table's live rows.
        driver.find_element(By.ID, "csv").click()
        csv_file = downloaded(downloads, "стенд-а_" + start.replace(":", "-") + ".csv")
        with open(csv_file, "rb") as f:
            body = f.read()
        assert body.startswith(b"\xef\xbb\xbf"), body[:10]
        rows = list(csv.reader(io.StringIO(body[3:].decode("utf-8"), newline=""), delimiter=";"))
        assert rows[0] == headers[:11], (rows[0], headers)
        assert rows[1:] == live, (rows[1:], live)
        assert "," in live[0][5] and live[0][0].isdigit(), live[0]  # numbers in the page's form
        driver.find_element(By.ID, "xlsx").click()
        cells = workbook_cells(downloaded(downloads, "стенд-а_" + start.replace(":", "-") + ".xlsx"),
                               lab.dir)
        assert [text for _, text in cells[0]] == headers[:11], (cells[0], headers)
        assert len(cells) == 1 + len(live), cells
        for got, want in zip(cells[1:], live):
            got += [(None, "")] * (11 - len(got))  # the empty cells at a row's end
            assert [kind for kind, _ in got[:4]] == ["float"] * 4, got
            assert [text for _, text in got[:4]] == want[:4], (got, want)
            assert got[5] == ("float", want[5].replace(",", ".")), (got, want)
            assert got[9] == ("date", want[9].replace(" ", "T")), (got, want)
            assert got[10][1] == want[10], (got, want)

        # The search finds the remark, in English when asked.
        driver.get(base + "/search?lang=en")
        driver.find_element(By.ID, "q").send_keys("№42")
        driver.find_element(By.CSS_SELECTOR, "#search button").click()
        WebDriverWait(driver, WAIT).until(lambda d: d.find_elements(By.ID, "found"))
        found = rows_table(driver)
        assert len(found) == 1 and found[0][0] == "стенд-а", found
        assert found[0][11] == 'проба №42, "кислая"', found
        assert driver.find_element(By.TAG_NAME, "html").get_attribute("lang") == "en"
        assert "Rows found: 1" in driver.find_element(By.ID, "found").text
        assert not russian_outside_data(driver), russian_outside_data(driver)
        # LIKE's wildcards are only text.
        driver.get(base + "/search?q=%25")
        assert "Найдено строк: 0" in driver.find_element(By.ID, "found").text

        # A server set to English: every page in English (but the data) for a
        # browser that asks for Russian, and the download's titles those of its table.
        english = free_port()
        serve(lab, english, "--language", "en", log="serve-en")
        bench_page = "/bench?" + urllib.parse.urlencode({"name": "стенд-а", "from": start, "to": end})
        for path, ready in [("/", "refreshed"), (bench_page, "plotted"),
                            ("/search?q=%E2%84%9642", None)]:
            driver.get(f"http://127.0.0.1:{english}{path}")
            if ready:
                WebDriverWait(driver, WAIT).until(
                    lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-" + ready))
            assert driver.find_element(By.TAG_NAME, "html").get_attribute("lang") == "en", path
            assert not russian_outside_data(driver), (path, russian_outside_data(driver))
        driver.get(f"http://127.0.0.1:{english}{bench_page}")
        headers = [th.text for th in driver.find_elements(By.CSS_SELECTOR, "#rows thead th")]
        assert headers[9] == "PC time", headers
        body = urllib.request.urlopen(driver.find_element(By.ID, "csv").get_attribute("href")).read()
        rows = list(csv.reader(io.StringIO(body[3:].decode("utf-8"), newline="")))
        assert rows[0] == headers[:11], (rows[0], headers)
        assert rows[1:] == [row[:11] for row in rows_table(driver) if row[11] == ""], rows
        assert "." in rows[1][5], rows  # English numbers
        request = urllib.request.Request(f"http://127.0.0.1:{english}/no-such-page",
                                         headers={"Accept-Language": "ru"})
        try:
            urllib.request.urlopen(request)
            assert False, "a page that is not there"
        except urllib.error.HTTPError as e:
            page = e.read().decode("utf-8")
            assert e.code == 404 and "No such page" in page, page
            assert not re.search("[А-Яа-яЁё]", page), page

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
