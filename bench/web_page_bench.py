#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The bench page over 1,000,000 rows as a browser sees it: headless Chromium
(Debian's chromium, chromium-driver, python3-selenium) against web_bench's
server, which prints its own figures first. For the last 8 hours and for the
whole range: the page's first response and the moment its plot is drawn, both
from the start of the navigation, beside the time of the plot's data alone
(the server's part of it); goals 0.5 s and 1 s.
   web_page_bench.py WEB_BENCH [ROWS]"""
import statistics
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

REPEATS = 5


def browser(profile):
    options = webdriver.ChromeOptions()
    for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--no-first-run", "--user-data-dir=" + profile, "--window-size=1400,1000"]:
        options.add_argument(flag)
    options.binary_location = "/usr/bin/chromium"
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def timings(driver, url):
    """Milliseconds from the navigation's start: first response, plot drawn;
    and the plot data's own request (sent to answered), how often it was asked."""
    driver.get("about:blank")
    driver.get(url)
    WebDriverWait(driver, 120).until(
        lambda d: d.execute_script("return document.body && document.body.dataset.plotted"))
    return driver.execute_script("""
        const nav = performance.getEntriesByType('navigation')[0];
        const series = performance.getEntriesByType('resource')
            .filter(e => e.name.includes('/api/series'));
        return [nav.responseStart, performance.getEntriesByName('plotted')[0].startTime,
                series[0].responseEnd - series[0].requestStart, series.length];""")


def main(web_bench, rows="1000000"):
    server = subprocess.Popen([web_bench, rows, "--hold"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    url = None
    for line in server.stdout:
        print(line, end="")
        if line.startswith("holding "):
            url = line.split()[1]
            break
    if url is None:
        return 1
    with tempfile.TemporaryDirectory() as profile:
        driver = browser(profile)
        try:
            for what, query in [("last 8 hours", "bench?name=big"),
                                ("all rows", "bench?name=big&hours=8784")]:
                runs = [timings(driver, url + query) for _ in range(REPEATS)]
                for i, name, goal in [(0, "first response", 500), (1, "plot drawn", 1000)]:
                    times = [run[i] for run in runs]
                    print(f"browser, {what}: {name:14} first {times[0] / 1000:6.3f} s  median "
                          f"{statistics.median(times) / 1000:6.3f} s  goal {goal / 1000:.1f} s: "
                          f"{'met' if times[0] <= goal else 'MISSED'}")
                data = [run[2] for run in runs]
                print(f"browser, {what}: the plot's data alone (request to answer) median "
                      f"{statistics.median(data) / 1000:6.3f} s, asked {runs[0][3]} time(s) a page")
        finally:
            driver.quit()
            server.stdin.close()
            server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
