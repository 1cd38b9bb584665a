#!/usr/bin/env python3
"""Checks that every target of a build includes only headers of targets it links.

    scripts/check-layers.py BUILD_DIR

The layer libraries' link lines (the CMakeLists files) are the architecture; a static library
does not stop its sources from including a header of a layer above it, so this check does. It
reads what each object file of Quorbel's own targets really included (ninja's dependency log)
and which targets each target may use (CMake's dependency graph), and fails on any include of a
header that belongs to a target outside that set:
- a project header belongs to the target that compiles its .cpp; a header without one belongs
  to the lowest target that includes it, so every other includer must link that one;
- a JUCE module header belongs to the project's JUCE library that compiles that module; STK
  and libpcap headers to their libraries.
A target may use what it links directly (privately or publicly) and what those link publicly.
"""

import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict

JUCE_MODULE = re.compile(r"/juce/modules/(juce_[a-z_]+)/")


def dependency_graph(build_dir):
    """Target name -> list of (dependency name, propagates) from cmake --graphviz."""
    with tempfile.TemporaryDirectory() as scratch:
        dot = os.path.join(scratch, "targets.dot")
        subprocess.run(["cmake", "--graphviz=" + dot, "."], cwd=build_dir, check=True,
                       stdout=subprocess.DEVNULL)
        text = open(dot, encoding="utf-8").read()
    names = {}
    for node, label in re.findall(r'"(node\d+)" \[ label = "([^"\\]+)', text):
        names[node] = label
    edges = defaultdict(list)
    for source, target, style in re.findall(r'"(node\d+)" -> "(node\d+)"(?: \[[^\]]*style = (\w+))?', text):
        # solid: PUBLIC, dashed: INTERFACE (both pass on), dotted: PRIVATE (stays)
        edges[names[source]].append((names[target], style != "dotted"))
    return edges


def usable_targets(target, edges):
    """What target may include: itself, its direct links, and their public links, transitively."""
    usable = {target}
    pending = [name for name, _ in edges.get(target, [])]
    while pending:
        name = pending.pop()
        if name in usable:
            continue
        usable.add(name)
        pending.extend(dep for dep, passes in edges.get(name, []) if passes)
    return usable


def object_dependencies(build_dir):
    """(target, source file, [included files]) for every object in ninja's dependency log."""
    output = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"], check=True,
                            capture_output=True, text=True).stdout
    objects = []
    for block in output.split("\n\n"):
        lines = block.strip().splitlines()
        if not lines or "#deps" not in lines[0]:
            continue
        match = re.search(r"CMakeFiles/([^/]+)\.dir/", lines[0])
        if not match:
            continue
        paths = [os.path.realpath(os.path.join(build_dir, line.strip())) for line in lines[1:]]
        objects.append((match.group(1), paths[0], paths[1:]))
    return objects


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build_dir = os.path.realpath(sys.argv[1])
    source_dir = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    edges = dependency_graph(build_dir)
    objects = [(target, source, included) for target, source, included in object_dependencies(build_dir)
               if target.startswith(("quorbel", "Quorbel", "decoder-fuzzer"))
               and not target.startswith("quorbel-juce")]

    def project_path(path):
        if path.startswith(source_dir + os.sep) and not path.startswith(build_dir + os.sep):
            return os.path.relpath(path, source_dir)
        return None

    # Project sources: the target that compiles each .cpp.
    compiled_by = defaultdict(set)
    for target, source, _ in objects:
        relative = project_path(source)
        if relative:
            compiled_by[relative].add(target)

    usable = {target: usable_targets(target, edges) for target, _, _ in objects}

    # Each JUCE module is compiled into one of the project's JUCE libraries, which links the
    # module privately and passes its headers on: the module's headers belong to that library.
    juce_library = {module: library for library, links in edges.items() if library.startswith("quorbel-juce")
                    for module, _ in links if module.startswith("juce_")}

    def lowest(targets):
        """The one target that all the others may use, or None."""
        for candidate in sorted(targets):
            if all(candidate in usable.get(other, {other}) for other in targets):
                return candidate
        return None

    includers = defaultdict(set)
    for target, _, included in objects:
        for path in included:
            relative = project_path(path)
            if relative and relative.endswith(".h"):
                includers[relative].add(target)

    problems = []

    def owner(path):
        relative = project_path(path)
        if relative is not None:
            if not relative.endswith(".h") or relative.startswith(("tests/", "bench/", "fuzz/")):
                return None  # the test and benchmark programs' own helpers
            implementation = relative[:-2] + ".cpp"
            owners = compiled_by.get(implementation) or includers[relative]
            found = lowest(owners)
            if found is None:
                problems.append("%s is used by %s, none of which the others link: it belongs below them all"
                                % (relative, ", ".join(sorted(owners))))
            return found
        module = JUCE_MODULE.search(path)
        if module:
            return juce_library.get(module.group(1), module.group(1))
        if "/include/stk/" in path:
            return next((name for name in edges if name.endswith("/libstk.so")), None)
        if re.search(r"/include/pcap(\.h|/)", path):
            return next((name for name in edges if name.endswith("/libpcap.so")), None)
        return None

    owners = {}
    reported = set()
    for target, source, included in objects:
        for path in included:
            if path not in owners:
                owners[path] = owner(path)
            belongs_to = owners[path]
            if belongs_to and belongs_to not in usable[target] and (source, belongs_to) not in reported:
                reported.add((source, belongs_to))  # the first such header is enough
                problems.append("%s (%s) includes %s, which belongs to %s: %s does not link it"
                                % (project_path(source) or source, target, project_path(path) or path,
                                   belongs_to, target))

    for problem in sorted(set(problems)):
        print("check-layers: " + problem)
    if problems:
        sys.exit(1)
    print("check-layers: %d objects of %d targets include only what their targets link"
          % (len(objects), len(usable)))


if __name__ == "__main__":
    main()
