# scale_lib.sh -- the window-scale tests' helpers, on top of lib.sh: the desktop's dpi in the X
# resources, text measured on screenshots, ratios within a tolerance.

# Sets Xft.dpi in the X resources as a desktop does (xrdb). The virtual display starts afresh when
# its last client leaves, resources and all, so an idle client holds it meanwhile (one that looks
# at windows could end on a window that vanishes under it).
set_xft_dpi() {
  if [ -z "${DISPLAY_HOLDER:-}" ]; then
    xdotool sleep 3600 >/dev/null 2>&1 &
    DISPLAY_HOLDER=$!
    E2E_PIDS+=("$DISPLAY_HOLDER")
    sleep 0.3
  fi
  echo "Xft.dpi: $1" | xrdb -nocpp -merge || fail "xrdb could not merge Xft.dpi"
  xrdb -query | grep -qx "Xft.dpi:[[:space:]]*$1" || fail "Xft.dpi $1 is not in the resources"
}

# Height in pixels of the dark pixels (text) in a rectangle X Y W H of a saved window picture;
# 0 when there are none.
text_height() {
  local file=$1 x=$2 y=$3 w=$4 h=$5 box
  box=$(convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray -threshold 35% -negate \
    -format '%@' info: 2>/dev/null)
  case $box in
    *x*+*) echo "$box" | sed 's/^[0-9]*x\([0-9]*\)+.*/\1/' ;;
    *) echo 0 ;;
  esac
}

# Number of distinct colours in a rectangle X Y W H of a saved window picture.
colour_count() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -format '%k' info:
}

# Fails unless VALUE is RATIO times BASE within 10 %, and SLACK pixels more (default 0): a glyph's
# hinted height may round a pixel either way at each size.
expect_ratio() {
  local what=$1 value=$2 base=$3 ratio=$4 slack=${5:-0}
  awk -v v="$value" -v b="$base" -v r="$ratio" -v p="$slack" \
    'BEGIN { d = v - r * b; if (d < 0) d = -d; exit !(b > 0 && d <= r * b * 0.1 + p) }' ||
    fail "$what: $value is not $ratio x $base (within 10 % and $slack px)"
  note "$what: $value = $(awk -v v="$value" -v b="$base" 'BEGIN { printf "%.2f", v / b }') x $base"
}

# Fails unless the window (window_geometry set X Y W H) is centred on the screen within a pixel
# per unit of scale.
expect_centred() {
  local what=$1 scale=$2
  screen_size
  awk -v x="$X" -v y="$Y" -v w="$W" -v h="$H" -v sw="$SCREEN_W" -v sh="$SCREEN_H" -v s="$scale" \
    'function abs(a) { return a < 0 ? -a : a }
     BEGIN { exit !(abs(x - (sw - w) / 2) <= s + 0.5 && abs(y - (sh - h) / 2) <= s + 0.5) }' ||
    fail "$what at $X,$Y ($W x $H) is not centred on $SCREEN_W x $SCREEN_H"
}
