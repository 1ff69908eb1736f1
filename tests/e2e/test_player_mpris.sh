# The Stream Player as the desktop's media player, seen by playerctl on a private session bus:
# listed only while its window is open; its track's title, album, number and length, and
# "Playing"; play-pause holds the track and its clock and goes on, twice in a row; the calls it
# does not serve (Seek, SetPosition, OpenUri) are taken; next and previous step as Alt+K and Alt+J do, to the same rows and with the new
# track's cue in the sound; a follower sees a change made with the keyboard; Raise shows the
# window again; stop and Quit leave the player and the dialog comes back; a launcher killed with
# its player open leaves the bus.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/player_lib.sh"
. "$(dirname "$0")/../support/session_bus.sh"
command -v playerctl >/dev/null || fail "playerctl is missing (scripts/deps)"
command -v dbus-send >/dev/null || fail "dbus-send is missing (scripts/deps)"

NAME=corvane
pc() { playerctl -p "$NAME" "$@" 2>/dev/null; }

# Waits until the metadata field FIELD reads VALUE; fails after 10 s.
wait_metadata() {
  local field=$1 value=$2 limit; limit=$(deadline 30)
  while before "$limit"; do
    [ "$(pc metadata "$field")" = "$value" ] && return 0
    sleep 0.1
  done
  fail "metadata $field never read \"$value\" (it reads \"$(pc metadata "$field")\")"
}

# Calls a method of the player's object that playerctl has no command for.
call_player() {
  dbus-send --session --print-reply --dest="org.mpris.MediaPlayer2.$NAME" /org/mpris/MediaPlayer2 \
    "org.mpris.MediaPlayer2.$1" >/dev/null || fail "the player does not answer $1"
}

# A property as dbus-send prints its value: boolean true, string "text", int64 12.
property() {
  dbus-send --session --print-reply --dest="org.mpris.MediaPlayer2.$NAME" /org/mpris/MediaPlayer2 \
    org.freedesktop.DBus.Properties.Get string:"org.mpris.MediaPlayer2$1" string:"$2" |
    sed -n '2s/^ *variant *//p'
}

# The capture holds the first segments of cue KEY of hangar.str after sample FROM; prints where.
wait_cue() {
  local key=$1 from=$2 first
  first=$(cue_target "$STREAMS/hangar.str" "$key")
  [ -n "$first" ] || fail "hangar.str carries no branch key $key"
  expected_samples "$E2E_TMP/cue$key.txt" "$STREAMS/hangar.str" "$first" $((first + 1))
  wait_capture "$E2E_TMP/cue$key.txt" "$from" 30 || fail "the capture does not hold cue $key after sample $from"
}

start_session_bus
start_launchpad
lp=$LAST_PID
wait_window "Corvane 2 Series" >/dev/null
player_listed "$NAME" && fail "the launcher is on the bus before its player opens"

open_player
wait_player_listed yes "$NAME"
wait_metadata xesam:title "Corvane Title"
[ "$(pc status)" = Playing ] || fail "status is \"$(pc status)\", not Playing"
[ "$(pc metadata xesam:album)" = "Corvane: Mivosa Saga Stream Player" ] || fail "album: $(pc metadata xesam:album)"
[ "$(pc metadata xesam:trackNumber)" = 1 ] || fail "track number: $(pc metadata xesam:trackNumber)"
[ "$(pc metadata mpris:length)" = 162000000 ] || fail "length: $(pc metadata mpris:length)"
[ "$(pc metadata mpris:trackid)" = "'/org/corvane/StreamPlayer/track/1'" ] || fail "trackid: $(pc metadata mpris:trackid)"
# The menu entry that the desktop shows for the player is the one we install.
entry=$(basename "$(ls "$(dirname "$0")"/../../dist/*.desktop)" .desktop)
while read -r interface name value; do
  [ "$interface" = . ] && interface=""
  got=$(property "$interface" "$name")
  [ "$got" = "$value" ] || fail "$name is $got, not $value"
done <<END
. Identity string "Corvane Stream Player"
. DesktopEntry string "$entry"
. CanQuit boolean true
. CanRaise boolean true
. HasTrackList boolean false
.Player PlaybackStatus string "Playing"
.Player CanGoNext boolean true
.Player CanGoPrevious boolean true
.Player CanPlay boolean true
.Player CanPause boolean true
.Player CanSeek boolean false
.Player CanControl boolean true
END
# Position: the elapsed time in microseconds, counting.
first=$(property .Player Position | sed -n 's/^int64 //p')
sleep 1.2
second=$(property .Player Position | sed -n 's/^int64 //p')
[ -n "$first" ] && [ $((second - first)) -ge 1000000 ] && [ $((second - first)) -lt 30000000 ] ||
  fail "Position went from $first to $second in 1.2 s"

# A follower sees what the keyboard does: Alt+K, row 2.
playerctl -p "$NAME" --follow metadata xesam:title >"$E2E_TMP/follow.txt" 2>/dev/null &
E2E_PIDS+=("$!")
limit=$(deadline 30)
while before "$limit" && ! grep -qx "Corvane Title" "$E2E_TMP/follow.txt"; do sleep 0.1; done
keys "$PLAYER" alt+k
limit=$(deadline 30)
while before "$limit" && ! grep -qx "Arcade Theme" "$E2E_TMP/follow.txt"; do sleep 0.1; done
grep -qx "Arcade Theme" "$E2E_TMP/follow.txt" || fail "the follower never saw Alt+K: $(cat "$E2E_TMP/follow.txt")"
at=$(wait_cue 1 0)
note "Alt+K: row 2's cue at sample $at"

# next: row 3 (cue 4), as Alt+K; previous: row 2 again (cue 1), as Alt+J; the sound follows.
pc next || fail "playerctl next failed"
wait_metadata xesam:trackNumber 3
wait_metadata xesam:title "Arcade Victory"
at=$(wait_cue 4 "$at")
note "next: row 3's cue at sample $at"
pc previous || fail "playerctl previous failed"
wait_metadata xesam:trackNumber 2
at=$(wait_cue 1 "$at")
note "previous: row 2's cue at sample $at"
grep -qx "Arcade Victory" "$E2E_TMP/follow.txt" || fail "the follower did not see next"
# Alt+J stops at row 1, and so does previous.
pc previous
wait_metadata xesam:trackNumber 1
pc previous
sleep 1
[ "$(pc metadata xesam:trackNumber)" = 1 ] || fail "previous on row 1 went to row $(pc metadata xesam:trackNumber)"
[ "$(pc metadata mpris:length)" = 162000000 ] || fail "row 1's length after stepping back"

# Raise brings a hidden player window back; play changes nothing.
xdotool windowunmap "$PLAYER"
wait_window_gone "$PLAYER"
call_player Raise
wait_window "Corvane 2 Series Launcher" >/dev/null
pc play
sleep 0.5
[ "$(pc metadata xesam:trackNumber)" = 1 ] || fail "play changed the track"

# play-pause holds the music and the clock, and the second one goes on where they held.
position() { property .Player Position | sed -n 's/^int64 //p'; }
pc play-pause || fail "playerctl play-pause failed"
[ "$(pc status)" = Paused ] || fail "status after play-pause is \"$(pc status)\", not Paused"
held=$(position)
sleep 1.2
[ "$(position)" = "$held" ] || fail "Position moved from $held to $(position) while paused"
pc play-pause || fail "the second playerctl play-pause failed"
[ "$(pc status)" = Playing ] || fail "status after the second play-pause is \"$(pc status)\", not Playing"
sleep 1.2
moved=$(position)
[ $((moved - held)) -ge 1000000 ] && [ $((moved - held)) -lt 5000000 ] ||
  fail "Position went from $held to $moved in 1.2 s after the pause"
[ "$(pc metadata xesam:trackNumber)" = 1 ] || fail "play-pause changed the track"
pc pause
pc play
[ "$(pc status)" = Playing ] || fail "status after pause and play is \"$(pc status)\""
for call in "Seek int64:5000000" "SetPosition objpath:/org/corvane/StreamPlayer/track/1 int64:0" \
  "OpenUri string:file:///dev/null"; do
  # shellcheck disable=SC2086 # the method and its arguments, as words
  dbus-send --session --print-reply --dest="org.mpris.MediaPlayer2.$NAME" /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Player.$call >/dev/null || fail "the player does not take ${call%% *}"
done

# stop leaves the player: the name goes and the dialog comes back.
pc stop || fail "playerctl stop failed"
wait_window_gone "$PLAYER"
wait_window "Corvane 2 Series" >/dev/null
wait_player_listed no "$NAME"
running "$lp" || fail "stop ended the launcher"

# The next opening is on the bus again; Quit leaves it as Alt+X does.
open_player
wait_player_listed yes "$NAME"
wait_metadata xesam:title "Corvane Title"
call_player Quit
wait_window_gone "$PLAYER"
dialog=$(wait_window "Corvane 2 Series")
wait_player_listed no "$NAME"
keys "$dialog" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS"

# A launcher that dies with its player open leaves the bus as any client does.
start_launchpad
lp=$LAST_PID
open_player
wait_player_listed yes "$NAME"
kill -KILL "$lp"
wait_player_listed no "$NAME"
exit 0
