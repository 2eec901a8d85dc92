#!/usr/bin/env bash
# Computes the golden module id of ApplyModuleId.MatchesAnIdComputedOutsideTheProgram with
# nothing but printf and sha256sum: an image whose byte at address a is a mod 256, the title
# program 01 08 "TITLE", the disk files "A" (empty) and "B" ("xy") in name order, engine "b".
set -euo pipefail
{
    block=$(for i in $(seq 0 255); do printf '\\%03o' "$i"; done)
    for _ in $(seq 256); do printf "$block"; done
    printf '\001\010TITLE'
    printf '\000FILE\001A\000\000\000\000'
    printf '\000FILE\001B\002\000\000\000xy'
    printf '\000ENGINEb'
} | sha256sum | cut -c1-16
