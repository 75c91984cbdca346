#!/usr/bin/env python3
"""Hostile loads against tarvo-server on loopback, each bounded in count and time.

Starts its own server on a throw-away SQLite database, then, one load at a time, measures the
latency of normal requests (GET /api/auth/me on a kept-alive connection) and the server's
memory (VmRSS) while:
  - slow clients: 100 connections send a request head one byte a second;
  - header flood: 50 connections (10 processes) send header lines as fast as they can, plus one request of
    1,000,000 headers;
  - body flood: 32 unauthenticated POSTs announce 16 MiB bodies and send them;
  - registration flood: 8 clients register accounts back to back (per-address limit raised
    so that every registration costs a password hash) while one client signs in.
Prints a Markdown table (the figures of bench/README.md).

    bench/server/attacks.py [PATH/TO/tarvo-server]
Environment: SECONDS_PER_LOAD (default 10).

Reads per call: /auth/me reads the user row (the session check comes from memory); a refused
body reads nothing; a registration reads its address's attempt counter and writes the account.
"""
import json
import multiprocessing
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import http.client

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("TARVO_SERVER", os.path.join(ROOT, "build/server/tarvo-server"))
SECONDS = float(os.environ.get("SECONDS_PER_LOAD", "10"))
HOST = "127.0.0.1"


def start_server(workdir, extra):
    args = [SERVER, "--listen", f"{HOST}:0", "--database", f"sqlite:{workdir}/tarvo.db",
            "--outbox", f"{workdir}/outbox", "--threads", "16"] + extra
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    deadline = time.time() + 30
    while time.time() < deadline:
        line = proc.stdout.readline()
        m = re.search(r"listening on http://[^:]+:(\d+)", line)
        if m:
            threading.Thread(target=proc.stdout.read, daemon=True).start()  # keep the pipe drained
            return proc, int(m.group(1))
    proc.kill()
    raise SystemExit("tarvo-server did not start")


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


class MemoryWatch:
    def __init__(self, pid):
        self.pid, self.peak, self.stop = pid, rss_mb(pid), False
        self.base = self.peak
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop:
            self.peak = max(self.peak, rss_mb(self.pid))
            time.sleep(0.05)

    def growth(self):
        self.stop = True
        self.thread.join()
        return self.peak - self.base


def call(port, method, path, body=None, token=None, timeout=30):
    c = http.client.HTTPConnection(HOST, port, timeout=timeout)
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    c.request(method, path, json.dumps(body) if body is not None else None, headers)
    r = c.getresponse()
    data = r.read()
    c.close()
    return r.status, (json.loads(data) if data else None)


def registration(email):
    return {"name": "Bench", "email": email, "password": "Senha#123", "professionId": 1,
            "address": {"zipCode": "30160-011", "street": "Rua", "number": "1", "neighborhood": "Centro",
                        "city": "Belo Horizonte", "state": "MG"}}


def me_latencies(port, token, seconds, count=400):
    """GET /api/auth/me one after the other on one kept-alive connection (reconnecting when closed)."""
    out, errors = [], 0
    end = time.time() + seconds
    conn = None
    while time.time() < end and len(out) < count:
        t0 = time.perf_counter()
        try:
            if conn is None:
                conn = http.client.HTTPConnection(HOST, port, timeout=30)
            conn.request("GET", "/api/auth/me", headers={"Authorization": "Bearer " + token})
            r = conn.getresponse()
            r.read()
            if r.status != 200:
                errors += 1
        except (OSError, http.client.HTTPException):
            errors += 1
            conn = None
            continue
        out.append((time.perf_counter() - t0) * 1000)
        time.sleep(0.01)
    return out, errors


def p(values, q):
    if not values:
        return float("nan")
    s = sorted(values)
    return s[min(len(s) - 1, int(q * len(s)))]


def row(load, lat, errors, growth, note=""):
    print(f"| {load} | {len(lat)} | {errors} | {p(lat, 0.5):.1f} | {p(lat, 0.99):.1f} | {growth:.1f} | {note} |")
    sys.stdout.flush()


def slow_clients(port, stop):
    socks = []
    for _ in range(100):
        s = socket.create_connection((HOST, port))
        s.sendall(b"GET /api/auth/me HTTP/1.1\r\n")
        socks.append(s)
    while not stop.is_set():
        for s in list(socks):
            try:
                s.sendall(b"X")
            except OSError:  # closed by the server's header deadline: take the place again
                socks.remove(s)
                s.close()
                n = socket.create_connection((HOST, port))
                n.sendall(b"GET /api/auth/me HTTP/1.1\r\n")
                socks.append(n)
        stop.wait(1.0)
    for s in socks:
        s.close()


def header_flood(port, stop):
    line = b"X-Flood: " + b"a" * 40 + b"\r\n"
    while not stop.is_set():
        try:
            s = socket.create_connection((HOST, port), timeout=5)
            s.sendall(b"GET /api/auth/me HTTP/1.1\r\n")
            while not stop.is_set():
                s.sendall(line * 100)
        except OSError:
            pass
        finally:
            try:
                s.close()
            except Exception:
                pass


def header_flood_process(port, seconds):
    stop = threading.Event()
    threads = [threading.Thread(target=header_flood, args=(port, stop)) for _ in range(5)]
    for t in threads:
        t.start()
    time.sleep(seconds)
    stop.set()
    for t in threads:
        t.join()


def million_headers(port):
    s = socket.create_connection((HOST, port), timeout=10)
    sent = 0
    try:
        s.sendall(b"GET /api/auth/me HTTP/1.1\r\n")
        chunk = b"X: 1\r\n" * 10000
        while sent < 1_000_000:
            s.sendall(chunk)
            sent += 10000
    except OSError:
        pass
    answer = b""
    try:
        answer = s.recv(200)
    except OSError:
        pass
    s.close()
    return sent, answer.split(b"\r\n")[0].decode(errors="replace")


def body_flood(port, stop, results):
    body = b"x" * (1 << 20)
    try:
        s = socket.create_connection((HOST, port), timeout=10)
        s.sendall(b"POST /api/os/import HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                  b"Content-Length: 16777216\r\n\r\n")
        for _ in range(16):
            if stop.is_set():
                break
            s.sendall(body)
        results.append(s.recv(200).split(b"\r\n")[0].decode(errors="replace"))
    except OSError as e:
        results.append("closed: " + type(e).__name__)


def registration_flood(port, stop, counter):
    n = 0
    tid = threading.get_ident()
    while not stop.is_set():
        try:
            status, _ = call(port, "POST", "/api/auth/register", registration(f"flood{tid}-{n}@example.com"))
            counter[status] = counter.get(status, 0) + 1
        except OSError:
            counter["error"] = counter.get("error", 0) + 1
        n += 1


def login_latencies(port, email, seconds):
    out = []
    end = time.time() + seconds
    while time.time() < end and len(out) < 200:
        t0 = time.perf_counter()
        status, _ = call(port, "POST", "/api/auth/login", {"email": email, "password": "Senha#123"})
        if status == 200:
            out.append((time.perf_counter() - t0) * 1000)
    return out


def main():
    if not os.access(SERVER, os.X_OK):
        raise SystemExit(f"no tarvo-server at {SERVER} (build it, or pass its path)")
    work = tempfile.mkdtemp(prefix="tarvo-attacks-")
    proc, port = start_server(work, ["--register-attempts", "100000", "--login-attempts", "100000"])
    try:
        status, body = call(port, "POST", "/api/auth/register", registration("bench@example.com"))
        assert status == 201, body
        token = body["data"]["session"]["token"]
        print(f"tarvo-server on {os.cpu_count()} cores, --threads 16, SQLite, loopback, "
              f"{time.strftime('%Y-%m-%d', time.gmtime())}, {SECONDS:.0f} s per load")
        print()
        print("| Load | Requests | Failed | p50 ms | p99 ms | Memory growth MB | Notes |")
        print("|---|---|---|---|---|---|---|")

        watch = MemoryWatch(proc.pid)
        lat, err = me_latencies(port, token, SECONDS / 2)
        row("none (GET /api/auth/me)", lat, err, watch.growth())

        stop = threading.Event()
        watch = MemoryWatch(proc.pid)
        t = threading.Thread(target=slow_clients, args=(port, stop))
        t.start()
        time.sleep(1)
        lat, err = me_latencies(port, token, SECONDS)
        stop.set()
        t.join()
        row("100 slow clients (1 byte/s)", lat, err, watch.growth())

        watch = MemoryWatch(proc.pid)
        # In processes of their own, so that the measuring client is not starved of the interpreter.
        flooders = [multiprocessing.Process(target=header_flood_process, args=(port, SECONDS + 2)) for _ in range(10)]
        for f in flooders:
            f.start()
        sent, first_line = million_headers(port)
        lat, err = me_latencies(port, token, SECONDS)
        for f in flooders:
            f.join()
        row("header flood (50 connections)", lat, err, watch.growth(),
            f"1,000,000-header request: {first_line or 'closed'}")

        stop = threading.Event()
        watch = MemoryWatch(proc.pid)
        results = []
        posts = [threading.Thread(target=body_flood, args=(port, stop, results)) for _ in range(32)]
        for b in posts:
            b.start()
        lat, err = me_latencies(port, token, SECONDS / 2)
        stop.set()
        for b in posts:
            b.join()
        answers = sorted(set(results))
        row("32 unauthenticated 16 MiB POSTs", lat, err, watch.growth(), "; ".join(answers))

        stop = threading.Event()
        watch = MemoryWatch(proc.pid)
        base = login_latencies(port, "bench@example.com", SECONDS / 3)
        counter = {}
        flood = [threading.Thread(target=registration_flood, args=(port, stop, counter)) for _ in range(8)]
        for f in flood:
            f.start()
        time.sleep(0.5)
        during = login_latencies(port, "bench@example.com", SECONDS)
        stop.set()
        for f in flood:
            f.join()
        growth = watch.growth()
        print()
        print("| Sign-in (POST /api/auth/login) | Sign-ins | median ms | p99 ms | Registrations answered |")
        print("|---|---|---|---|---|")
        print(f"| alone | {len(base)} | {statistics.median(base):.0f} | {p(base, 0.99):.0f} | |")
        print(f"| during a flood of 8 registering clients | {len(during)} | {statistics.median(during):.0f} | "
              f"{p(during, 0.99):.0f} | {', '.join(f'{k}: {v}' for k, v in sorted(counter.items(), key=str))} "
              f"(memory growth {growth:.1f} MB) |")
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
