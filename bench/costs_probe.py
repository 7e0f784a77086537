#!/usr/bin/env python3
"""What a client can make a running server keep or redo: a probe, not a test.

Usage: costs_probe.py QUENLO_BINARY heads|concurrent|layouts|stdio
Starts the server itself on port 8080 (run it inside `unshare -n` beside another server) and
prints figures:
  heads       RSS growth per /sse stream from 20 to 60 streams, each opened with a 1 MiB head of
              262,000 empty fields, against the same growth for plain streams
  concurrent  peak RSS while 200 connections send such heads at once
  layouts     server CPU over 10 s for 40 streams of 40 different refused layouts, against 40
              streams of %H:%M:%S
  stdio       time and peak RSS of quenlo --stdio refusing a 128 MiB line
"""
import os
import socket
import subprocess
import sys
import time

BIG_HEAD_FIELDS = 262000


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return -1


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def start(binary):
    server = subprocess.Popen([binary], stdout=subprocess.DEVNULL)
    for _ in range(500):
        try:
            socket.create_connection(("127.0.0.1", 8080)).close()
            return server
        except OSError:
            time.sleep(0.01)
    raise SystemExit("server did not start")


def request(target, big):
    head = f"GET {target} HTTP/1.1\r\nHost: x\r\n"
    if big:
        head += "a:\r\n" * BIG_HEAD_FIELDS
    return (head + "\r\n").encode()


def open_stream(target, big):
    s = socket.create_connection(("127.0.0.1", 8080))
    s.sendall(request(target, big))
    data = b""
    while b"event: welcome" not in data:
        chunk = s.recv(65536)
        if not chunk:
            raise SystemExit("stream closed before its welcome")
        data += chunk
    return s


def growth(binary, big):
    server = start(binary)
    streams = [open_stream("/sse?interval=100", big) for _ in range(20)]
    time.sleep(0.5)
    at20 = status(server.pid, "VmRSS")
    streams += [open_stream("/sse?interval=100", big) for _ in range(40)]
    time.sleep(0.5)
    at60 = status(server.pid, "VmRSS")
    for s in streams:
        s.close()
    server.terminate()
    server.wait()
    return (at60 - at20) / 40


def heads(binary):
    plain = growth(binary, False)
    big = growth(binary, True)
    print(f"per stream, 20 to 60 streams: plain {plain:.1f} KiB, 1 MiB head {big:.1f} KiB, "
          f"difference {big - plain:.1f} KiB")


def concurrent(binary):
    server = start(binary)
    payload = request("/health", True)
    clients = [socket.create_connection(("127.0.0.1", 8080)) for _ in range(200)]
    for c in clients:
        c.setblocking(False)
    sent = [0] * len(clients)
    while any(n < len(payload) for n in sent):
        for i, c in enumerate(clients):
            if sent[i] < len(payload):
                try:
                    sent[i] += c.send(payload[sent[i]:sent[i] + 65536])
                except BlockingIOError:
                    pass
    for c in clients:
        c.setblocking(True)
        c.settimeout(10)
        c.recv(4096)
    print(f"peak RSS with 200 heads of 1 MiB at once: {status(server.pid, 'VmHWM') / 1024:.0f} MiB")
    for c in clients:
        c.close()
    server.terminate()
    server.wait()


def layouts(binary):
    import urllib.parse
    for name, layout_of in (("%H:%M:%S", lambda i: "%H:%M:%S"),
                            ("refused", lambda i: "%c" * 60000 + "%d" * i)):
        server = start(binary)
        streams = [open_stream("/sse?format=" + urllib.parse.quote(layout_of(i)), False)
                   for i in range(40)]
        before = cpu_seconds(server.pid)
        end = time.time() + 10
        for s in streams:
            s.setblocking(False)
        while time.time() < end:
            for s in streams:
                try:
                    while s.recv(1 << 20):
                        pass
                except BlockingIOError:
                    pass
            time.sleep(0.05)
        print(f"40 streams of {name} layouts: {cpu_seconds(server.pid) - before:.2f} CPU-s in 10 s")
        for s in streams:
            s.close()
        server.terminate()
        server.wait()


def stdio(binary):
    child = subprocess.Popen([binary, "--stdio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    time.sleep(0.2)
    baseline = status(child.pid, "VmRSS")
    started = time.time()
    chunk = b"x" * (1 << 20)
    for _ in range(128):
        child.stdin.write(chunk)
    child.stdin.write(b'\n{"jsonrpc":"2.0","id":1,"method":"ping"}\n')
    child.stdin.flush()
    lines = [child.stdout.readline() for _ in range(2)]
    took = time.time() - started
    peak = status(child.pid, "VmHWM")
    child.stdin.close()
    child.wait()
    print(f"128 MiB line: answered in {took:.2f} s, peak RSS {(peak - baseline) / 1024:.1f} MiB "
          f"above the start; replies: {[l[:60] for l in lines]}")


if __name__ == "__main__":
    {"heads": heads, "concurrent": concurrent, "layouts": layouts, "stdio": stdio}[sys.argv[2]](
        sys.argv[1])
