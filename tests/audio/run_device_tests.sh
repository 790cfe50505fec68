#!/usr/bin/env bash
# Runs the sound-card tests ($1) against a private sound server: a null sink as the default
# sink, its monitor as the default source. Exits 77 (skipped) only when no server can run here.
# The server itself is started by the script the device tests share.
exec bash "$(dirname "${BASH_SOURCE[0]}")/../support/with_sound_server.sh" "$1"
