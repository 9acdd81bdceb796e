#!/usr/bin/env bash
# Fails when a file under src/ includes a folder that lies above its own.
# The program is built bottom up:
#   base → platform → history, state → subsystems → app (the program) → ui (the page)
# The shell knows nothing of the program; sensitive, net and imaging are pure.
# Usage: check_layers.sh [source root] (default: the repository's src/).
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"

exec python3 - "$root" <<'EOF'
import os, re, sys

# What each folder may include besides itself. The longest matching folder
# decides; a folder missing here is an error, so a new one must take its place.
ALLOWED = {
    "base": [],
    "platform": ["base"],
    "platform/fake": ["platform", "base"],
    "platform/linux": ["platform", "base"],
    "imaging": ["base"],
    "sensitive": ["base"],
    "net": ["base"],
    "history": ["base"],
    "history/images": ["history", "imaging", "platform", "base"],
    "state": ["history", "base"],
    "clipboard": ["platform", "history", "imaging", "base"],
    "capture": ["state", "clipboard", "history", "history/images", "sensitive", "platform", "imaging", "base"],
    "links": ["state", "net", "history", "history/images", "imaging", "base"],
    "recognition": ["state", "history", "imaging", "base"],
    "shell": ["base"],
    "app": None,  # the program: everything below it
}

def unit_of(path):
    best = None
    for key in ALLOWED:
        if (path == key or path.startswith(key + "/")) and (best is None or len(key) > len(best)):
            best = key
    return best

root = sys.argv[1]
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
errors = []
for top, dirs, files in os.walk(root):
    dirs.sort()
    for name in sorted(files):
        if not name.endswith((".h", ".hpp", ".cpp", ".cc")):
            continue
        file = os.path.join(top, name)
        rel = os.path.relpath(file, root)
        src = unit_of(rel)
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
                    if os.path.exists(os.path.join(top, target)) or ALLOWED[src] is None:
                        continue
                    errors.append(f"{where}, which is not beside it")
                    continue
                dst = unit_of(target)
                if dst is None:
                    errors.append(f"{where}, from a folder with no place in the layer table")
                elif dst != src and ALLOWED[src] is not None and dst not in ALLOWED[src]:
                    errors.append(f"{where}: {src} may not depend on {dst}")

for e in errors:
    print("check_layers: " + e, file=sys.stderr)
if errors:
    sys.exit(1)
print(f"check_layers: every include under {root} points down")
EOF
