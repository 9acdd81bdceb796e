# Shared by the bench/<subsystem>/run.sh scripts (sourced from the top folder).

# Brings these targets of the optimised build up to date; next to nothing
# when they already are, and never a stale binary measured.
release_build() {
  cmake --preset release >/dev/null
  cmake --build --preset release --target "$@"
}

# Runs the command on the X display given, or on a fresh virtual desktop.
on_desktop() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    bash scripts/desktop.sh run -- "$@"
  fi
}
