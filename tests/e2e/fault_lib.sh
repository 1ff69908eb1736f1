# fault_lib.sh -- read errors and full disks for the end-to-end tests: the faulty FUSE mirror
# (build/bin/faulty_mirror) and small tmpfs mounts. Sourced after lib.sh, whose clean-up unmounts
# them. Where this machine does not allow mounting, the test is skipped (exit 77) with the reason.

skip() { echo "skipped: $*"; exit 77; }

# mirror_start SOURCE MOUNT RULES: mirrors SOURCE read-only at MOUNT (made here); its reads fail
# as RULES says at each read (see tests/support/faulty_mirror.c). Sets MIRROR_PID.
mirror_start() {
  local source=$1 mount=$2 rules=$3
  [ -x "$BIN/faulty_mirror" ] || skip "no faulty_mirror in the build (libfuse3-dev missing)"
  [ -c /dev/fuse ] || skip "no /dev/fuse on this machine: FUSE is not allowed"
  : >>"$rules"
  mkdir -p "$mount"
  "$BIN/faulty_mirror" "$source" "$mount" "$rules" -o ro,default_permissions 2>"$E2E_TMP/mirror.log" &
  MIRROR_PID=$!
  E2E_MOUNTS+=("$mount")
  local limit; limit=$(deadline 30)
  while before "$limit"; do
    mountpoint -q "$mount" && return 0
    running "$MIRROR_PID" || skip "FUSE mounting is not allowed here: $(tail -n1 "$E2E_TMP/mirror.log")"
    sleep 0.05
  done
  fail "the faulty mirror never mounted (waited $(slowed 30) s)"
}

# tmpfs_start MOUNT SIZE: a small file system that fills up (SIZE as mount's size=, e.g. 64k).
tmpfs_start() {
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2" tmpfs "$1" 2>/dev/null || skip "mounting a tmpfs is not allowed here"
  E2E_MOUNTS+=("$1")
}

# stall_start MOUNT: a file system at MOUNT (made here) that never answers, as a dead network
# share (see tests/support/stalled_fs.c): only its mount table entry is looked at. Killing it
# with SIGKILL fails what still waits on it (a TERM waits for its stalled answers). Sets
# STALL_PID.
stall_start() {
  local mount=$1
  [ -x "$BIN/stalled_fs" ] || skip "no stalled_fs in the build (libfuse3-dev missing)"
  [ -c /dev/fuse ] || skip "no /dev/fuse on this machine: FUSE is not allowed"
  mkdir -p "$mount"
  "$BIN/stalled_fs" -f "$mount" 2>"$E2E_TMP/stall.log" &
  STALL_PID=$!
  E2E_PIDS+=("$STALL_PID")
  E2E_KILL+=("$STALL_PID")
  E2E_MOUNTS+=("$mount")
  local i
  for i in $(seq 100); do
    grep -q " $mount " /proc/self/mountinfo && return 0
    running "$STALL_PID" || skip "FUSE mounting is not allowed here: $(tail -n1 "$E2E_TMP/stall.log")"
    sleep 0.05
  done
  fail "the stalled file system did not mount within 5 s"
}
