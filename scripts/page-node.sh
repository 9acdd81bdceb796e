# Sourced by the scripts that build or test the page. The page's build tools
# need Node.js 20.19 or later (ui/package.json, "engines"); Debian 12's own
# nodejs is 18. When the Node in PATH is too old, the page uses a Node of its
# own in .tools/node, brought from the npm registry with the system's npm.

PAGE_NODE_VERSION=20.20.2
PAGE_NODE_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.tools/node"

# True when `node` (or the given binary) runs and is new enough for the page.
page_node_fits() {
  local v major minor
  v=$("${1:-node}" --version 2>/dev/null) || return 1
  v=${v#v}
  major=${v%%.*}
  minor=${v#*.}
  minor=${minor%%.*}
  [[ "$major" =~ ^[0-9]+$ && "$minor" =~ ^[0-9]+$ ]] || return 1
  ((major == 20 && minor >= 19)) || ((major == 22 && minor >= 12)) || ((major >= 23))
}

# Puts the project's own Node first in PATH when the system's does not fit.
use_page_node() {
  page_node_fits node && return 0
  if [ -x "$PAGE_NODE_DIR/bin/node" ]; then
    export PATH="$PAGE_NODE_DIR/bin:$PATH"
    return 0
  fi
  echo "page-node: Node.js $(node --version 2>/dev/null || echo 'is missing and') is too old for the page; run scripts/setup.sh" >&2
  return 1
}

# Brings Node $PAGE_NODE_VERSION into .tools/node through npm (the registry's
# node-linux-<arch> package: the official build, checked by npm against the
# registry's integrity hash), unless the system's Node fits or it is there.
bring_page_node() {
  page_node_fits node && return 0
  if [ "$("$PAGE_NODE_DIR/bin/node" --version 2>/dev/null)" = "v$PAGE_NODE_VERSION" ]; then
    export PATH="$PAGE_NODE_DIR/bin:$PATH"
    return 0
  fi
  local arch tmp
  case "$(uname -m)" in
    x86_64) arch=x64 ;;
    aarch64) arch=arm64 ;;
    *) echo "page-node: no Node.js build for $(uname -m) on the npm registry" >&2; return 1 ;;
  esac
  echo "page-node: Node.js $(node --version 2>/dev/null) is too old for the page; bringing $PAGE_NODE_VERSION into .tools/node" >&2
  tmp=$(mktemp -d)
  if ! (cd "$tmp" && npm pack --silent "node-linux-$arch@$PAGE_NODE_VERSION" </dev/null >/dev/null); then
    rm -rf "$tmp"
    echo "page-node: npm could not fetch node-linux-$arch@$PAGE_NODE_VERSION" >&2
    return 1
  fi
  rm -rf "$PAGE_NODE_DIR"
  mkdir -p "$PAGE_NODE_DIR"
  tar -xzf "$tmp"/node-linux-*.tgz -C "$PAGE_NODE_DIR" --strip-components=1
  rm -rf "$tmp"
  page_node_fits "$PAGE_NODE_DIR/bin/node" || { echo "page-node: the Node brought does not run" >&2; return 1; }
  export PATH="$PAGE_NODE_DIR/bin:$PATH"
}

# Installs the page's npm packages when they are missing or older than the
# lock file (a fresh clone has none, and the build's tools come with them).
install_page_packages() {
  local ui
  ui="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/ui"
  if [ ! -d "$ui/node_modules" ] || [ "$ui/package-lock.json" -nt "$ui/node_modules/.package-lock.json" ]; then
    (cd "$ui" && npm ci --no-audit --no-fund </dev/null)
  fi
}
