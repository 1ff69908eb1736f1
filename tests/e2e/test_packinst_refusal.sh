# Without an installation record the installer refuses with its box and ends with 0 on OK; its
# dialog never shows; standard error names the record file and key it looked for.
. "$(dirname "$0")/lib.sh"

start_program packinst 2>"$E2E_TMP/err"
pi=$LAST_PID
box=$(wait_window "Tessaline 2 Install Aborted")
window_exists "CVMS: Tessaline 2 Installer" && fail "the dialog shows beside the refusal"
screenshot "$box" packinst_refusal.png
keys "$box" Return
wait_exit "$pi"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after the refusal"
name_held "Quillon 1 Installer" && fail "the installer's name is still held"
[ "$(cat "$E2E_TMP/err")" = "packinst: no installation record: looked for the key \
HKEY_LOCAL_MACHINE\\Software\\Brenlow\\CV: Mivosa Saga in $CORVANE_REGISTRY (CORVANE_REGISTRY; not there); \
install the collection there, or name a record file in CORVANE_REGISTRY" ] ||
  fail "the refusal said: $(cat "$E2E_TMP/err")"
exit 0
