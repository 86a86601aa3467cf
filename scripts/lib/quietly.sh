# Sourced by the scripts. quietly COMMAND...: runs the command with its output held back;
# the output is shown (on standard error) only when the command fails, and so is its
# failure.
quietly() {
    local output
    if ! output=$("$@" 2>&1); then
        printf '%s\n' "$output" >&2
        return 1
    fi
}
