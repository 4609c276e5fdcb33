# Sourced by the test runner and the whole-program walks: the environment of a private world, made
# from nothing, so that nothing the caller has set (their XDG folders, locale, sound server, Qt
# settings, a sandbox port) reaches a test.

# Prints NAME=value lines for `env -i`, for a world whose folders live under $1 (made here).
private_world_environment() {
  local root=$1
  mkdir -p -m 0700 "$root/home" "$root/runtime"
  mkdir -p "$root/home/.config" "$root/home/.local/share" "$root/home/.local/state" \
    "$root/home/.cache"
  printf '%s\n' \
    "PATH=$PATH" \
    "TMPDIR=${TMPDIR:-/tmp}" \
    "HOME=$root/home" \
    "XDG_RUNTIME_DIR=$root/runtime" \
    "XDG_CONFIG_HOME=$root/home/.config" \
    "XDG_DATA_HOME=$root/home/.local/share" \
    "XDG_STATE_HOME=$root/home/.local/state" \
    "XDG_CACHE_HOME=$root/home/.cache" \
    "XDG_DATA_DIRS=/usr/local/share:/usr/share" \
    "XDG_CONFIG_DIRS=/etc/xdg" \
    "LANG=C.UTF-8" \
    "LC_ALL=C.UTF-8" \
    "LANGUAGE=en"
}

# Runs a command inside the world rooted at $1, with that environment only (and any NAME=value
# given before "--"), a virtual X display, and a private session bus (which starts none of the
# machine's services on demand) holding an unlocked keyring: the real Secret Service.
# The display is 1280x800 unless QUORVI_XVFB_SCREEN (the caller's) names another screen.
# Usage: run_in_private_world <root> [NAME=value...] -- <command> [arguments...]
run_in_private_world() {
  local root=$1
  shift
  local environment extra=()
  mapfile -t environment < <(private_world_environment "$root")
  while (($# > 0)) && [[ $1 != -- ]]; do
    extra+=("$1")
    shift
  done
  shift
  local bus_config
  bus_config=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/session-bus.conf
  env -i "${environment[@]}" "${extra[@]}" \
    xvfb-run -a -s "-screen 0 ${QUORVI_XVFB_SCREEN:-1280x800x24}" \
    dbus-run-session --config-file="$bus_config" -- sh -c \
    'printf quorvi | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$0" "$@"' \
    "$@"
}
