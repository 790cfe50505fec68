# The Debian package, made by CPack from the install rules: `cpack -G DEB` in a build folder
# (scripts/package.sh). Run-time dependencies come from the binaries (dpkg-shlibdeps); the
# version and description from project(); the maintainer and the home page are the distributor's
# (TELVIK_MAINTAINER, TELVIK_HOMEPAGE in CMakeLists.txt).
option(TELVIK_PACKAGE_TREE
    "Configured with the package's options (scripts/package.sh --options): the package test packs this tree" OFF)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telvik)
set(CPACK_PACKAGE_VENDOR "Telvik developers")
set(CPACK_PACKAGE_CONTACT "${TELVIK_MAINTAINER}")
# No Homepage field unless one is given.
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TELVIK_HOMEPAGE}")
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
# PortAudio reaches the desktop's sound server through ALSA's plug-in for it, and each server
# brings its own: pipewire-alsa with PipeWire, libasound2-plugins with PulseAudio (pulseaudio
# depends on it). Recommended, the latter pulled ffmpeg's libraries into every installation, so
# it is only suggested. Hamlib's rigctld shares the radio's CAT port with other programs
# (libhamlib4 itself is found by dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libasound2-plugins, libhamlib-utils")
# The extended description under the summary line; CPack indents each line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Telvik receives and sends RTTY, amateur-radio teletype in five-bit Baudot at
45.45 baud. It decodes the receiver's audio into text, shows a spectrum and
waterfall to tune on, follows a drifting signal, and sends typed text and
eight macros as AFSK tones through the sound card or as FSK on a serial
port, keying the transmitter by RTS or DTR or by a CAT command through
Hamlib, which also reads the radio's dial frequency into the log. It keeps
a QSO log with ADIF export, records and plays WAV files, and has a
demonstration signal and a loop-back test that need no radio. The window
speaks Italian.
.
The package also holds telvik-cli, which decodes and encodes WAV files and
exports the log without a window.")

# Stripped for the package, the programs also lose the compilers' version notes (.comment and
# .note), as Debian's own packaging does. Runs after every other install rule.
set(telvik_programs "bin/$<TARGET_FILE_NAME:telvik-cli>"
    "libexec/telvik/$<TARGET_FILE_NAME:telvik-ptt-guard>")
if(TELVIK_GUI)
    list(APPEND telvik_programs "bin/$<TARGET_FILE_NAME:telvik>")
endif()
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(program ${telvik_programs})
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")
include(CPack)
