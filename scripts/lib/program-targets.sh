# Sourced by the scripts. program_targets: the setup arguments that build the program and
# what its installation lays out beside it (icons, manual page), and nothing else.
program_targets=(--target quillmark --target quillmark_icons --target quillmark_docs)
