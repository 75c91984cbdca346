#!/usr/bin/env python3
"""Writes one import text holding N realistic orders (every field the parser reads), separated by
dashes, with identifiers PREFIX-00001... so that repeated runs do not collide.
   gen_import_text.py N PREFIX > text.txt"""
import random
import sys

n, prefix = int(sys.argv[1]), sys.argv[2]
rng = random.Random(7)
names = ['Maria da Conceição Souza', 'João Pereira Lima', 'Ana Beatriz Silva', 'Carlos Eduardo Alves', 'Rita de Cássia Rocha']
streets = ['Rua das Palmeiras', 'Avenida Paulista', 'Rua XV de Novembro', 'Travessa São José', 'Alameda Santos']
places = [('São Paulo', 'SP', 'Jardim Paulista'), ('Santos', 'SP', 'Gonzaga'), ('Recife', 'PE', 'Boa Viagem'), ('Belo Horizonte', 'MG', 'Savassi')]
out = []
for i in range(1, n + 1):
    city, uf, hood = rng.choice(places)
    out.append(f"""ORDEM DE SERVIÇO
Número da OS: {prefix}-{i:05d}
Referência: 2024/03-{i:04d}
Tipologia: {rng.choice(['A413', 'B437', 'B438'])} - Avaliação
Data de recebimento: {rng.randint(1, 28):02d}/03/2024
Prazo: 10 dias
Proponente: {rng.choice(names)}
CPF: {rng.randint(100, 999)}.{rng.randint(100, 999)}.{rng.randint(100, 999)}-{rng.randint(10, 99)}
Telefone: (11) 3{rng.randint(100, 999)}-{rng.randint(1000, 9999)}
Celular: (11) 9{rng.randint(1000, 9999)}-{rng.randint(1000, 9999)}
E-mail: cliente{i}@example.com.br
Imóvel: Apartamento residencial, {rng.randint(1, 4)} dormitórios
Endereço: {rng.choice(streets)}
Número: {rng.randint(1, 3000)}
Complemento: Apto {rng.randint(1, 200)}
Bairro: {hood}
Cidade/UF: {city}/{uf}
CEP: {rng.randint(10000, 99999)}-{rng.randint(100, 999)}
Vistoria agendada: {rng.randint(1, 28):02d}/04/2024 às 14h30
Honorários: R$ 1.{rng.randint(100, 999)},00
Deslocamento: R$ {rng.randint(50, 300)},50
Observações: Chaves com o porteiro.
Ligar antes da visita.
""")
sys.stdout.write('-----\n'.join(out))
