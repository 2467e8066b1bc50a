# Sourced by the set-up commands: makes sure the Debian packages a step needs are installed.
# As root it installs what is missing with apt-get; otherwise it prints the one apt-get line to
# run and stops, so a fresh machine gets from a bare checkout to a build with one command.
need() {
  command -v dpkg-query >/dev/null 2>&1 || return 0  # not a Debian system: trust the machine
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing ${missing[*]} ..." >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "This build needs packages that are not installed. Run:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# What building the door needs; the test command needs more.
DOOR_BUILD_PACKAGES=(cmake make g++ pkg-config libncurses-dev)
# What building and checking the Debian package needs: cpack's DEB generator runs file and
# dpkg-shlibdeps (dpkg-dev; without it the package has no Depends at all), then lintian.
DOOR_PACKAGE_PACKAGES=("${DOOR_BUILD_PACKAGES[@]}" dpkg-dev file lintian python3)
DOOR_TEST_PACKAGES=("${DOOR_BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev python3 python3-pyte faketime
                    clang libclang-rt-dev clang-format dpkg-dev file lintian)
