#!/bin/sh
# The libraries are layered bottom to top: libquarn/ and libmirrel/, then
# support/, then libdrom/.  A folder breaks the layering when one of its
# sources or headers includes (with quotes) a header of a folder above it
# that it has no header of its own by that name, or when qelsupport links
# the preprocessor library.
#   check-layering.sh SOURCE_DIR QELSUPPORT_LINK_LIBRARIES
src=$1
support_links=$2
status=0

headers () {
  (cd "$src/$1" && ls -- *.h 2>/dev/null)
}

# check FOLDER ABOVE...: FOLDER includes no header of the folders ABOVE.
check () {
  folder=$1
  shift
  own=" $(headers "$folder" | tr '\n' ' ') "
  for above in "$@"; do
    for h in $(headers "$above"); do
      case $own in *" $h "*) continue ;; esac
      h_re=$(printf '%s' "$h" | sed 's/[.]/\\./g')
      for f in $(grep -lE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$h_re\"" \
		   "$src/$folder"/*.h "$src/$folder"/*.cc 2>/dev/null); do
	echo "$folder/$(basename "$f") includes $above/$h"
	status=1
      done
    done
  done
}

check libquarn support libdrom
check libmirrel support libdrom
check support libdrom

for lib in $support_links; do
  case $lib in
    *drom*)
      echo "qelsupport links $lib"
      status=1
      ;;
  esac
done

[ $status -eq 0 ] && echo "layering: ok"
exit $status
