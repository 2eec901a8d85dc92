#!/usr/bin/env bash
# Runs a command with a standard stream whose reader has gone:
#   gone_reader.sh FD COMMAND [ARG...]
# descriptor FD becomes the writing end of a pipe whose reading end is closed, and SIGPIPE is at
# its default, as a shell leaves it for a program (a check started by a process that ignores the
# signal would otherwise hand that on). The command takes this process's place, so its status
# and its process number are the command's own.
set -euo pipefail
fd=$1
shift
exec perl -e 'use POSIX (); $SIG{PIPE} = "DEFAULT"; my $fd = shift;
    pipe(my $r, my $w) or die "pipe: $!"; close $r;
    defined POSIX::dup2(fileno($w), $fd) or die "dup2: $!";
    exec { $ARGV[0] } @ARGV or die "exec: $!"' "$fd" "$@"
