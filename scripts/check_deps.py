#!/usr/bin/env python3
"""Checks that the Debian packages a configured build found are all installed by the set-up.

Reads a CMake cache and takes every file or folder the configure found on the system: the
package folders (`*_DIR`), the libraries pkg-config gave (`pkgcfg_lib_*`) and every other
found file (programs, libraries). Each is owned by a Debian package (`dpkg-query -S`); the
check fails, naming them, when an owner is neither listed nor a dependency (Depends or
Pre-Depends, followed through the installed packages) of a listed package. A build that found
something on this machine that the set-up does not install would fail on a fresh one.

Usage: check_deps.py CMakeCache.txt PACKAGE...
"""

import os
import re
import subprocess
import sys

# Files CMake's own modules look for on the way without needing them: FindOpenGL, which Qt's
# GUI configuration calls, looks for EGL and GLU, neither of which Qt asks for. Whatever
# this machine happens to have there says nothing about what the build needs.
OPTIONAL_FINDS = {"OPENGL_egl_LIBRARY", "OPENGL_glu_LIBRARY"}

# A cache entry: `NAME:TYPE=VALUE`.
CACHE_ENTRY = re.compile(r"^([A-Za-z0-9_.+-]+):([A-Z]+)=(.*)$")


def found_paths(cache_file):
    """The absolute paths a configure found on the system (entries of type PATH or FILEPATH),
    outside its own source and build folders."""
    entries = {}
    with open(cache_file, encoding="utf-8", errors="replace") as cache:
        for line in cache:
            match = CACHE_ENTRY.match(line.rstrip("\n"))
            if match:
                entries[match.group(1)] = (match.group(2), match.group(3))
    own = [os.path.realpath(entries[key][1])
           for key in ("CMAKE_HOME_DIRECTORY", "CMAKE_CACHEFILE_DIR") if key in entries]
    own.append(os.path.realpath(os.path.dirname(os.path.abspath(cache_file))))
    paths = {}
    for name, (kind, value) in entries.items():
        if kind not in ("PATH", "FILEPATH") or not value.startswith("/"):
            continue
        if name.startswith("CMAKE_INSTALL_") or name in OPTIONAL_FINDS:
            continue
        if not os.path.exists(value):
            continue
        real = os.path.realpath(value)
        if any(real == folder or real.startswith(folder + os.sep) for folder in own):
            continue
        paths[name] = value
    return paths


def candidates(path):
    """`path` as dpkg may have recorded it: itself, its link target, and each under Debian's
    merged /usr, where dpkg may know a file as /lib/... rather than /usr/lib/..."""
    found = []
    for name in (path, os.path.realpath(path)):
        for variant in (name, name[len("/usr"):] if name.startswith("/usr/") else "/usr" + name):
            if variant not in found:
                found.append(variant)
    return found


def owners(paths):
    """The installed packages that own each of `paths` (an empty list for none), asked of dpkg
    in one call."""
    asked = sorted({c for path in paths for c in candidates(path)})
    result = subprocess.run(["dpkg-query", "-S", *asked], capture_output=True, text=True)
    owned_by = {}
    for line in result.stdout.splitlines():
        if line.startswith("diversion by") or ": " not in line:
            continue
        packages, owned = line.rsplit(": ", 1)
        owned_by[owned] = [package.split(":")[0] for package in packages.split(", ")]
    answer = {}
    for path in paths:
        answer[path] = next((owned_by[c] for c in candidates(path) if c in owned_by), [])
    return answer


def installed_graph():
    """Each installed package's dependencies (alternatives as lists), what provides each
    virtual package, and the essential packages, which every Debian system has."""
    fields = ("${Package}\\t${db:Status-Abbrev}\\t${Essential}\\t${Provides}\\t${Pre-Depends}\\t"
              "${Depends}\\n")
    listing = subprocess.run(["dpkg-query", "-W", "-f=" + fields], capture_output=True,
                             text=True, check=True).stdout
    depends, providers, essential = {}, {}, []

    def names(text):
        for name in text.split(","):
            name = name.strip()
            if name:
                yield re.split(r"[\s(:]", name, maxsplit=1)[0]

    for line in listing.splitlines():
        package, status, is_essential, provides, pre_depends, plain = (
            line.split("\t") + [""] * 6)[:6]
        if not status.startswith("ii"):
            continue
        if is_essential == "yes":
            essential.append(package)
        for virtual in names(provides):
            providers.setdefault(virtual, set()).add(package)
        alternatives = []
        for clause in (pre_depends + "," + plain).split(","):
            choices = [n for part in clause.split("|") for n in names(part)]
            if choices:
                alternatives.append(choices)
        depends[package] = alternatives
    return depends, providers, essential


def closure(listed, depends, providers):
    """Every installed package the listed ones pull in, each with the listed package it came
    through."""
    through = {}
    queue = []
    for package in listed:
        if package in depends and package not in through:
            through[package] = package
            queue.append(package)
    while queue:
        package = queue.pop()
        for choices in depends.get(package, []):
            for name in choices:
                for real in [name] + sorted(providers.get(name, ())):
                    if real in depends and real not in through:
                        through[real] = through[package]
                        queue.append(real)
    return through


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    cache_file, listed = argv[1], argv[2:]
    depends, providers, essential = installed_graph()
    through = closure(listed + essential, depends, providers)
    missing, unowned, report = {}, [], {}
    paths = found_paths(cache_file)
    owned = owners(list(paths.values()))
    for name, path in sorted(paths.items()):
        packages = owned[path]
        if not packages:
            unowned.append(f"{name}={path}")
            continue
        covered = [p for p in packages if p in through]
        if covered:
            package = covered[0]
            report[package] = through[package]
        else:
            missing.setdefault(packages[0], []).append(f"{name}={path}")
    for package, source in sorted(report.items()):
        how = ("essential" if source in essential else
               "listed" if package == source else f"through {source}")
        print(f"  {package} ({how})")
    if unowned:
        print("The configure found files that no Debian package installed, which a fresh "
              "machine will not have:\n    " + "\n    ".join(unowned), file=sys.stderr)
    if missing:
        lines = [f"{package}: {', '.join(found)}" for package, found in sorted(missing.items())]
        print("The configure found packages that scripts/deps.sh does not install: add them "
              "to ROADROUTE_PACKAGES.\n    " + "\n    ".join(lines), file=sys.stderr)
    if unowned or missing:
        return 1
    print(f"Every package the configure found ({len(report)}) is installed by scripts/deps.sh.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
