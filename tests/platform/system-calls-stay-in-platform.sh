#!/bin/sh
# Fails where code outside src/platform includes a header of the operating
# system or calls it directly, naming every such file:line; the platform
# module (src/platform/Platform.h) is the one door to the system.
#
#   system-calls-stay-in-platform.sh SOURCE-FOLDER    (the project's src/)
#
# To stay honest the same scan must find the platform's own headers and
# calls: a pattern that matches nothing fails too.
set -u
src=${1:?usage: system-calls-stay-in-platform.sh SOURCE-FOLDER}
[ -d "$src/platform" ] || { echo "$src has no platform folder" >&2; exit 2; }

headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd\.h|fcntl\.h|sys/[^>]*|signal\.h|csignal|termios\.h|pwd\.h|grp\.h|dirent\.h|poll\.h|pthread\.h|spawn\.h|sched\.h|malloc\.h|dlfcn\.h|utime\.h|ftw\.h|libgen\.h|windows\.h|io\.h|direct\.h)>'
# Calls named only by the system, caught bare or qualified by :: or std::.
own='isatty|ioctl|fsync|fdatasync|flock|fcntl|fchown|fchmod|lchown|umask|geteuid|getegid|getuid|getgid|getpid|mkdtemp|mkstemp|setenv|unsetenv|putenv|sigaction|signal|waitpid|fork|pipe2|posix_spawn[a-z_]*|sched_getaffinity|mallopt|futimens|utimensat|realpath|readlink|opendir|readdir|closedir|lstat|fstat|pread|pwrite|lseek|unlink|mmap|munmap|sysconf|dup2|execv|execvp|execve'
# Calls whose names other code uses too, caught where qualified by :: alone.
shared='open|openat|close|read|write|stat|rename|remove|chmod|chown|mkdir|rmdir|access|dup|pipe|kill|link|symlink|truncate|ftruncate'
calls="(^|[^A-Za-z0-9_.>:])(::|std::)?($own)[[:space:]]*\\(|(^|[^A-Za-z0-9_.>:])::($shared)[[:space:]]*\\("

# Prints file:line: text for every hit in the files below $1 (comments after
# // left out), skipping the folder $2 when given.
scan() {
  if [ -n "${2:-}" ]; then
    files=$(find "$1" -path "$2" -prune -o -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' \) -print | sort)
  else
    files=$(find "$1" -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' \) -print | sort)
  fi
  [ -n "$files" ] || { echo "no source files below $1" >&2; exit 2; }
  for f in $files; do
    sed 's://.*$::' "$f" | grep -nE "$headers|$calls" | sed "s|^|$f:|"
  done
}

if [ -z "$(scan "$src/platform")" ]; then
  echo "the scan finds nothing in $src/platform either: its patterns are broken" >&2
  exit 2
fi
found=$(scan "$src" "$src/platform")
if [ -n "$found" ]; then
  echo "System headers or calls outside src/platform (put them behind platform/Platform.h):" >&2
  printf '%s\n' "$found" >&2
  exit 1
fi
echo "No system header or call outside src/platform."
