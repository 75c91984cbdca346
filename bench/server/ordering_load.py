#!/usr/bin/env python3
"""One user's stop ordering against everyone's latency, and bodies held in memory.

Starts its own server on a throw-away SQLite database and, in one run:
  1. GET /api/auth/me of a second user, one after the other on a kept-alive connection: quiet,
     then while 16 client loops of the first user (4 on each of 4 routes of 200 stops) re-order
     them (PUT with a new start address, which orders the stops again) as fast as the server
     lets them;
  2. the server's memory (VmRSS) while 300 connections without a token each send all but the
     last byte of a sign-in body as large as they may announce (2 MiB, the size that last round
     grew the server by 259 MiB), and while 40 signed-in connections do the same with 16 MiB
     imports.
Prints Markdown tables (the figures of bench/README.md).

    bench/server/ordering_load.py [PATH/TO/tarvo-server]
Environment: SECONDS_PER_LOAD (default 15).

Reads per call: /auth/me reads the user row (the session check comes from memory); a re-ordering
PUT first takes its user's ordering turn (no read), then reads the route, the user's profile
when it starts from the profile's address, and each stop's order (one read per stop), orders the
stops on the ordering pool, and writes the route in one transaction.
"""
import os
import random
import socket
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import attacks  # noqa: E402  (start_server, call, me_latencies, rss_mb, percentiles)

SECONDS = float(os.environ.get("SECONDS_PER_LOAD", "15"))
STOPS = 200


def make_orders(port, token, n, rng):
    ids = []
    for k in range(n):
        body = {"typologyId": 2, "customer": f"Cliente {k}", "receiveDate": "2026-03-10",
                "latitude": f"{-19.90 - rng.random() * 0.2:.6f}", "longitude": f"{-43.90 - rng.random() * 0.2:.6f}"}
        status, data = attacks.call(port, "POST", "/api/os", body, token)
        if status != 201:
            raise SystemExit(f"order create failed: {status} {data}")
        ids.append(data["data"]["id"])
    return ids


def route_body(ids, lat, lng):
    return {"startDate": "2026-03-12", "startTime": "08:00", "endTime": "18:00", "visitDurationMinutes": 30,
            "serviceOrderIds": ids, "optimizedOrder": True, "useUserAddress": False,
            "startAddress": {"addressLine1": "Partida", "city": "Belo Horizonte", "state": "MG",
                             "latitude": f"{lat:.6f}", "longitude": f"{lng:.6f}"}}


def ordering_loop(port, token, route_id, stop, counts, lock):
    rng = random.Random(route_id)
    while not stop.is_set():
        body = {"startAddress": {"addressLine1": "Partida", "city": "Belo Horizonte", "state": "MG",
                                 "latitude": f"{-19.95 - rng.random() * 0.1:.6f}",
                                 "longitude": f"{-43.95 - rng.random() * 0.1:.6f}"}}
        try:
            status, _ = attacks.call(port, "PUT", f"/api/routes/{route_id}", body, token, timeout=60)
        except OSError:
            status = 0
        with lock:
            counts[status] = counts.get(status, 0) + 1
        if status == 429:
            time.sleep(0.05)


def ordering_section(port):
    rng = random.Random(7)
    _, a = attacks.call(port, "POST", "/api/auth/register", attacks.registration("ordena@example.com"))
    _, b = attacks.call(port, "POST", "/api/auth/register", attacks.registration("outra@example.com"))
    ta, tb = a["data"]["session"]["token"], b["data"]["session"]["token"]
    # 4 routes of 200 stops each (an order sits on one active route); 4 loops on each.
    routes = []
    for r in range(4):
        ids = make_orders(port, ta, STOPS, rng)
        status, data = attacks.call(port, "POST", "/api/routes", route_body(ids, -19.95, -43.95), ta, timeout=120)
        if status != 201:
            raise SystemExit(f"route create failed: {status} {data}")
        routes.append(data["data"]["id"])

    print("| Load | Requests | Errors | p50 ms | p99 ms | Orderings done (429 refused) |")
    print("|---|---|---|---|---|---|")
    quiet, errors = attacks.me_latencies(port, tb, SECONDS, count=1500)
    print(f"| none | {len(quiet)} | {errors} | {attacks.p(quiet, 0.5):.1f} | {attacks.p(quiet, 0.99):.1f} | – |")
    stop, lock, counts = threading.Event(), threading.Lock(), {}
    loops = [threading.Thread(target=ordering_loop, args=(port, ta, rid, stop, counts, lock))
             for rid in routes for _ in range(4)]
    for t in loops:
        t.start()
    time.sleep(1)
    busy, errors = attacks.me_latencies(port, tb, SECONDS, count=1500)
    stop.set()
    for t in loops:
        t.join()
    print(f"| 16 ordering loops of one user, 200 stops | {len(busy)} | {errors} | {attacks.p(busy, 0.5):.1f} | "
          f"{attacks.p(busy, 0.99):.1f} | {counts.get(200, 0)} ({counts.get(429, 0)}) |")
    others = {k: v for k, v in counts.items() if k not in (200, 429)}
    if others:
        print(f"\nOther answers to the ordering loops: {others}")
    return ta


def held_bodies(port, pid, count, path, size, token=None):
    """`count` connections each announce `size` bytes and send all but the last; the growth of the
    server's memory, and how the server answered (a refusal closes at once)."""
    base = attacks.rss_mb(pid)
    socks, refused = [], 0
    chunk = b"x" * 65536
    for _ in range(count):
        s = socket.create_connection((attacks.HOST, port))
        head = f"POST {path} HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: {size}\r\n"
        if token:
            head += f"Authorization: Bearer {token}\r\n"
        s.sendall((head + "\r\n").encode())
        s.settimeout(0.2)
        left = size - 1
        try:
            while left > 0:
                n = s.send(chunk[: min(len(chunk), left)])
                left -= n
        except (socket.timeout, OSError):
            pass  # the server stopped reading: refused, or its window is full
        socks.append(s)
    time.sleep(2)
    peak = attacks.rss_mb(pid)
    for s in socks:
        try:
            s.settimeout(0.05)
            data = s.recv(64)
            if data.startswith(b"HTTP/1.1 413") or data.startswith(b"HTTP/1.1 503"):
                refused += 1
        except OSError:
            pass
        s.close()
    return peak - base, refused


def main():
    with tempfile.TemporaryDirectory() as work:
        proc, port = attacks.start_server(work, ["--threads", "64", "--login-attempts", "100000",
                                                 "--register-attempts", "100000"])
        try:
            token = ordering_section(port)
            print("\n| Held bodies | Connections | Memory growth (MiB) | Refused at once (413/503) |")
            print("|---|---|---|---|")
            grow, refused = held_bodies(port, proc.pid, 300, "/api/auth/login", 2 * 1024 * 1024)
            print(f"| sign-in bodies of 2 MiB announced, no token | 300 | {grow:.1f} | {refused} |")
            time.sleep(3)
            grow, refused = held_bodies(port, proc.pid, 300, "/api/auth/login", 64 * 1024)
            print(f"| sign-in bodies of 64 KiB (the most a sign-in may send), no token | 300 | {grow:.1f} | {refused} |")
            time.sleep(3)
            grow, refused = held_bodies(port, proc.pid, 40, "/api/os/import", 16 * 1024 * 1024, token)
            print(f"| imports of 16 MiB, signed in | 40 | {grow:.1f} | {refused} |")
        finally:
            proc.terminate()
            proc.wait(timeout=30)


if __name__ == "__main__":
    main()
