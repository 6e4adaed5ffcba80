# Sourced by the tool scripts: exports the OpenMPI settings of
# scripts/mpi.env (why each is needed is said there). A setting already in
# the environment is left as it is, as the Python scripts do.
pelvaro_export_mpi_env() {
  local file line name number=0
  file="$(dirname "${BASH_SOURCE[0]}")/../scripts/mpi.env"
  [ -r "$file" ] || { echo "env.sh: cannot read $file" >&2; return 1; }
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    case "$line" in '' | '#'*) continue ;; esac
    name="${line%%=*}"
    if [ "$name" = "$line" ] || ! [[ "$name" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]]; then
      echo "env.sh: $file, line $number is not NAME=value: $line" >&2
      return 1
    fi
    [ -n "${!name+set}" ] || export "$name=${line#*=}"
  done < "$file"
}
pelvaro_export_mpi_env
unset -f pelvaro_export_mpi_env
