# "Credits" runs the editor on the document's path as one argument; the dialog is hidden until
# the editor ends and comes back afterwards. An editor that cannot be started gives the
# "Cannot execute file:" box, and one line on standard error with the path and CORVANE_EDITOR.
. "$(dirname "$0")/packinst_lib.sh"

cat >"$E2E_TMP/editor" <<STUB
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a"; done >"$E2E_TMP/editor.args"
while [ ! -e "$E2E_TMP/editor.release" ]; do sleep 0.1; done
STUB
chmod +x "$E2E_TMP/editor"
export CORVANE_EDITOR="$E2E_TMP/editor"

start_packinst
pi=$LAST_PID
dialog=$(wait_window "$INSTALLER_TITLE")
window_geometry "$dialog"
click "$dialog" "$(dlu_x 227)" "$(dlu_y 114)"
limit=$(deadline 30)
while [ ! -s "$E2E_TMP/editor.args" ] && before "$limit"; do sleep 0.1; done
[ -s "$E2E_TMP/editor.args" ] || fail "the editor never started"
[ "$(cat "$E2E_TMP/editor.args")" = "$ADDON_DIR/credits.txt" ] ||
  fail "the editor got: $(cat "$E2E_TMP/editor.args")"
sleep 0.3
window_exists "$INSTALLER_TITLE" && fail "the dialog shows while the editor runs"

touch "$E2E_TMP/editor.release"
dialog=$(wait_window "$INSTALLER_TITLE")
running "$pi" || fail "the installer ended with the editor"

# A missing document names the path that was tried.
rm -f "$E2E_TMP/editor.args"
rm -f "$ADDON_DIR/install.doc"
window_geometry "$dialog"
click "$dialog" "$(dlu_x 227)" "$(dlu_y 90)"
box=$(wait_window "Could not find file:")
keys "$box" Return
wait_window_gone "$box"
[ -e "$E2E_TMP/editor.args" ] && fail "the editor was started without its document"

keys "$dialog" Escape
wait_exit "$pi"
[ "$STATUS" -eq 0 ] || fail "Escape: exit status $STATUS"

export CORVANE_EDITOR="$E2E_TMP/no-such-editor"
start_packinst 2>"$E2E_TMP/err"
pi=$LAST_PID
dialog=$(wait_window "$INSTALLER_TITLE")
window_geometry "$dialog"
click "$dialog" "$(dlu_x 227)" "$(dlu_y 114)"
box=$(wait_window "Cannot execute file:")
keys "$box" Return
wait_window_gone "$box"
[ "$(cat "$E2E_TMP/err")" = "packinst: cannot start the text editor $E2E_TMP/no-such-editor: no such program; \
set CORVANE_EDITOR to the text editor that shows the add-on's documents" ] ||
  fail "a missing editor was not said: $(cat "$E2E_TMP/err")"
dialog=$(wait_window "$INSTALLER_TITLE")
keys "$dialog" Escape
wait_exit "$pi"
exit 0
