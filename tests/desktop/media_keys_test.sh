#!/usr/bin/env bash
# The path a listener's media keys take: the desktop's media controls (here playerctl, a real MPRIS
# client) start the demo playing, skip a track, show what plays with its art and jump within it,
# and the tracks reach the sandbox's Last.fm as now playing and, heard past the verdict, scrobbled.
# Usage: media_keys_test.sh <build folder>
source "$(dirname "$0")/world.sh"
build=$(cd "${1:?build folder}" && pwd)
enter_world "$@"

requests="$QUORVI_WORLD/requests.log"
seeks="$QUORVI_WORLD/seeked.log"
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
# A scrobble goes as a batch of one, its values named with the index: track[0].
reported() { grep -E "^POST /2\.0/ .*method=track\.$1" "$requests" | grep -Eq "track(%5B0%5D)?=$2"; }

dbus-monitor --session "interface=org.mpris.MediaPlayer2.Player,member=Seeked" >"$seeks" 2>&1 &

# 1. Signed in; the media controls offered, with nothing loaded.
start_signed_in_demo "$build"
wait_until 10 status_is Stopped || fail "the media controls are not offered"
panel metadata mpris:trackid | grep -q "/org/mpris/MediaPlayer2/TrackList/NoTrack" ||
  fail "a track is shown with nothing loaded"
[[ $(panel metadata --format '{{xesam:title}}') == "" ]] || fail "a title with nothing loaded"

# 2. Play/pause starts the list; Next skips to the second track.
panel play-pause
wait_until 10 title_is "One Second" || fail "play/pause did not start the list"
wait_until 10 grep -q "Play/pause pressed." "$QUORVI_WORLD/demo.log" || fail "play/pause not logged"
panel next
wait_until 10 grep -q "Ffwd pressed." "$QUORVI_WORLD/demo.log" || fail "next did not arrive"
wait_until 10 reported updateNowPlaying "Two%20Seconds" || fail "next did not reach the second track"

# 3. The list plays on to "Just Past Thirty" (31 s): shown with its artist, length and art.
wait_until 20 title_is "Just Past Thirty" || fail "the list did not play on"
wait_until 5 status_is Playing || fail "not shown as playing"
[[ $(panel metadata artist) == "Loopback Quartet" ]] || fail "the artist is not shown"
length=$(panel metadata mpris:length)
((length > 30000000 && length < 32000000)) || fail "length $length"
art_shown() { [[ -n $(panel metadata mpris:artUrl 2>/dev/null) ]]; }
wait_until 10 art_shown || fail "no art shown"
art=$(panel metadata mpris:artUrl)
[[ $art == file://"$HOME"/.cache/quorvi-demo/art/* ]] || fail "art at $art"
identify "${art#file://}" >/dev/null || fail "the art is not a picture"
import -window root "$QUORVI_WORLD/playing.png"

# 4. A jump past its middle, announced to the desktop; the track is scrobbled once.
panel position 20
wait_until 5 grep -q "int64 20000000" "$seeks" || fail "no Seeked for the jump"
wait_until 10 reported scrobble "Just%20Past%20Thirty" || fail "not scrobbled after the jump"
grep -E "^POST /2\.0/ .*method=track\.scrobble" "$requests" | grep -Eq "api_sig=[0-9a-f]{32}" ||
  fail "scrobble unsigned"

# 5. Paused and resumed from the panel.
panel pause
wait_until 5 status_is Paused || fail "pause did not pause"
panel play
wait_until 5 status_is Playing || fail "play did not resume"
[[ $(grep -Ec "^POST /2\.0/ .*method=track\.scrobble" "$requests") == 1 ]] ||
  fail "scrobbled more than once"
echo "media controls started, skipped, showed, jumped, paused and resumed; now playing and scrobble reached"
