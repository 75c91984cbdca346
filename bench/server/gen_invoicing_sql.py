#!/usr/bin/env python3
"""SQL that fills one user's account with a year of orders and expenses for the invoicing report.

    gen_invoicing_sql.py USER_ID ORDERS EXPENSES > fill.sql

Deterministic (fixed seed). Orders spread over the twelve months of 2025; about half are completed
("Concluída") with a finish date in their month, a third of those marked invoiced; fee, allowance
and stored total vary as forms and imports leave them. Expenses spread over the same year, some on
orders, some on routes. Plain multi-row INSERTs that SQLite and PostgreSQL both run.
"""
import random
import sys

STATUSES = ["Recebida", "Em Andamento", "Pausada", "Assinatura Pendente", "Cancelada"]


def money(rnd, choices):
    return rnd.choice(choices)


def main():
    user, orders, expenses = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    rnd = random.Random(2025)
    out = sys.stdout
    out.write("BEGIN;\n")
    batch = 500
    for start in range(0, orders, batch):
        rows = []
        for i in range(start, min(orders, start + batch)):
            month = 1 + i % 12
            day = rnd.randint(1, 28)
            completed = rnd.random() < 0.5
            status = "Concluída" if completed else rnd.choice(STATUSES)
            finish = f"'2025-{month:02d}-{day:02d}'" if completed else "NULL"
            value = money(rnd, [65000, 80000, 95000, 120000, 150025])
            offset = money(rnd, [None, 0, 4590, 8000, 12035])
            total = value + (offset or 0)
            if rnd.random() < 0.05:  # imported with a total only
                value, offset = None, None
            invoiced = "TRUE" if completed and rnd.random() < 0.33 else "FALSE"
            sql_int = lambda v: "NULL" if v is None else str(v)
            rows.append(
                f"({user}, 'BENCH-{i:06d}', '2025-{month:02d}', '{status}', 'Cliente {i}', "
                f"'2025-{month:02d}-{day:02d}', {finish}, {sql_int(value)}, {sql_int(offset)}, {total}, {invoiced}, 0, 0)"
            )
        out.write(
            "INSERT INTO service_orders (user_id, identifier_number, reference_month, status, customer, receive_date, "
            "finish_date, value_cents, offset_value_cents, total_value_cents, is_invoiced, created_at, updated_at) VALUES\n"
            + ",\n".join(rows)
            + ";\n"
        )
    for start in range(0, expenses, batch):
        rows = []
        for i in range(start, min(expenses, start + batch)):
            month = 1 + i % 12
            day = rnd.randint(1, 28)
            on_route = rnd.random() < 0.3
            order = "NULL" if on_route else f"(SELECT id FROM service_orders WHERE user_id = {user} AND identifier_number = 'BENCH-{rnd.randrange(orders):06d}')"
            route = str(rnd.randint(1, 200)) if on_route else "NULL"
            rows.append(
                f"({user}, {order}, {route}, {rnd.randint(1, 9)}, 'Despesa {i}', '2025-{month:02d}-{day:02d}', "
                f"{rnd.choice([1000, 2550, 4590, 12000, 35])}, 0, 0)"
            )
        out.write(
            "INSERT INTO expenses (user_id, service_order_id, route_id, category_id, name, expense_date, amount_cents, "
            "created_at, updated_at) VALUES\n" + ",\n".join(rows) + ";\n"
        )
    out.write("COMMIT;\n")


if __name__ == "__main__":
    main()
