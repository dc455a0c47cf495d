#!/usr/bin/env bash
# Installs what building, running and testing varnolith needs on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config git \
  clang libclang-rt-14-dev lld \
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0 libegl1 libgl-dev \
  libcurl4-openssl-dev libvorbis-dev libogg-dev libvorbisfile3 \
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libx11-dev \
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev \
  xvfb xauth xdotool x11-utils x11-apps openbox locales >/dev/null
