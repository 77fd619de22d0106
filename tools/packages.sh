# Sourced by test.sh and run.sh: the Debian packages the project needs, installed when missing.
velum_packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libexpat1-dev
                liboscpack-dev nlohmann-json3-dev libssl-dev)

# Only the tests need these (./test.sh); ./run.sh installs the list above alone.
# Clang keeps its sanitizer runtimes in a package it only recommends.
velum_test_packages=(liblo-dev lld clang libclang-rt-dev)

# Installs velum_packages and any further package names given.
velum_install_packages() {
  local missing=() p
  for p in "${velum_packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
