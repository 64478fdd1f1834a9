#!/bin/sh
# Makes the seed corpus of the backtrace library's fuzz targets from a
# small shared object compiled here (with gcc, objcopy and dd):
#
#   tests/fuzz/bt-fuzz-seeds.sh tests/fuzz/corpus
#
#   bt-elf/      the object with DWARF 4 and DWARF 2, with compressed debug
#                sections of both kinds, and stripped
#   bt-dwarf/    its five debug sections in the target's input format
#   bt-inflate/  its compressed .debug_info and .debug_line as zlib streams
#                with their sizes in front, and a few small streams
#
# Two runs give the same bytes: the scratch folder the object is compiled
# in is named /bt-fuzz-seeds in its debug information, and the objects
# carry fixed build ids (the ELF reader looks separate debug files up by
# them, so the seeds keep a build-id note).
set -eu
out=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
map="-ffile-prefix-map=$tmp=/bt-fuzz-seeds -ffile-prefix-map=$(pwd -P)=/bt-fuzz-seeds"

cat >tiny.c <<'SRC'
static inline __attribute__ ((always_inline)) int twice (int x) { return 2 * x; }
int helper (int x) { return twice (x) + 1; }
int table[4] = { 1, 2, 3, 4 };
int entry (int n)
{
  int s = 0;
  for (int i = 0; i < n; ++i)
    s += helper (table[i & 3]);
  return s;
}
SRC
gcc -O1 -g -gdwarf-4 -fPIC -shared -nostdlib $map \
  -Wl,--build-id=0x0b1d4b1d4b1d4b1d4b1d4b1d4b1d4b1d4b1d4b1d -o tiny4.so tiny.c
gcc -O0 -g -gdwarf-2 -fPIC -shared -nostdlib $map \
  -Wl,--build-id=0x0b1d2b1d2b1d2b1d2b1d2b1d2b1d2b1d2b1d2b1d -o tiny2.so tiny.c
objcopy --compress-debug-sections=zlib tiny4.so tiny-zlib.so
objcopy --compress-debug-sections=zlib-gnu tiny4.so tiny-zlib-gnu.so
strip -o tiny-stripped.so tiny4.so

mkdir -p "$out/bt-elf" "$out/bt-dwarf" "$out/bt-inflate"
cp tiny4.so "$out/bt-elf/dwarf4"
cp tiny2.so "$out/bt-elf/dwarf2"
cp tiny-zlib.so "$out/bt-elf/zlib"
cp tiny-zlib-gnu.so "$out/bt-elf/zlib-gnu"
cp tiny-stripped.so "$out/bt-elf/stripped"

section () {  # FILE NAME -> the section's bytes on standard output
  objcopy -O binary --only-section="$2" --set-section-flags "$2"=alloc "$1" s.bin
  cat s.bin
}
for v in 4 2; do
  {
    printf '\000'
    section tiny$v.so .debug_info
    printf '\n--section--\n'
    section tiny$v.so .debug_line
    printf '\n--section--\n'
    section tiny$v.so .debug_abbrev
    printf '\n--section--\n'
    section tiny$v.so .debug_ranges 2>/dev/null || true
    printf '\n--section--\n'
    section tiny$v.so .debug_str
  } >"$out/bt-dwarf/dwarf$v"
done

# A compressed section without its 24-byte header, behind its size (3
# bytes, little-endian; the size sits at offset 8 of the header).
for name in info line; do
  section tiny-zlib.so .debug_$name >c.bin
  { dd if=c.bin bs=1 skip=8 count=3 2>/dev/null; dd if=c.bin bs=24 skip=1 2>/dev/null; } \
    >"$out/bt-inflate/debug_$name"
done
# A stored block of "hello": size 5, header 78 01, block, Adler-32.
printf '\005\000\000\170\001\001\005\000\372\377hello\006\054\002\025' >"$out/bt-inflate/stored"
# A fixed block of "a" followed by a match of 15 at distance 1.
printf '\020\000\000\170\001\113\104\005\000\000' >"$out/bt-inflate/fixed-not-checked"
