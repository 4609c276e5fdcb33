#!/usr/bin/env bash
# Installs, from Debian's packages, whatever of Quorvi's build and test stack is missing.
# Idempotent: when everything is present it installs nothing and touches nothing.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config ninja-build clang-format
  # make fuzz: clang with libFuzzer and the sanitizers' runtimes
  clang libclang-rt-14-dev
  # the app
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libgl-dev
  libxcb1-dev libmpv-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libsecret-1-dev
  # the translations: lupdate and lrelease, CMake's Qt6LinguistTools, and Qt's own Russian for
  # the texts it draws itself (a text field's context menu)
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  # sandbox and tests
  libcpp-httplib-dev zlib1g-dev libpng-dev libgtest-dev libmp3lame-dev libvorbis-dev
  libglib2.0-bin gnome-keyring dbus dbus-x11 xvfb xauth x11-apps imagemagick
  fonts-dejavu-core locales
  # the player benchmark compares with Debian's own mpv
  mpv
  # the player's soak run plays through a real audio output: a private PulseAudio with a null sink
  pulseaudio
  # the relay-page browser test
  chromium nodejs npm
  # make install renders the icon's bitmaps from its SVG; make package builds a .deb (dpkg-shlibdeps
  # finds what the program links, through file), and its tests check it with lintian and the
  # desktop files with appstreamcli and desktop-file-validate
  librsvg2-bin dpkg-dev file lintian appstream
  # the desktop entry and URL-scheme handler registered at start-up; xdotool drives the window
  # in the end-to-end test
  xdg-utils desktop-file-utils xdotool
  # the desktop sign-in walk's stand-in browser fetches the sign-in page
  curl
  # the desktop playback walk shows its notifications through a real notification service
  dunst
  # the desktop media-keys walk drives the player as a desktop's media panel does
  playerctl
  # the desktop window walk needs a system tray on its X server
  trayer
  # the screen-reader walk: the accessibility bus and its registry, driven through Debian's pyatspi
  at-spi2-core python3-pyatspi
  # the real app benchmark records the null sink's monitor (parec) and holds its X server (xprop)
  pulseaudio-utils x11-utils
  # the responsiveness benchmark times MPRIS calls from outside the app through libdbus
  libdbus-1-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

# Node may come from outside Debian's packages (nvm, a tarball): do not drag in Debian's copy then.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]} == 0)); then
  exit 0
fi

if ((EUID == 0)); then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
