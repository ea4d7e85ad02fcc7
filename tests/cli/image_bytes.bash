# Sourced by the test fixtures: writing bytes into a file at an offset.

poke() {  # FILE OFFSET HEX...
  local file=$1 offset=$2
  shift 2
  # shellcheck disable=SC2059
  printf "$(printf '\\x%s' "$@")" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

fill() {  # FILE OFFSET COUNT OCTAL-BYTE
  head -c "$3" /dev/zero | tr '\0' "\\$4" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
