#!/usr/bin/env bash
# Builds and tests the page the way a plain Debian 12 machine does: Debian's
# own Node.js 18 and npm 9.2 first in PATH, the set-up's step that brings a
# newer Node into .tools/node, then the page's install, build and tests on
# that Node. The machines here carry a newer system Node, which would hide a
# fault in that path. Debian's node comes from its packages (downloaded and
# unpacked, not installed over the system's), npm as the same 9.2.0 release.
set -euo pipefail
cd "$(dirname "$0")/.."

deb="$PWD/.tools/debian12"
sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if [ ! -x "$deb/bin/node" ]; then
  version=$(apt-cache madison nodejs | awk -F'|' '{gsub(/ /, "", $2); print $2}' | grep '^18\.' | sort -V | tail -1 || true)
  if [ -z "$version" ]; then
    sudo_if_needed apt-get update -q
    version=$(apt-cache madison nodejs | awk -F'|' '{gsub(/ /, "", $2); print $2}' | grep '^18\.' | sort -V | tail -1)
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # apt's download user cannot write into a root-only temporary folder.
  chmod 755 "$work"
  (cd "$work" && apt-get download -q "nodejs=$version" libnode108 libuv1 libc-ares2 >/dev/null)
  rm -rf "$deb"
  mkdir -p "$deb/bin" "$deb/npm"
  for f in "$work"/*.deb; do dpkg-deb -x "$f" "$deb/root"; done
  # Debian's Node loads some of its built-in modules from /usr/share/nodejs.
  need=()
  for p in node-acorn node-cjs-module-lexer node-undici; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
  done
  if [ ${#need[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive sudo_if_needed apt-get install -y -q --no-install-recommends "${need[@]}" </dev/null >/dev/null
  fi
  (cd "$work" && npm pack --silent npm@9.2.0 </dev/null >/dev/null)
  tar -xzf "$work"/npm-9.2.0.tgz -C "$deb/npm" --strip-components=1
  libs="$deb/root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)"
  printf '#!/bin/sh\nLD_LIBRARY_PATH="%s" exec "%s" "$@"\n' "$libs" "$deb/root/usr/bin/node" >"$deb/bin/node"
  # As Debian's /usr/bin/npm: run by whichever `node` comes first in PATH.
  printf '#!/bin/sh\nexec node "%s" "$@"\n' "$deb/npm/bin/npm-cli.js" >"$deb/bin/npm"
  chmod +x "$deb/bin/node" "$deb/bin/npm"
fi

export PATH="$deb/bin:$PATH"
echo "debian-node: system Node $(node --version), npm $(npm --version)"
source scripts/page-node.sh
if page_node_fits node; then
  echo "debian-node: Debian's Node $(node --version) should be too old for the page" >&2
  exit 1
fi
bring_page_node
if [ "$(command -v node)" != "$PAGE_NODE_DIR/bin/node" ]; then
  echo "debian-node: the page does not run on the Node the set-up brought ($(command -v node))" >&2
  exit 1
fi
echo "debian-node: the page on $(command -v node) $(node --version), npm $(npm --version)"
cd ui
npm ci --no-audit --no-fund </dev/null
npm run build --silent
npm test --silent
