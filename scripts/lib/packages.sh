# Sourced by the scripts. install_packages NAME...: installs the Debian packages among the
# names that are not installed yet, with one line saying which; apt's own output appears
# only when it fails, and then the function fails too. Waits for an apt run that holds
# the lock (another install on the machine) rather than failing at once.
source "$(dirname "${BASH_SOURCE[0]}")/quietly.sh"

install_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "Installing ${missing[*]}"
    local as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    local wait_for_lock=(-o DPkg::Lock::Timeout=600)
    quietly "${as_root[@]}" apt-get "${wait_for_lock[@]}" update -qq &&
        quietly "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}
