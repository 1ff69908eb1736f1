# player_lib.sh -- helpers for the Stream Player's end-to-end tests: the demo music linked into
# the games folder, its sound captured through SDL's disk driver, and what the capture must hold.
# Sourced after lib.sh.

STREAMS="$BUILD_DIR/demo/launcher/streams"
[ -f "$STREAMS/hangar.str" ] || fail "no demo music in $STREAMS (the demo target builds it)"
ln -s "$STREAMS" "$GAME_DIR/streams"
CAPTURE="$E2E_TMP/capture.raw"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$CAPTURE" CORVANE_DEBUG_LOG="$E2E_TMP/debug.log"

# "start end" of a segment's audio in a stream file.
segment_range() {
  "$BIN/strtool" info --json "$1" | grep -oE '"audio_(start|end)": ?[0-9]+' | grep -oE '[0-9]+$' |
    sed -n "$(( $2 * 2 + 1 )),$(( $2 * 2 + 2 ))p" | tr '\n' ' '
}

# The target of the first branch record with key KEY: where the player's jump with that cue lands
# (the cues sit on segment 0, where the search begins after a stop).
cue_target() {
  "$BIN/strtool" info --json "$1" | tr -d ' \n' | sed 's/.*"branches":\[\([^]]*\)\].*/\1/' |
    grep -oE "\{\"key\":$2,\"target\":[0-9]+\}" | head -n1 | grep -oE '[0-9]+\}' | tr -d '}'
}

# Writes to OUT the samples that segments INDEX... of FILE become in the output at full volume:
# each 16-bit sample times the gain 32767, divided by 65536 and rounded towards minus infinity.
expected_samples() {
  local out=$1 file=$2 index start end; shift 2
  for index in "$@"; do
    read -r start end < <(segment_range "$file" "$index")
    [ -n "$end" ] || fail "no segment $index in $file"
    tail -c +$(( start + 1 )) "$file" | head -c $(( end - start ))
  done | od -An -v -td2 -w2 |
    awk '{ v = $1 * 32767; q = int(v / 65536); if (v < 0 && q * 65536 != v) q--; print q }' >"$out"
}

# Prints the first sample offset, at or after FROM, where the capture holds the samples of
# EXPECTED one after the other (whole frames only); fails when it does not.
capture_offset() {
  od -An -v -td2 -w2 "$CAPTURE" | awk -v want="$1" -v from="${2:-0}" '
    BEGIN { n = 0; while ((getline line < want) > 0) w[n++] = line + 0 }
    { c[m++] = $1 + 0 }
    END {
      for (i = from - from % 2; i + n <= m; i += 2) {
        if (c[i] != w[0] || c[i + 1] != w[1]) continue
        for (k = 2; k < n && c[i + k] == w[k]; k++) {}
        if (k == n) { print i; exit 0 }
      }
      exit 1
    }'
}

# Waits up to SECONDS for the capture to hold EXPECTED at or after FROM; prints the offset. The
# tracks loop, so a stretch spoilt by a starved sound device on a busy machine comes round again.
wait_capture() {
  local expected=$1 from=$2 limit; limit=$(deadline "$3")
  while before "$limit"; do
    capture_offset "$expected" "$from" && return 0
    sleep 1
  done
  return 1
}

# True when the band of rows Y..Y+H-1 of a screenshot holds some dark (text) pixels.
band_has_text() {
  local mean
  mean=$(convert "$E2E_ARTIFACTS/$1" -crop "320x$3+0+$2" +repage -colorspace gray \
           -threshold 40% -format '%[fx:mean]' info:)
  awk -v m="$mean" 'BEGIN { exit !(m < 1) }'
}

# Opens the player from the dialog; sets PLAYER.
open_player() {
  local dialog
  dialog=$(wait_window "Corvane 2 Series")
  click "$dialog" 5 5 shift ctrl
  PLAYER=$(wait_window "Corvane 2 Series Launcher")
  window_mapped "$dialog" && fail "the dialog still shows beside the player"
  return 0
}

# True when playerctl lists a player of this name on the session bus.
player_listed() { playerctl -l 2>/dev/null | grep -qx "$1"; }

# Waits until the player is listed (with yes) or no longer listed (with no); fails after 30 s.
wait_player_listed() {
  local want=$1 name=$2 limit; limit=$(deadline 30)
  while before "$limit"; do
    if player_listed "$name"; then [ "$want" = yes ] && return 0; else [ "$want" = no ] && return 0; fi
    sleep 0.1
  done
  fail "player $name listed: $want never came (waited $(slowed 30) s)"
}
