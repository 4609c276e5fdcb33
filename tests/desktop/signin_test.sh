#!/usr/bin/env bash
# The demo signed in as a listener would: start it against the sandbox, click the gate's sign-in
# button, let a stand-in browser take the page and come back through the desktop's handler of the
# demo's scheme (the real xdg-open, so Quorvi's own registration is what carries it), and see the
# list asked for with the new token; then start again and see the keyring's token used; the token
# in no settings file and no log line; a killed Quorvi does not block the next start.
# Usage: signin_test.sh <build folder>
source "$(dirname "$0")/world.sh"
build=$(cd "${1:?build folder}" && pwd)
enter_world "$@"

demo="$build/src/app/quorvi-demo"
requests="$QUORVI_WORLD/requests.log"

use_stand_in_browser

start_sandbox "$build"
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT

list_requested_with() {
  grep -Eq "^GET /method/audio\.get\?.*access_token=$1(&|$)" "$requests"
}

# 1. First start: the gate, our scheme registered for this user.
"$demo" >"$QUORVI_WORLD/first.log" 2>&1 &
first=$!
wait_until 20 grep -q "DidBecomeMain" "$QUORVI_WORLD/first.log" || fail "the window never became main"
wait_until 10 player_window_shown || fail "no window on screen"
entry="$XDG_DATA_HOME/applications/com.zandel.quorvi.sandbox.desktop"
wait_until 10 test -f "$entry" || fail "the scheme's desktop entry was not written"
[[ "$(xdg-mime query default x-scheme-handler/com.zandel.quorvi.sandbox)" == \
  com.zandel.quorvi.sandbox.desktop ]] || fail "the scheme's handler is not ours"

# 2. Sign in with the gate's button.
sleep 0.5  # the gate painted
click_colour "$(player_window)" 306290 || fail "no sign-in button on screen"
wait_until 30 grep -Eq "^GET /method/audio\.get\?.*access_token=vk-" "$requests" ||
  fail "the list was not requested with a token after the sign-in"
token=$(grep -Eo "access_token=vk-[0-9a-f]+" "$requests" | tail -n 1 | cut -d= -f2)
grep -Eq "state=[0-9a-f]{32}" "$QUORVI_WORLD/browser.log" || fail "the sign-in page had no state"
wait_until 10 grep -q "Finish auth vk" "$QUORVI_WORLD/first.log" || fail "no finishAuthVK"

# 3. Start again: the token comes from the keyring.
kill "$first"
wait "$first" || true
: >"$requests"
"$demo" >"$QUORVI_WORLD/second.log" 2>&1 &
second=$!
wait_until 20 list_requested_with "$token" || fail "the second start did not use the stored token"

# 4. The token is in no file of the settings folder and in no log line.
if grep -rqF "$token" "$XDG_CONFIG_HOME/quorvi-demo" "$QUORVI_WORLD"/*.log --exclude=requests.log \
  --exclude=sandbox.log; then
  fail "the token was written in the clear"
fi

# 5. A killed Quorvi leaves nothing that stops the next start; another start hands over and ends.
kill -9 "$second"
wait "$second" 2>/dev/null || true
"$demo" >"$QUORVI_WORLD/third.log" 2>&1 &
third=$!
wait_until 20 grep -q "DidBecomeMain" "$QUORVI_WORLD/third.log" || fail "no start after a kill"
timeout 10 "$demo" "com.zandel.quorvi.sandbox://" >"$QUORVI_WORLD/fourth.log" 2>&1 ||
  fail "a second start did not hand over and end"
kill -0 "$third" || fail "the running Quorvi ended"
kill "$third"
echo "signed in, restarted with the keyring's token, recovered from a kill"
