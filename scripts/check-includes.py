#!/usr/bin/env python3
"""Checks every `#include "..."` in src/, tests/, bench/, tools/ and fuzz/ against the
CMake targets, and the targets against the layers.

  python3 scripts/check-includes.py                 # configures build-includes/ and checks
  python3 scripts/check-includes.py --build build   # reads (and refreshes) an existing build

Rules (docs/CODE.md):
  include  A file may include a header of its own target, of a target that its
           target declares (target_link_libraries, pc_library DEPS / PRIVATE_DEPS,
           pc_test DEPS), or of a target that one of those publishes, through
           PUBLIC dependencies all the way down: what the linker is promised.
           A PRIVATE dependency of a dependency does not count. With --direct
           only targets the including target names itself count (stricter; it
           reports every math/core header reached through a PUBLIC chain).
  layer    A platform target never depends on a game target, nor on a platform
           target of a layer above its own (kPlatformLayers, lowest first).
  cycle    The declared dependencies between our targets form no cycle.

The targets come from <build>/pc-targets.json, which every CMake configure writes
(pc_write_target_manifest in cmake/PatrolCity.cmake). A header belongs to the
target that lists it or its .cpp, otherwise to the target(s) of the nearest folder
above it that has one. Header-only test fixtures (owned only by test or benchmark
programs) may be shared between test programs; their own includes are checked
against the programs of their folder.

Known violations being fixed are listed in scripts/include-allowlist.txt, one per
line, each with a comment:
  <target or file> -> <target>    an include or layer violation of that pair
  cycle <target> <target> ...     a cycle through exactly these targets
One line is printed per violation; the exit status is 1 when any is not allowed.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

# Platform layers, lowest first. A platform target may use its own layer (a
# backend such as render/gl uses render) and the layers before it. Presentation
# (render, ui) sits below simulation (physics, vehicle): data is published down
# to what draws it, never read up from it.
kPlatformLayers = [
    "math", "core", "files", "store", "net", "os", "device", "input", "audio",
    "render", "ui", "anim", "physics", "nav", "vehicle", "ads", "systems", "desktop",
]

kScanFolders = ["src", "tests", "bench", "tools", "fuzz"]
kSourceExtensions = (".h", ".hpp", ".hh", ".inl", ".cpp", ".cc", ".cxx")
kIncludeRe = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def Fail(message):
    print(f"check-includes: {message}", file=sys.stderr)
    sys.exit(2)


def Configure(repo, build):
    command = ["cmake", "-S", repo, "-B", build, "-DPC_BUILD_TESTS=ON", "-DPC_BUILD_BENCH=ON"]
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")) and shutil.which("ninja"):
        command += ["-G", "Ninja"]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout)
        Fail(f"cmake configure of {build} failed")


class Target:
    def __init__(self, entry, repo):
        self.name = entry["name"]
        self.type = entry["type"]
        self.dir = os.path.normpath(entry["dir"])
        self.rel = os.path.relpath(self.dir, repo)
        self.sources = set()
        for s in entry["sources"]:
            if "$<" in s:
                continue
            path = s if os.path.isabs(s) else os.path.join(self.dir, s)
            self.sources.add(os.path.normpath(path))
        self.links = []  # every library it declares, PUBLIC and PRIVATE
        for link in entry["links"]:
            if link.startswith("::@") or "$<" in link:
                continue
            self.links.append(link)
        self.public = []
        for link in entry["interface"]:
            if link.startswith("::@") or "$<" in link:
                continue
            self.public.append(link)
        if self.type == "INTERFACE_LIBRARY":
            self.links = list(self.public)  # all it has are usage requirements
        self.includeDirs = [os.path.normpath(d) for d in entry.get("include_dirs", []) if "$<" not in d]

    @property
    def isProgram(self):
        return self.type == "EXECUTABLE"

    @property
    def platformLayer(self):
        parts = self.rel.split(os.sep)
        if len(parts) >= 2 and parts[0] == "src" and parts[1] == "platform":
            return parts[2] if len(parts) > 2 else ""
        return None

    @property
    def isGame(self):
        parts = self.rel.split(os.sep)
        return parts[0] == "src" and (len(parts) < 2 or parts[1] != "platform")


class Checker:
    def __init__(self, repo, manifest, allowlist, direct):
        self.repo = repo
        self.direct = direct
        self.allowedCache = {}
        self.targets = {}
        for entry in manifest["targets"]:
            t = Target(entry, repo)
            if t.rel == "." or t.rel.startswith(".."):
                continue  # wrappers of third-party libraries live in the top folder
            self.targets[t.name] = t
        for t in self.targets.values():
            t.links = [l for l in t.links if l in self.targets]
            t.public = [l for l in t.public if l in self.targets]
        self.byDir = {}
        self.bySource = {}
        self.byStem = {}
        for t in self.targets.values():
            self.byDir.setdefault(t.dir, []).append(t)
            for s in t.sources:
                self.bySource.setdefault(s, []).append(t)
                self.byStem.setdefault(os.path.splitext(s)[0], []).append(t)
        self.allow = allowlist
        self.used = set()
        self.violations = []

    def Rel(self, path):
        return os.path.relpath(path, self.repo)

    def Owners(self, path):
        if path in self.bySource:
            return self.bySource[path]
        stem = os.path.splitext(path)[0]
        if stem in self.byStem:
            return self.byStem[stem]
        folder = os.path.dirname(path)
        while folder.startswith(self.repo) and folder != self.repo:
            if folder in self.byDir:
                return self.byDir[folder]
            folder = os.path.dirname(folder)
        return []

    def Report(self, keys, message):
        for key in keys:
            if key in self.allow:
                self.used.add(key)
                return
        self.violations.append(message)

    def Resolve(self, include, fromFile, owners):
        candidates = [os.path.dirname(fromFile)]
        for t in owners:
            candidates += t.includeDirs
        candidates += [os.path.join(self.repo, d) for d in ("src", "tests/support", "tests", "tools", "bench", ".")]
        for base in candidates:
            path = os.path.normpath(os.path.join(base, include))
            if os.path.isfile(path):
                return path
        return None

    def Allowed(self, target):
        if target.name in self.allowedCache:
            return self.allowedCache[target.name]
        allowed = {target.name, *target.links}
        if not self.direct:
            queue = list(target.links)
            while queue:
                for dep in self.targets[queue.pop()].public:
                    if dep not in allowed:
                        allowed.add(dep)
                        queue.append(dep)
        self.allowedCache[target.name] = allowed
        return allowed

    def CheckIncludes(self):
        for folder in kScanFolders:
            for root, dirs, files in os.walk(os.path.join(self.repo, folder)):
                dirs.sort()
                for name in sorted(files):
                    if name.endswith(kSourceExtensions):
                        self.CheckFile(os.path.join(root, name))

    def CheckFile(self, path):
        owners = self.Owners(path)
        rel = self.Rel(path)
        if not owners:
            if rel.startswith("src" + os.sep):
                self.Report([rel], f"{rel}: belongs to no target")
            return
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            m = kIncludeRe.match(line)
            if not m:
                continue
            header = self.Resolve(m.group(1), path, owners)
            if header is None or not header.startswith(self.repo + os.sep):
                continue
            headerOwners = self.Owners(header)
            if not headerOwners:
                self.Report([self.Rel(header)], f"{rel}:{number}: includes \"{m.group(1)}\", which belongs to no target")
                continue
            names = {t.name for t in headerOwners}
            if any(names & self.Allowed(t) for t in owners):
                continue
            # A header-only fixture of the tests, shared by test programs.
            if all(t.isProgram for t in headerOwners) and all(t.isProgram for t in owners):
                continue
            owner = sorted(names)[0]
            including = sorted(t.name for t in owners)
            keys = [f"{rel} -> {n}" for n in sorted(names)]
            keys += [f"{i} -> {n}" for i in including for n in sorted(names)]
            self.Report(keys, f"{rel}:{number}: includes \"{m.group(1)}\" of {owner}, "
                              f"which {' / '.join(including)} does not declare")

    def CheckLayers(self):
        for t in sorted(self.targets.values(), key=lambda t: t.name):
            layer = t.platformLayer
            if layer is None:
                continue
            for dep in t.links:
                d = self.targets[dep]
                if d.isGame:
                    self.Report([f"{t.name} -> {d.name}"],
                                f"layer: platform target {t.name} ({t.rel}) depends on game target {d.name} ({d.rel})")
                    continue
                depLayer = d.platformLayer
                if depLayer is None:
                    continue
                if layer not in kPlatformLayers or depLayer not in kPlatformLayers:
                    missing = layer if layer not in kPlatformLayers else depLayer
                    self.Report([f"{t.name} -> {d.name}"],
                                f"layer: src/platform/{missing} has no place in kPlatformLayers of scripts/check-includes.py")
                    continue
                if kPlatformLayers.index(depLayer) > kPlatformLayers.index(layer):
                    self.Report([f"{t.name} -> {d.name}"],
                                f"layer: {t.name} ({layer}) depends on {d.name} ({depLayer}), a layer above it")

    def CheckCycles(self):
        # Tarjan's strongly connected components over the declared dependencies.
        index = {}
        low = {}
        stack = []
        onStack = set()
        components = []
        counter = [0]

        def Visit(v):
            index[v] = low[v] = counter[0]
            counter[0] += 1
            stack.append(v)
            onStack.add(v)
            for w in self.targets[v].links:
                if w not in index:
                    Visit(w)
                    low[v] = min(low[v], low[w])
                elif w in onStack:
                    low[v] = min(low[v], index[w])
            if low[v] == index[v]:
                component = []
                while True:
                    w = stack.pop()
                    onStack.discard(w)
                    component.append(w)
                    if w == v:
                        break
                if len(component) > 1:
                    components.append(sorted(component))

        sys.setrecursionlimit(10000)
        for v in sorted(self.targets):
            if v not in index:
                Visit(v)
        for component in components:
            path = self.CyclePath(component)
            self.Report(["cycle " + " ".join(component)], "cycle: " + " -> ".join(path))

    def CyclePath(self, component):
        # One concrete loop through the component, for the message.
        members = set(component)
        start = component[0]
        previous = {start: None}
        queue = [start]
        while queue:
            v = queue.pop(0)
            for w in self.targets[v].links:
                if w == start:
                    path = [v]
                    while previous[path[-1]] is not None:
                        path.append(previous[path[-1]])
                    return list(reversed(path)) + [start]
                if w in members and w not in previous:
                    previous[w] = v
                    queue.append(w)
        return component


def ReadAllowlist(path):
    allow = {}
    if not os.path.exists(path):
        return allow
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            text = " ".join(text.split())
            allow[text] = number
    return allow


def main():
    repo = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(repo, "build-includes"),
                        help="build folder to configure and read (default: build-includes/)")
    parser.add_argument("--no-configure", action="store_true",
                        help="read <build>/pc-targets.json as it is")
    parser.add_argument("--direct", action="store_true",
                        help="count only the targets the including target declares itself")
    parser.add_argument("--allowlist", default=os.path.join(repo, "scripts", "include-allowlist.txt"))
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    if not args.no_configure:
        Configure(repo, build)
    manifestPath = os.path.join(build, "pc-targets.json")
    if not os.path.exists(manifestPath):
        Fail(f"{manifestPath} is missing: configure the build first")
    with open(manifestPath, encoding="utf-8") as f:
        manifest = json.load(f)
    if os.path.normpath(manifest["source_dir"]) != repo:
        Fail(f"{build} is a build of {manifest['source_dir']}, not of {repo}")

    checker = Checker(repo, manifest, ReadAllowlist(args.allowlist), args.direct)
    checker.CheckIncludes()
    checker.CheckLayers()
    checker.CheckCycles()

    for v in checker.violations:
        print(v)
    for key, number in sorted(checker.allow.items(), key=lambda kv: kv[1]):
        if key not in checker.used:
            print(f"note: {os.path.relpath(args.allowlist, repo)}:{number}: \"{key}\" no longer happens; remove it")
    allowed = len(checker.used)
    if checker.violations:
        print(f"check-includes: {len(checker.violations)} violation(s)"
              f"{f', {allowed} known one(s) allowed' if allowed else ''}")
        return 1
    print(f"check-includes: {len(checker.targets)} targets, no violations"
          f"{f' ({allowed} known one(s) allowed)' if allowed else ''}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
