#!/usr/bin/env python3
"""Checks the build's own link graph: a library links only libraries below it, only the
libraries of windows link Qt Widgets, and no library of the engine links the settings store.

usage: library_links.py SOURCE_DIR CMAKE [EXTRA_CMAKE_ARGS...]
Configures the tree afresh in a temporary folder with --graphviz and reads the graph."""
import os
import re
import subprocess
import sys
import tempfile

# Lower first: a library may link those of a lower layer, never one of its own or a higher one.
LAYERS = [
    ['sentinex_common'],
    ['sentinex_store'],
    ['sentinex_data', 'sentinex_echo', 'sentinex_widgets', 'sentiview_core'],
    ['sentinex_checks', 'sentinex_reports', 'alarmbox_window', 'sentiview_ui'],
    ['sentinex_servercsv', 'sentinex_walk'],
    ['sentinex_alerts'],
    ['sentinex_engine'],
    ['sentinex_settings', 'sentinex_metrics'],
    ['sentinex_metrics_endpoint'],
    ['sentinex_headless'],
    ['sentinex_shell'],
]
# The libraries of windows; any other library that reaches Qt Widgets is a fault.
WIDGET_LIBRARIES = {'sentinex_widgets', 'sentinex_shell', 'sentiview_ui', 'alarmbox_window'}
WIDGETS = 'Qt6::Widgets'
# The engine reads no settings store: it is handed what it needs.
ENGINE_LIBRARIES = {'sentinex_data', 'sentinex_echo', 'sentinex_checks', 'sentinex_reports', 'sentinex_walk',
                    'sentinex_alerts', 'sentinex_engine', 'sentinex_servercsv', 'sentinex_metrics'}
STORE = 'sentinex_store'


def read_graph(dot_text):
    names = dict(re.findall(r'"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"', dot_text))
    edges = {}
    for a, b in re.findall(r'"(node\d+)"\s*->\s*"(node\d+)"', dot_text):
        edges.setdefault(names[a], set()).add(names[b])
    return edges


def reached(edges, start):
    seen, todo = set(), [start]
    while todo:
        for b in edges.get(todo.pop(), ()):
            if b not in seen:
                seen.add(b)
                todo.append(b)
    return seen


def faults(edges):
    rank = {lib: i for i, layer in enumerate(LAYERS) for lib in layer}
    found = []
    for lib in sorted(rank):
        if lib not in edges and lib not in names_in(edges):
            found.append(f'{lib}: not in the build')
            continue
        for linked in sorted(edges.get(lib, ())):
            if linked in rank and rank[linked] >= rank[lib]:
                found.append(f'{lib} links {linked}, which is not below it')
        if lib not in WIDGET_LIBRARIES and WIDGETS in reached(edges, lib):
            found.append(f'{lib} reaches {WIDGETS} and is no library of windows')
        if lib in ENGINE_LIBRARIES and STORE in reached(edges, lib):
            found.append(f'{lib} reaches {STORE}: the engine reads no settings store')
    return found


def names_in(edges):
    return set(edges) | {b for bs in edges.values() for b in bs}


def main():
    source, cmake = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as build:
        dot = os.path.join(build, 'links.dot')
        subprocess.run([cmake, '-S', source, '-B', build, f'--graphviz={dot}', '-DSENTINEX_TESTS=OFF',
                        '-DSENTINEX_BENCH=OFF', *sys.argv[3:]], check=True, stdout=subprocess.DEVNULL)
        with open(dot, encoding='utf-8') as f:
            edges = read_graph(f.read())
    found = faults(edges)
    for line in found:
        print(line)
    if not found:
        print(f'{sum(len(v) for v in edges.values())} links checked')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
