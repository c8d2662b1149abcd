# The build tree's programs and libraries name no empty RUNPATH or RPATH
# entry: the loader reads one as the working folder, so a library lying
# where a program is started from would be loaded into it.
set -euo pipefail
build=${1:?usage: build_tree_runpath_test.sh build-tree}
checked=0 bad=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
  paths=$(readelf -d "$file" 2>/dev/null | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
  checked=$((checked + 1))
  while IFS= read -r path; do
    [ -n "$path" ] || continue
    case ":$path:" in
      *::*) echo "empty entry in $file: [$path]" >&2; bad=$((bad + 1)) ;;
    esac
  done <<<"$paths"
done < <(find "$build" -path '*/CMakeFiles' -prune -o -type f \( -perm -u+x -o -name '*.so*' \) \
           ! -name '*.o' ! -name '*.a' -print0)
# The deliverables at least, or the walk looked in the wrong place.
for needed in src/host/frambo src/host/libframbo_host.so src/app/libframbo_app.so src/toolkit/libframbo_toolkit.so; do
  [ -f "$build/$needed" ] || { echo "no $needed in $build" >&2; exit 1; }
done
[ "$checked" -ge 4 ] || { echo "only $checked programs and libraries checked" >&2; exit 1; }
[ "$bad" -eq 0 ] || exit 1
echo "$checked programs and libraries, no empty RUNPATH entry"
