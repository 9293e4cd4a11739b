# Sourced by run-demo.sh: what it gives korvent for the arguments it was
# given. Kept apart so that tests/scripts/run_demo_test.sh can try it.

# demo_arguments SCENE [ARGUMENT...]: sets the array demo_args to the
# arguments, after what they leave out of the run command's defaults:
# --scene SCENE unless a scene is named, --scale 3 unless --scale or
# --fullscreen sets the size, --vsync (paced with the display) unless --vsync
# or --no-vsync is given.
demo_arguments() {
  local scene=$1
  shift
  local sized=0 paced=0 named=0 argument
  for argument in "$@"; do
    case $argument in
      --scale | --scale=* | --fullscreen) sized=1 ;;
      --vsync | --no-vsync) paced=1 ;;
      --scene | --scene=*) named=1 ;;
      --) break ;;
    esac
  done
  demo_args=()
  ((named)) || demo_args+=(--scene "$scene")
  ((sized)) || demo_args+=(--scale 3)
  ((paced)) || demo_args+=(--vsync)
  demo_args+=("$@")
}
