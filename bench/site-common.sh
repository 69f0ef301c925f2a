# Shared by the benchmark scripts (sourced, not run): a private work folder and
# a tunewell-sitesim on a free loopback port, both gone when the script ends.
# In: BUILD_DIR, SITE_DATA (the media folder, default $BUILD_DIR/sitesim-data),
# SITE_OPTIONS (more options for the site, e.g. --log-requests; its log is $WORK/site.err).
# Out: SITE, WORK, BASE (http://127.0.0.1:PORT), HOSTPORT,
# LARGE_ID and LARGE_SECONDS (the catalogue's large song).
SITE="$BUILD_DIR/bin/tunewell-sitesim"
[ -x "$SITE" ] || { echo "build $SITE first" >&2; exit 1; }
WORK=$(mktemp -d)
SITE_PID=""
bench_cleanup() {
  if [ -n "$SITE_PID" ]; then kill "$SITE_PID" 2>/dev/null; wait "$SITE_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap bench_cleanup EXIT

"$SITE" --port 0 --data "${SITE_DATA:-$BUILD_DIR/sitesim-data}" ${SITE_OPTIONS:-} >"$WORK/site.out" 2>"$WORK/site.err" &
SITE_PID=$!
for _ in $(seq 50); do
  grep -q 'listening on' "$WORK/site.out" 2>/dev/null && break
  sleep 0.1
done
BASE=$(sed -n 's#.*listening on \(http://[^/]*\)/.*#\1#p' "$WORK/site.out")
[ -n "$BASE" ] || { echo "the site did not start" >&2; exit 1; }
HOSTPORT=${BASE#http://}
read -r LARGE_ID LARGE_SECONDS < <("$SITE" --catalogue | awk -F'\t' '$8 == "large" { print $1, $4; exit }')

# A private program folder ($PROGRAM) whose const.dat points at the site, and
# private user folders: a bench never touches real settings. Also makes
# $WORK/ours and $WORK/theirs.
bench_program() {
  PROGRAM="$WORK/program"
  mkdir -p "$PROGRAM" "$WORK/home" "$WORK/common" "$WORK/ours" "$WORK/theirs"
  cp "$BUILD_DIR/bin/tunewell-cli" "$PROGRAM/"
  cp -r "$BUILD_DIR/bin/res" "$PROGRAM/"
  cp "$BUILD_DIR/bin/const.dat" "$PROGRAM/const.dat"
  sed "s/127\.0\.0\.1:47800/$HOSTPORT/g" "$BUILD_DIR/bin/oem.const.dat" >"$PROGRAM/oem.const.dat"
  export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" XDG_CONFIG_HOME="$WORK/home/.config"
  export XDG_CACHE_HOME="$WORK/home/.cache" TUNEWELL_COMMON_DATA="$WORK/common"
}
