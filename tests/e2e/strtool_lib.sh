# strtool_lib.sh -- music of known samples for the strtool tests and the CPU bench.
# Needs BIN (the build's bin folder). Perl does the byte work: it is part of every Debian system.

# make_music DIR: five 16-bit stereo 22050 Hz segments whose left samples are
# (k + 1) * 3000 + (i mod 997) and right samples the negation, k the segment and i the frame, so
# no frame of music is silent and each segment is told apart by its level. Segment 1 branches to
# the last segment on key 5; segment 3 goes by level to segment 0 (key 10) or 2 (key 60). With a
# 1 MiB sub-file "big.bin". Writes DIR/music.str and, per segment, DIR/seg_K.half: the frames as
# the mixer outputs them at full volume (each sample times 32767 / 65536, rounded down).
make_music() {
  local dir=$1
  perl -e '
    use strict;
    my $dir = shift;
    for my $k (0 .. 4) {
      my $frames = 22050 * (4 + $k) / 10;
      my (@pcm, @half);
      for my $i (0 .. $frames - 1) {
        my $l = ($k + 1) * 3000 + $i % 997;
        push @pcm, $l, -$l;
        push @half, ($l * 32767) >> 16, -((($l * 32767) + 65535) >> 16);
      }
      my $data = pack("s<*", @pcm);
      open(my $w, ">:raw", "$dir/seg_$k.wav") or die;
      print $w "RIFF", pack("V", 36 + length $data), "WAVEfmt ", pack("VvvVVvv", 16, 1, 2, 22050, 88200, 4, 16),
        "data", pack("V", length $data), $data;
      close $w;
      open(my $h, ">:raw", "$dir/seg_$k.half") or die;
      print $h pack("s<*", @half);
      close $h;
    }
    # Half text-like, half noise: some chunks compress, some are stored plain.
    my ($seed, $big) = (12345, "");
    while (length $big < 524288) { $big .= "segment " . length($big) % 977 . " of the music\n"; }
    $big = substr($big, 0, 524288);
    for (1 .. 524288) { $seed = ($seed * 1103515245 + 12345) % 2147483648; $big .= chr($seed >> 16 & 255); }
    open(my $b, ">:raw", "$dir/big.bin") or die;
    print $b $big;
    close $b;
  ' "$dir" || return 1
  cat >"$dir/music.json" <<'JSON'
{"channels": 2, "bits": 16, "rate": 22050, "stream_buffer_size": 131072,
 "segments": [{"audio": "seg_0.wav"},
              {"audio": "seg_1.wav", "branches": [[5, 4]]},
              {"audio": "seg_2.wav"},
              {"audio": "seg_3.wav", "alternatives": [[10, 0], [60, 2]]},
              {"audio": "seg_4.wav"}],
 "subfiles": {"big.bin": "big.bin"}, "chunk_size": 32768, "compress": true, "copies": 2}
JSON
  "$BIN/strtool" build "$dir/music.json" "$dir/music.str" >/dev/null
}

# check_capture CAPTURE DIR MIN_SECONDS SEGMENT...: the capture must be silence, then the given
# segments' frames one after another without a gap or a repeat for at least MIN_SECONDS, then
# silence to its end. The last segment given repeats as far as needed. Prints what it found.
check_capture() {
  perl -e '
    use strict;
    my ($capture, $dir, $min_seconds, @order) = @ARGV;
    my %half;
    for my $k (@order) {
      next if exists $half{$k};
      open(my $h, "<:raw", "$dir/seg_$k.half") or die "no seg_$k.half\n";
      local $/; $half{$k} = <$h>;
    }
    open(my $c, "<:raw", $capture) or die "no capture\n";
    my $got = do { local $/; <$c> };
    my $frames = int(length($got) / 4);
    my $lead = 0;
    $lead++ while $lead < $frames && substr($got, 4 * $lead, 4) eq "\0\0\0\0";
    die "the capture of $frames frames is silent\n" if $lead == $frames;
    my ($at, $matched, $n) = (4 * $lead, 0, 0);
    my $end = 4 * $frames;
    while ($at < $end) {
      my $k = $order[$n < @order ? $n : $#order];
      my $want = $half{$k};
      my $len = length $want;
      $len = $end - $at if $at + $len > $end;
      if (substr($got, $at, $len) eq substr($want, 0, $len)) { $at += $len; $matched += $len; $n++; next; }
      my $i = 0;
      $i += 4 while substr($got, $at + $i, 4) eq substr($want, $i, 4);
      $at += $i; $matched += $i;
      last;
    }
    # Where the music breaks, name what came instead: a replay of the sound device'"'"'s output
    # buffer (8192 frames back) means the mixer fell behind; of the ring (its size back), the
    # Streamer did.
    my $break = "";
    if ($at < $end) {
      my $probe = substr($got, $at, 256);
      for my $back ([8192, "the output buffer replayed: the mixer fell behind the sound device"],
                    [131072 / 4, "the ring replayed: the Streamer fell behind the mixer"]) {
        $break = $back->[1] if $at >= 4 * $back->[0] && substr($got, $at - 4 * $back->[0], 256) eq $probe;
      }
      $break = "silence" if !$break && $probe !~ /[^\0]/;
      $break = sprintf(" (at %.3f s of the capture: %s)", $at / 4 / 22050, $break || "unknown sound");
    }
    my $rest = substr($got, $at);
    my $tail_silent = $rest !~ /[^\0]/;
    my $seconds = $matched / 4 / 22050;
    printf "capture: %.2f s of silence, then %.2f s of music over %d segments, then %.2f s of %s%s\n",
      $lead / 22050, $seconds, $n, length($rest) / 4 / 22050, $tail_silent ? "silence" : "OTHER SOUND", $break;
    die "the music runs only $seconds s\n" if $seconds < $min_seconds;
    die "after the music comes something other than silence: a gap, a repeat or a wrong segment\n" unless $tail_silent;
  ' "$@"
}

# wav_raw WAV RAW: the samples of a WAV file, without its header.
wav_raw() {
  sox "$1" -t raw "$2"
}

# same_music A B MIN_SECONDS: two raw captures hold the same bytes from their first sound on (how
# long the silence before it lasts depends on when the device started), for at least MIN_SECONDS
# and up to the end of the shorter one. Prints what it found.
same_music() {
  perl -e '
    use strict;
    my ($a, $b, $min_seconds) = @ARGV;
    my @music;
    for my $path ($a, $b) {
      open(my $f, "<:raw", $path) or die "no $path\n";
      my $bytes = do { local $/; <$f> };
      my $lead = 0;
      $lead += 4 while $lead < length $bytes && substr($bytes, $lead, 4) eq "\0\0\0\0";
      push @music, substr($bytes, $lead);
    }
    my $n = length $music[0] < length $music[1] ? length $music[0] : length $music[1];
    my $same = 0;
    $same += 4 while $same < $n && substr($music[0], $same, 4) eq substr($music[1], $same, 4);
    printf "same music for %.3f s of %.3f s\n", $same / 88200, $n / 88200;
    die "they differ after $same bytes\n" if $same < $n;
    die "less than $min_seconds s of music\n" if $n < $min_seconds * 88200;
  ' "$@"
}

# check_render STREAM RAW TRACE MIN_SECONDS: RAW, what strtool render wrote for STREAM (16-bit
# stereo at 22050 Hz, full volume) with --trace into TRACE, is 2940 frames of silence (the mixer's
# priming, done before the music starts) and then the traced segments' samples as the mixer scales
# them (times 32767 / 65536, rounded down), for at least MIN_SECONDS; when the music ended by its
# end marker, silence after it (the last mixing chunk of the ring, 1470 frames, may be cut).
check_render() {
  local ranges
  ranges=$("$BIN/strtool" info --json "$1" | tr -d ' \n' | grep -oE '"audio_(start|end)":[0-9]+' | grep -oE '[0-9]+$' | tr '\n' ' ')
  perl -e '
    use strict;
    my ($stream, $raw, $trace, $min_seconds, @ranges) = @ARGV;
    open(my $s, "<:raw", $stream) or die "no $stream\n";
    my $file = do { local $/; <$s> };
    open(my $t, "<", $trace) or die "no $trace\n";
    my @order = map { /^segment (\d+)/ ? $1 : () } <$t>;
    my $model = "";
    for my $k (@order) {
      my ($start, $end) = @ranges[2 * $k, 2 * $k + 1];
      $model .= pack("s<*", map { my $v = $_ * 32767; my $q = int($v / 65536); $q-- if $v < 0 && $q * 65536 != $v; $q }
                     unpack("s<*", substr($file, $start, $end - $start)));
    }
    open(my $c, "<:raw", $raw) or die "no $raw\n";
    my $got = do { local $/; <$c> };
    my $lead = 2940 * 4;
    die "the render does not begin with the priming silence\n" if substr($got, 0, $lead) ne "\0" x $lead;
    my $music = substr($got, $lead);
    my $n = length $music < length $model ? length $music : length $model;
    my $same = 0;
    $same += 4096 while $same + 4096 <= $n && substr($music, $same, 4096) eq substr($model, $same, 4096);
    $same += 4 while $same < $n && substr($music, $same, 4) eq substr($model, $same, 4);
    my $rest = substr($music, $same);
    printf "render: %.3f s as the model of %d queued segments, then %.3f s of %s\n",
      $same / 88200, scalar @order, length($rest) / 88200, $rest =~ /[^\0]/ ? "OTHER SOUND" : "silence";
    die "the render leaves the model after $same bytes\n" if $same < $n && ($rest =~ /[^\0]/ || length($model) - $same > 1470 * 4);
    die "less than $min_seconds s of music\n" if $same < $min_seconds * 88200;
  ' "$1" "$2" "$3" "$4" $ranges
}
