#!/usr/bin/env python3
"""Writes the parser benchmark corpus to bench/corpus/ (deterministic).

  k8s.yaml        a multi-document stream of small Kubernetes-like manifests
                  with comments
  records.yaml    one large block sequence of flat records
  scalars.yaml    one document of literal and folded block scalars with comments

Usage: python3 bench/make_corpus.py [--mb N]   (about N MB per file, default 4)
"""
import argparse
import os
import random

WORDS = ("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi "
         "omicron pi rho sigma tau upsilon phi chi psi omega server client request "
         "response cache index shard replica volume secret config network ingress").split()


def word(rng):
    return rng.choice(WORDS)


def sentence(rng, n):
    return " ".join(word(rng) for _ in range(n))


def manifest(rng, i):
    name = f"{word(rng)}-{word(rng)}-{i}"
    replicas = rng.randint(1, 9)
    lines = [
        "---",
        f"# {sentence(rng, 6)}",
        "apiVersion: apps/v1",
        "kind: Deployment",
        "metadata:",
        f"  name: {name}",
        f"  namespace: {word(rng)}",
        "  labels:",
        f"    app: {word(rng)}",
        f"    tier: {word(rng)}  # {sentence(rng, 3)}",
        "  annotations:",
        f"    description: \"{sentence(rng, 8)}\"",
        "spec:",
        f"  replicas: {replicas}",
        "  selector:",
        "    matchLabels:",
        f"      app: {word(rng)}",
        "  template:",
        "    spec:",
        "      containers:",
    ]
    for c in range(rng.randint(1, 3)):
        lines += [
            f"        - name: {word(rng)}-{c}",
            f"          image: registry.example.com/{word(rng)}:"
            f"{rng.randint(1, 30)}.{rng.randint(0, 9)}",
            "          ports:",
            f"            - containerPort: {rng.randint(1000, 9999)}",
            "              protocol: TCP",
            "          env:",
        ]
        for _ in range(rng.randint(1, 4)):
            lines.append(f"            - {{name: {word(rng).upper()}_{word(rng).upper()}, "
                         f"value: '{sentence(rng, 2)}'}}")
        lines += [
            "          resources:",
            f"            limits: {{cpu: {rng.randint(100, 900)}m, "
            f"memory: {rng.randint(64, 512)}Mi}}",
            "          # probes",
            "          args: [\"--verbose\", \"--port=8080\", --log-level, info]",
        ]
    return "\n".join(lines) + "\n"


def record(rng, i):
    return (f"- id: {i}\n"
            f"  name: {word(rng)} {word(rng)}\n"
            f"  email: {word(rng)}.{word(rng)}@example.com\n"
            f"  active: {rng.choice(['true', 'false'])}\n"
            f"  score: {rng.uniform(0, 100):.3f}\n"
            f"  city: {word(rng).capitalize()}\n"
            f"  note: \"{sentence(rng, 5)}\"\n")


def scalar_doc_entry(rng, i):
    style = rng.choice(["|", ">", "|-", ">+"])
    body = "\n".join("  " + sentence(rng, rng.randint(4, 12)) for _ in range(rng.randint(2, 8)))
    return (f"# entry {i}: {sentence(rng, 4)}\n"
            f"entry_{i}: {style}\n{body}\n\n")


def write(path, target, make):
    rng = random.Random(1234)
    size = 0
    i = 0
    with open(path, "w", encoding="utf-8") as out:
        while size < target:
            text = make(rng, i)
            out.write(text)
            size += len(text.encode("utf-8"))
            i += 1
    print(f"{path}: {size} bytes")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mb", type=float, default=4.0)
    args = parser.parse_args()
    target = int(args.mb * 1024 * 1024)
    here = os.path.dirname(os.path.abspath(__file__))
    corpus = os.path.join(here, "corpus")
    os.makedirs(corpus, exist_ok=True)
    write(os.path.join(corpus, "k8s.yaml"), target, manifest)
    write(os.path.join(corpus, "records.yaml"), target, record)
    write(os.path.join(corpus, "scalars.yaml"), target, scalar_doc_entry)


if __name__ == "__main__":
    main()
