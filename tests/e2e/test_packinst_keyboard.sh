# Keyboard users reach every button of the installer: Tab and Shift+Tab cycle through the four
# buttons in template order from the dialog itself, Space and Return press the focused one, Escape
# quits.
. "$(dirname "$0")/packinst_lib.sh"

# An editor that notes its document and returns at once.
cat >"$E2E_TMP/editor" <<STUB
#!/bin/sh
printf '%s\n' "\$@" >>"$E2E_TMP/editor.args"
STUB
chmod +x "$E2E_TMP/editor"
export CORVANE_EDITOR="$E2E_TMP/editor"

# Presses keys on the dialog once it shows and the focus has settled on the dialog itself.
press() {
  dialog=$(wait_window "$INSTALLER_TITLE")
  sleep 0.5
  xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
  sleep 0.2
  xdotool key --clearmodifiers --delay 100 "$@"
}

# The editor's documents so far, on one line.
documents() { [ -e "$E2E_TMP/editor.args" ] && tr '\n' ' ' <"$E2E_TMP/editor.args"; }

wait_documents() {
  local limit; limit=$(deadline 30)
  while [ "$(documents)" != "$1" ] && before "$limit"; do sleep 0.1; done
  [ "$(documents)" = "$1" ] || fail "after $2 the editor never had '$1' (it had '$(documents)')"
}

start_packinst
pi=$LAST_PID

# Tab from the dialog: the first button; two more: the second document button.
press Tab Tab space
wait_documents "$ADDON_DIR/install.doc " "Tab Tab Space"
press Tab Tab Tab space
wait_documents "$ADDON_DIR/install.doc $ADDON_DIR/credits.txt " "Tab Tab Tab Space"
# Twice around, to Quit, and one back: Credits.
press Tab Tab Tab Tab Tab Tab Tab Tab shift+Tab space
wait_documents "$ADDON_DIR/install.doc $ADDON_DIR/credits.txt $ADDON_DIR/credits.txt " \
  "Tab x8 Shift+Tab Space"

# Return presses the focused button, not only the default one.
press Tab Tab Return
wait_documents "$ADDON_DIR/install.doc $ADDON_DIR/credits.txt $ADDON_DIR/credits.txt $ADDON_DIR/install.doc " \
  "Tab Tab Return"

# Tab then Space on the first button installs.
press Tab space
limit=$(deadline 30)
until [ -f "$GAME_CV2/gamedat/weapons.tbl" ] || ! before "$limit"; do sleep 0.2; done
[ -f "$GAME_CV2/gamedat/weapons.tbl" ] || fail "Tab Space never installed"
running "$pi" || fail "the installer ended"

# Shift+Tab from the dialog: the last button, Quit.
press shift+Tab space
wait_exit "$pi"
[ "$STATUS" -eq 0 ] || fail "Quit by keyboard: exit status $STATUS"

# Escape quits too.
start_packinst
pi=$LAST_PID
press Escape
wait_exit "$pi"
[ "$STATUS" -eq 0 ] || fail "Escape: exit status $STATUS"
exit 0
