#!/usr/bin/env python3
"""The geocoding queue under an import of ORDERS orders (default 1,000) against a loopback
stand-in of the search API that answers at once (--geocoder-interval 0): how long the queue takes
to place them all (its overhead per order: reading the order, the kept-answers lookup, one
request, the write), and the latency of another user's order list meanwhile, against the same
list on an idle server. Prints a Markdown table (bench/README.md).
  bench/server/geocoding.py [PATH/TO/tarvo-server]
Environment: ORDERS (1000)."""
import http.server
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
server = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("TARVO_SERVER", f"{root}/build/server/tarvo-server")
orders = int(os.environ.get("ORDERS", "1000"))


class Fake(http.server.BaseHTTPRequestHandler):
    count = 0

    def do_GET(self):
        Fake.count += 1
        n = Fake.count
        body = json.dumps([{"lat": f"{-19.9 - n * 1e-5:.6f}", "lon": "-43.94", "display_name": "x",
                            "address": {"city": "Belo Horizonte", "ISO3166-2-lvl4": "BR-MG"}}]).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def call(port, method, path, token=None, body=None):
    req = urllib.request.Request(f"http://127.0.0.1:{port}/api{path}", method=method,
                                 data=None if body is None else json.dumps(body).encode())
    req.add_header("Content-Type", "application/json")
    if token:
        req.add_header("Authorization", f"Bearer {token}")
    with urllib.request.urlopen(req, timeout=120) as r:
        return json.loads(r.read() or b"null")


def register(port, email):
    return call(port, "POST", "/auth/register", body={
        "name": "Bench", "email": email, "password": "Bench#2025", "professionId": 2,
        "address": {"zipCode": "30160-011", "street": "Rua da Bahia", "number": "1", "neighborhood": "Centro",
                    "city": "Belo Horizonte", "state": "MG"}})["data"]["session"]["token"]


def list_latencies(port, token, stop, out):
    while not stop.is_set():
        t = time.perf_counter()
        call(port, "GET", "/os", token)
        out.append((time.perf_counter() - t) * 1000)


def pct(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p))]


def main():
    fake = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Fake)
    threading.Thread(target=fake.serve_forever, daemon=True).start()
    with tempfile.TemporaryDirectory() as d:
        port = 20000 + os.getpid() % 40000
        log = open(f"{d}/server.log", "w")
        proc = subprocess.Popen([server, "--listen", f"127.0.0.1:{port}", "--database", f"sqlite:{d}/db",
                                 "--outbox", f"{d}/outbox", "--token-secret-file", f"{d}/secret",
                                 "--access-token-ttl", "7200", "--geocoder", "nominatim",
                                 "--geocoder-url", f"http://127.0.0.1:{fake.server_address[1]}",
                                 "--geocoder-interval", "0"], stdout=log, stderr=log)
        try:
            for _ in range(200):
                if "listening on" in open(f"{d}/server.log").read():
                    break
                time.sleep(0.05)
            importer, other = register(port, "a@example.com"), register(port, "b@example.com")
            # The other user's list: 200 orders of their own.
            text = subprocess.run([sys.executable, f"{root}/bench/server/gen_import_text.py", "200", "B"],
                                  capture_output=True, text=True, check=True).stdout
            call(port, "POST", "/os/import", other, {"content": text, "sourceType": "copy_paste"})
            while call(port, "GET", "/geocoding/progress", other)["data"]["pending"] > 0:
                time.sleep(0.1)
            idle, stop = [], threading.Event()
            t = threading.Thread(target=list_latencies, args=(port, other, stop, idle))
            t.start()
            time.sleep(3)
            stop.set()
            t.join()

            text = subprocess.run([sys.executable, f"{root}/bench/server/gen_import_text.py", str(orders), "G"],
                                  capture_output=True, text=True, check=True).stdout
            asked_before = Fake.count
            busy, stop = [], threading.Event()
            t = threading.Thread(target=list_latencies, args=(port, other, stop, busy))
            start = time.perf_counter()
            call(port, "POST", "/os/import", importer, {"content": text, "sourceType": "copy_paste"})
            imported = time.perf_counter()
            t.start()
            seen = False  # the queue reads the imported orders in its own thread
            while True:
                p = call(port, "GET", "/geocoding/progress", importer)["data"]
                seen = seen or p["pending"] > 0
                if seen and p["pending"] == 0:
                    break
                time.sleep(0.05)
            done = time.perf_counter()
            stop.set()
            t.join()
            asked = Fake.count - asked_before
            queue_s = done - imported
            print("| orders | import | queue until all placed | per order | provider requests | "
                  "other user's list, idle p50 / p95 | meanwhile p50 / p95 |")
            print("|---|---|---|---|---|---|---|")
            print(f"| {orders:,} | {(imported - start) * 1000:.0f} ms | {queue_s:.1f} s | "
                  f"{queue_s * 1000 / orders:.1f} ms | {asked} | "
                  f"{statistics.median(idle):.1f} / {pct(idle, 0.95):.1f} ms | "
                  f"{statistics.median(busy):.1f} / {pct(busy, 0.95):.1f} ms |")
        finally:
            proc.terminate()
            proc.wait()
            fake.shutdown()


if __name__ == "__main__":
    main()
