#!/usr/bin/env bash
# Fails when code reaches up the layers: an include in src/ or config/ of a
# folder above its own, or a CMake target there that links one.
# The program is built bottom up:
#   base, formats → platform → history, state → subsystems → app (the program) → ui (the page)
# The shell knows nothing of the program (it may use the platform's portable
# helpers); formats, sensitive, net and imaging are pure.
# Usage: check_layers.sh [repository root] (default: this repository).
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

exec python3 - "$root" <<'EOF'
import os, re, sys

# What each folder of src/ may use besides itself. The longest matching folder
# decides; a folder missing here is an error, so a new one must take its place.
ALLOWED = {
    "base": [],
    "formats": ["base"],
    "platform": ["base"],
    "platform/fake": ["platform", "base"],
    "platform/linux": ["platform", "formats", "base"],
    "imaging": ["base"],
    "sensitive": ["base"],
    "net": ["base"],
    "history": ["base"],
    "history/images": ["history", "imaging", "platform", "base"],
    "state": ["history", "base"],
    "clipboard": ["platform", "formats", "history", "imaging", "base"],
    "capture": ["state", "clipboard", "history", "history/images", "sensitive", "platform", "imaging", "base"],
    "links": ["state", "net", "history", "history/images", "imaging", "base"],
    "recognition": ["state", "history", "imaging", "base"],
    "shell": ["platform", "base"],
    # The compiled-in configuration (config/, beside src/): the program's pages and tables for the shell.
    "config": ["shell", "base"],
    "app": None,  # the program: everything below it
}

def unit_of(path):
    best = None
    for key in ALLOWED:
        if (path == key or path.startswith(key + "/")) and (best is None or len(key) > len(best)):
            best = key
    return best

def may_use(src, dst):
    return dst == src or ALLOWED[src] is None or dst in ALLOWED[src]

root = sys.argv[1]
errors = []

def walk(top_name):
    """(path relative to the root, unit) of every file under src/ or config/."""
    base = os.path.join(root, top_name)
    for top, dirs, files in os.walk(base):
        dirs.sort()
        for name in sorted(files):
            file = os.path.join(top, name)
            rel = os.path.relpath(file, root)
            inner = os.path.relpath(file, base)
            unit = "config" if top_name == "config" else unit_of(inner)
            yield file, rel, unit

include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
targets = {}  # CMake target -> unit that defines it
links = []    # (where, unit, target, [linked names])
for top_name in ("src", "config"):
    for file, rel, src in walk(top_name):
        name = os.path.basename(file)
        if name == "CMakeLists.txt":
            text = re.sub(r"#[^\n]*", "", open(file, encoding="utf-8").read())
            for m in re.finditer(r"add_(?:library|executable)\(\s*([\w-]+)", text):
                targets[m.group(1)] = src
            for m in re.finditer(r"target_link_libraries\(\s*([\w-]+)([^)]*)\)", text):
                links.append((rel, src, m.group(1), re.findall(r"\btessary_\w+", m.group(2))))
            continue
        if not name.endswith((".h", ".hpp", ".cpp", ".cc")):
            continue
        if src is None:
            errors.append(f"{rel}: its folder has no place in the layer table")
            continue
        with open(file, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = include.match(line)
                if not m:
                    continue
                target = m.group(1)
                where = f"{rel}:{number}: includes \"{target}\""
                if "/" not in target:
                    # A neighbour, or the program's compiled-in configuration.
                    if os.path.exists(os.path.join(os.path.dirname(file), target)) or ALLOWED[src] is None:
                        continue
                    errors.append(f"{where}, which is not beside it")
                    continue
                dst = unit_of(target)
                if dst is None:
                    errors.append(f"{where}, from a folder with no place in the layer table")
                elif not may_use(src, dst):
                    errors.append(f"{where}: {src} may not depend on {dst}")

for rel, src, target, deps in links:
    if src is None:
        errors.append(f"{rel}: its folder has no place in the layer table")
        continue
    for dep in deps:
        dst = targets.get(dep)
        if dst is None:
            errors.append(f"{rel}: {target} links {dep}, which no folder under src/ or config/ defines")
        elif not may_use(src, dst):
            errors.append(f"{rel}: {target} links {dep}: {src} may not depend on {dst}")

for e in errors:
    print("check_layers: " + e, file=sys.stderr)
if errors:
    sys.exit(1)
print(f"check_layers: every include and link under {root}/src and {root}/config points down")
EOF
