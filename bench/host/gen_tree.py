#!/usr/bin/env python3
"""Generates benchmark trees for the folder commands.

scan BASE USER COUNT        COUNT service-order folders under BASE/USER/year/month, each with a marker
merge SRC DST FILES         FILES small files in nested folders under SRC, and a DST that already holds
                            a tenth of the same folders and, in those, 3 files in 50 of the same names (600 of 100,000)
"""
import os
import sys


def scan(base, user, count):
    years, months = ["2024", "2025"], ["JANEIRO", "FEVEREIRO", "MARCO", "ABRIL", "MAIO", "JUNHO",
                                       "JULHO", "AGOSTO", "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"]
    for i in range(count):
        y, m = years[i % 2], months[(i // 2) % 12]
        os_dir = os.path.join(base, user, y, m, f"{100000 + i} - B437 - Contagem - Centro - Rua A")
        os.makedirs(os.path.join(os_dir, "FOTOS VISTORIA" if i % 3 else "LAUDOS"), exist_ok=True)


def merge(src, dst, files):
    per_leaf = 50
    for i in range(files):
        leaf = i // per_leaf
        folder = os.path.join(src, f"2025", f"M{leaf // 40:02d}", f"{leaf} - OS", "FOTOS VISTORIA")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"foto{i % per_leaf:03d}.jpg"), "wb") as f:
            f.write(b"x" * 64)
        if leaf % 10 == 0:
            target = folder.replace(src, dst, 1)
            os.makedirs(target, exist_ok=True)
            if i % 20 == 0:
                with open(os.path.join(target, f"foto{i % per_leaf:03d}.jpg"), "wb") as f:
                    f.write(b"old")


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "scan":
        scan(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif kind == "merge":
        merge(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        sys.exit(__doc__)
