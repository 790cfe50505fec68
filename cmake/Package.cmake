# The Debian package, made by CPack from the install rules: `cpack -G DEB` in a build folder
# (scripts/package.sh). Run-time dependencies come from the binaries (dpkg-shlibdeps); the
# version, description and homepage from project().
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telvik)
set(CPACK_PACKAGE_VENDOR "Telvik developers")
set(CPACK_PACKAGE_CONTACT "Telvik developers <dev@telvik.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
# Installed directories are 0755 whatever the umask of the machine that builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # telvik_<version>-<release>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's own fonts are built in; the GTK file dialogs draw with the system's.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# Where the desktop's sound server is PulseAudio or PipeWire, PortAudio reaches it through ALSA's
# plug-in; a bare ALSA system works without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2-plugins")
# Hamlib's rigctld, for sharing the radio's CAT port with other programs (libhamlib4 itself is
# found by dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libhamlib-utils")
# The extended description under the summary line; CPack indents each line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Telvik receives and sends RTTY, amateur-radio teletype in five-bit Baudot at
45.45 baud. It decodes the receiver's audio into text, shows a spectrum and
waterfall to tune on, follows a drifting signal, and sends typed text and
eight macros as AFSK tones through the sound card or as FSK on a serial
port, keying the transmitter by RTS or DTR or by a CAT command through
Hamlib, which also reads the radio's dial frequency into the log. It keeps a QSO log with ADIF
export, records and plays WAV files, and has a demonstration signal and a
loop-back test that need no radio. The window speaks Italian.
.
The package also holds telvik-cli, which decodes and encodes WAV files and
exports the log without a window.")
include(CPack)
