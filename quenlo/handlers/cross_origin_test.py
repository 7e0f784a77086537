#!/usr/bin/env python3
"""A page of another origin in headless Chromium against the real server on port 8080.

Usage: cross_origin_test.py QUENLO

Starts quenlo, serves cross_origin_page.html from a server of its own on another port of
loopback (another origin), and opens it in headless Chromium: the page POSTs JSON to the submit
endpoint (which the browser preflights), opens the event stream its subscription names, and
reports each outcome back to the page's server, which this test reads. A fetch of /health, which
allows no other origin, must be kept from the page: the browser does enforce what the server
allows. Exits 77 (skipped) when Chromium is missing; Chromium is found on PATH or in
QUENLO_CHROMIUM.
"""

import http.server
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

SKIPPED = 77
SERVER = "http://127.0.0.1:8080"
PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cross_origin_page.html")
# Long enough for a busy machine: the test waits for the page's reports, it does not time them.
PATIENCE_SECONDS = 90


def port_8080_answers():
    try:
        with socket.create_connection(("127.0.0.1", 8080), timeout=1):
            return True
    except OSError:
        return False


def page_server(reports):
    """Serves the page and takes its reports, on an ephemeral port of loopback."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            if url.path == "/page.html":
                with open(PAGE, "rb") as page:
                    body = page.read()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            elif url.path == "/report":
                reports.put(dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True)))
                self.send_response(204)
                self.end_headers()
            else:
                self.send_error(404)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def chromium_command(chromium, profile, url):
    command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile]
    # Chromium will not start as root with its sandbox; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.append("--no-sandbox")
    return command + [url]


def collect(reports):
    """The page's reports up to its last ("done" or "error"), or as many as came in time."""
    got = []
    deadline = time.monotonic() + PATIENCE_SECONDS
    while time.monotonic() < deadline:
        try:
            report = reports.get(timeout=1)
        except queue.Empty:
            continue
        print("page:", report)
        got.append(report)
        if report.get("step") in ("done", "error"):
            break
    return got


def check(got):
    """What went wrong, one line each; none when the page did all it should."""
    steps = [r.get("step") for r in got]
    expected = ["failure", "refusal", "subscription", "update", "control", "done"]
    if steps != expected:
        return ["the page reported %s, not %s" % (steps, expected)]
    failure, refusal, subscription, update, control, _ = got
    problems = []
    if failure != {"step": "failure", "success": "false", "message": "时间格式化失败: 未知的时区"}:
        problems.append("a failure envelope read as %s" % failure)
    if refusal != {"step": "refusal", "status": "400", "text": "无效的请求体\n"}:
        problems.append("a refused body read as %s" % refusal)
    if subscription.get("success") != "true" or not subscription.get("url", "").startswith(
            SERVER + "/sse?interval=1&timezone=Asia%2FTokyo"):
        problems.append("the subscription read as %s" % subscription)
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+09:00", update.get("current_time", "")):
        problems.append("the stream's update read as %s" % update)
    if control.get("outcome") != "blocked":
        problems.append("the page read /health, which allows no other origin: the browser "
                        "enforces nothing, so nothing above was tested")
    return problems


def main():
    quenlo = sys.argv[1]
    chromium = os.environ.get("QUENLO_CHROMIUM") or shutil.which("chromium") or shutil.which(
        "chromium-browser")
    if not chromium:
        print("skipped: chromium is missing (scripts/deps.sh --tests installs it)")
        return SKIPPED
    if port_8080_answers():
        print("port 8080 is taken by another server: run this test alone")
        return 1

    work = tempfile.mkdtemp(prefix="quenlo-cross-origin.")
    server_log = open(os.path.join(work, "quenlo.log"), "wb")
    browser_log = open(os.path.join(work, "chromium.log"), "wb")
    server = subprocess.Popen([quenlo], stdout=server_log, stderr=subprocess.STDOUT)
    pages = None
    browser = None
    problems = []
    try:
        for _ in range(100):
            if port_8080_answers() or server.poll() is not None:
                break
            time.sleep(0.1)
        if server.poll() is None:
            reports = queue.Queue()
            pages = page_server(reports)
            url = "http://127.0.0.1:%d/page.html?%s" % (
                pages.server_address[1], urllib.parse.urlencode({"server": SERVER}))
            print("page:", url)
            browser = subprocess.Popen(
                chromium_command(chromium, os.path.join(work, "profile"), url),
                stdout=browser_log, stderr=subprocess.STDOUT, start_new_session=True)
            problems = check(collect(reports))
    finally:
        if browser is not None:
            os.killpg(browser.pid, signal.SIGKILL)  # Chromium and the processes it started
            browser.wait()
        if pages is not None:
            pages.shutdown()
        if server.poll() is None:
            server.send_signal(signal.SIGTERM)
        status = server.wait()
        server_log.close()
        browser_log.close()
    if status != 0:
        problems.append("quenlo exited with status %d" % status)
    for problem in problems:
        print("FAILED:", problem)
    if problems:
        for name in ("quenlo.log", "chromium.log"):
            with open(os.path.join(work, name), errors="replace") as log:
                print("== last lines of", name)
                print("".join(log.readlines()[-30:]))
    shutil.rmtree(work, ignore_errors=True)
    return 1 if problems else 0

if __name__ == "__main__":
    sys.exit(main())
