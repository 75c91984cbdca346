#!/usr/bin/env python3
"""Creates ROUTES routes of STOPS stops each for the user of TOKEN on the server at PORT: first
ROUTES × STOPS service orders with coordinates around São Paulo (fixed seed), then the routes
through POST /api/routes, each from a start address, on days spread over a year.
    gen_routes.py PORT TOKEN [ROUTES] [STOPS]"""
import json
import random
import sys
import urllib.request

port, token = sys.argv[1], sys.argv[2]
routes = int(sys.argv[3]) if len(sys.argv) > 3 else 500
stops = int(sys.argv[4]) if len(sys.argv) > 4 else 10
base = f"http://127.0.0.1:{port}/api"
rng = random.Random(2025)


def post(path, body):
    req = urllib.request.Request(base + path, data=json.dumps(body).encode(), method="POST",
                                 headers={"Content-Type": "application/json", "Authorization": f"Bearer {token}"})
    with urllib.request.urlopen(req) as res:
        return json.load(res)["data"]


customers = ["Maria Silva", "João Souza", "Ana Costa", "Pedro Santos", "Carla Lima", "Rafael Alves"]
for r in range(routes):
    ids = []
    for s in range(stops):
        lat = -23.55 + rng.uniform(-0.15, 0.15)
        lng = -46.63 + rng.uniform(-0.15, 0.15)
        order = post("/os", {
            "typologyId": rng.choice([1, 2, 3]),
            "customer": rng.choice(customers),
            "receiveDate": "2025-03-10",
            "customerAddress": {"addressLine1": f"Rua {r}-{s}", "number": str(s + 1), "city": "São Paulo",
                                "state": "SP", "latitude": f"{lat:.6f}", "longitude": f"{lng:.6f}"},
            "latitude": f"{lat:.6f}",
            "longitude": f"{lng:.6f}",
        })
        ids.append(order["id"])
    post("/routes", {
        "startDate": f"2025-{1 + r % 12:02d}-{1 + r % 28:02d}",
        "startTime": "08:00", "endTime": "18:00", "visitDurationMinutes": 30,
        "vehiclePlate": "ABC1D23", "routeDescription": f"Rota {r}", "useUserAddress": False,
        "startAddress": {"addressLine1": "Av. Paulista", "number": "1000", "city": "São Paulo", "state": "SP",
                         "zipCode": "01310-100", "latitude": "-23.5650", "longitude": "-46.6520"},
        "serviceOrderIds": ids, "optimizedOrder": True,
    })
print(routes)
