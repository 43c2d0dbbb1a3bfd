#!/bin/sh
# qvmx2html looks for its page template and emscript.js in the directory of the path it
# was started by. Started from PATH that path has no directory, and a symbolic link would
# point the search at the link's folder, so this script starts the program beside its two
# files by its full path.
self=$(readlink -f -- "$0") || exit 127
exec "${self%/*/*}/lib/quorvix-converters/qvmx2html" "$@"
