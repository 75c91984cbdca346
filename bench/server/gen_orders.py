#!/usr/bin/env python3
"""Fills a user's account with service orders through the API, as the form would create them.

    gen_orders.py PORT TOKEN COUNT

Deterministic (fixed seed): customers, addresses, typologies, dates and money vary the way an
appraiser's year of orders does; about a fifth are moved on to other statuses.
Prints the number of orders created.
"""
import http.client
import json
import random
import sys

FIRST = ["Ana", "João", "Maria", "José", "Antônio", "Francisca", "Carlos", "Paulo", "Lúcia", "Pedro",
         "Luiz", "Márcia", "Fernanda", "Raimundo", "Sebastião", "Conceição", "Rafael", "Juliana"]
LAST = ["Silva", "Santos", "Oliveira", "Souza", "Rodrigues", "Ferreira", "Alves", "Pereira", "Lima",
        "Gomes", "Ribeiro", "Carvalho", "Araújo", "Melo", "Barbosa", "Conceição", "Nascimento"]
STREETS = ["Rua da Bahia", "Avenida Afonso Pena", "Rua Padre Eustáquio", "Rua dos Timbiras",
           "Avenida Amazonas", "Rua Espírito Santo", "Rua Pouso Alegre", "Avenida do Contorno"]
PLACES = [("Belo Horizonte", "Centro", "30160"), ("Belo Horizonte", "Savassi", "30140"),
          ("Contagem", "Eldorado", "32310"), ("Betim", "Angola", "32604"),
          ("Nova Lima", "Vila da Serra", "34006"), ("Sabará", "General Carneiro", "34710")]
PROPERTIES = ["Apartamento", "Casa térrea", "Casa geminada", "Lote urbano", "Sala comercial"]
MOVES = ["Em Andamento", "Em Andamento", "Pausada", "Assinatura Pendente", "Concluída", "Cancelada"]


def main():
    port, token, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    rnd = random.Random(2025)
    conn = http.client.HTTPConnection("127.0.0.1", port)
    headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}

    def call(method, path, body):
        conn.request(method, path, json.dumps(body), headers)
        res = conn.getresponse()
        data = res.read()
        if res.status >= 300:
            raise SystemExit(f"{method} {path} answered {res.status}: {data[:300]!r}")
        return json.loads(data)["data"]

    created = 0
    for i in range(count):
        city, hood, zip5 = rnd.choice(PLACES)
        month = 1 + i * 12 // count
        day = rnd.randint(1, 28)
        value = rnd.choice([650, 800, 950, 1200, 1500]) + rnd.choice([0, 0.5, 0.25])
        offset = rnd.choice([0, 0, 45.9, 80, 120.35])
        body = {
            "identifierNumber": f"{8000000 + i * 7:08d}",
            "typologyId": rnd.choice([1, 2, 3]),
            "number": f"{rnd.randint(1000, 9999)}.{rnd.randint(100, 999)}",
            "customer": f"{rnd.choice(FIRST)} {rnd.choice(LAST)} {rnd.choice(LAST)}",
            "customerDocument": f"{rnd.randint(100, 999)}.{rnd.randint(100, 999)}.{rnd.randint(100, 999)}-{rnd.randint(10, 99)}",
            "customerPhone": f"(31) 9{rnd.randint(1000, 9999)}-{rnd.randint(1000, 9999)}",
            "customerEmail": "",
            "property": f"{rnd.choice(PROPERTIES)} {rnd.randint(1, 500)}",
            "receiveDate": f"2025-{month:02d}-{day:02d}",
            "deadline": "",
            "deliveryDate": "",
            "inspectionDate": "",
            "finishDate": "",
            "inspectionTime": "",
            "inspectionStatus": rnd.choice(["", "pendente", "agendada"]),
            "value": f"{value:.2f}",
            "offsetValue": f"{offset:.2f}",
            "totalValue": repr(value + offset),
            "observation": rnd.choice(["", "", "Chave com o porteiro", "Ligar antes da visita"]),
            "description": "",
            "customerAddress": {
                "addressLine1": rnd.choice(STREETS),
                "number": str(rnd.randint(1, 3000)),
                "addressLine2": rnd.choice(["", "", "Apto 101", "Casa 2"]),
                "neighborhood": hood,
                "city": city,
                "state": "MG",
                "zipCode": f"{zip5}-{rnd.randint(0, 999):03d}",
            },
            "contact": {"name": rnd.choice(FIRST), "phone": "", "whatsapp": f"(31) 9{rnd.randint(1000, 9999)}-{rnd.randint(1000, 9999)}", "email": ""},
        }
        order = call("POST", "/api/os", body)
        created += 1
        if rnd.random() < 0.2:
            call("PATCH", f"/api/os/{order['id']}/status", {"status": rnd.choice(MOVES)})
    print(created)


if __name__ == "__main__":
    main()
