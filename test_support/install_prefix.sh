# Sourced by the install checks: install_into_temp_prefix BUILD_DIR LIBDIR
# makes the directory $tmp (removed when the script exits, after the
# script's own function on_exit when it has one), installs the build into
# $prefix = $tmp/prefix and points pkg-config, the linker and the loader at
# it, and gives the programs the Windows directory $tmp/windir.
install_into_temp_prefix() {
  local build=$1 libdir=$2
  tmp=$(mktemp -d)
  trap 'if declare -F on_exit >/dev/null; then on_exit; fi; rm -rf "$tmp"' EXIT
  prefix=$tmp/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null
  export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
  export TARVELLO_WINDIR=$tmp/windir
  # The prefix is not a system library directory: the linker (for the
  # libraries the library needs) and the loader find them through this.
  export LD_LIBRARY_PATH=$prefix/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
}
