;; The page's fast paths over linear memory: Base-122 decoding with SIMD, and SHA-256.
;; Assembled by tools/wat.mjs at build time and embedded in the page.
;;
;; Memory layout (the JavaScript side in src/payload-wasm.mjs uses the same numbers):
;;      0  i32  leftover bits of the Base-122 bit stream, right-aligned
;;      4  i32  number of leftover bits (0..7)
;;     16  16 bytes  low-nibble classes of the six 7-bit groups that never stand alone
;;     32  16 bytes  high-nibble classes of the same
;;     48  16 bytes  the six paired groups: 0 10 13 34 38 92, by index
;;     64  256 x 16 bytes  swizzle patterns that drop the second group of single characters
;;   4160  64 x i32  SHA-256 round constants
;;   4416  64 x i32  SHA-256 message schedule
;;   4672  8 x i32   SHA-256 state
;;   8192  free for the caller (text in, bytes out)
(module
  (memory (export "mem") 1)

  (func $init (export "init")
    (local $m i32) (local $i i32) (local $p i32) (local $at i32)
    ;; Character classes by nibble: a byte is one of the six when lo[c & 15] & hi[c >> 4] != 0.
    ;; 0x00 0x0A 0x0D -> bit 1 (high nibble 0); 0x22 0x26 -> bit 2 (high 2); 0x5C -> bit 4 (high 5).
    i32.const 16
    v128.const i8x16 1 0 2 0 0 0 2 0 0 0 1 0 4 1 0 0
    v128.store
    i32.const 32
    v128.const i8x16 1 0 2 0 0 4 0 0 0 0 0 0 0 0 0 0
    v128.store
    i32.const 48
    v128.const i8x16 0 10 13 34 38 92 0 0 0 0 0 0 0 0 0 0
    v128.store
    ;; For each mask m of two-byte characters among eight: the candidate groups are
    ;; (first, second) per character; keep both for two-byte characters, the first otherwise.
    i32.const 0
    local.set $m
    loop $masks
      local.get $m
      i32.const 4
      i32.shl
      i32.const 64
      i32.add
      local.tee $at
      i32.const 128
      i32.const 16
      memory.fill
      i32.const 0
      local.set $p
      i32.const 0
      local.set $i
      loop $chars
        local.get $at
        local.get $p
        i32.add
        local.get $i
        i32.const 1
        i32.shl
        i32.store8
        local.get $p
        i32.const 1
        i32.add
        local.set $p
        local.get $m
        local.get $i
        i32.shr_u
        i32.const 1
        i32.and
        if
          local.get $at
          local.get $p
          i32.add
          local.get $i
          i32.const 1
          i32.shl
          i32.const 1
          i32.add
          i32.store8
          local.get $p
          i32.const 1
          i32.add
          local.set $p
        end
        local.get $i
        i32.const 1
        i32.add
        local.tee $i
        i32.const 8
        i32.lt_u
        br_if $chars
      end
      local.get $m
      i32.const 1
      i32.add
      local.tee $m
      i32.const 256
      i32.lt_u
      br_if $masks
    end
    ;; SHA-256 round constants.
    i32.const 4160
    v128.const i32x4 0x428a2f98 0x71374491 0xb5c0fbcf 0xe9b5dba5
    v128.store offset=0
    i32.const 4160
    v128.const i32x4 0x3956c25b 0x59f111f1 0x923f82a4 0xab1c5ed5
    v128.store offset=16
    i32.const 4160
    v128.const i32x4 0xd807aa98 0x12835b01 0x243185be 0x550c7dc3
    v128.store offset=32
    i32.const 4160
    v128.const i32x4 0x72be5d74 0x80deb1fe 0x9bdc06a7 0xc19bf174
    v128.store offset=48
    i32.const 4160
    v128.const i32x4 0xe49b69c1 0xefbe4786 0x0fc19dc6 0x240ca1cc
    v128.store offset=64
    i32.const 4160
    v128.const i32x4 0x2de92c6f 0x4a7484aa 0x5cb0a9dc 0x76f988da
    v128.store offset=80
    i32.const 4160
    v128.const i32x4 0x983e5152 0xa831c66d 0xb00327c8 0xbf597fc7
    v128.store offset=96
    i32.const 4160
    v128.const i32x4 0xc6e00bf3 0xd5a79147 0x06ca6351 0x14292967
    v128.store offset=112
    i32.const 4160
    v128.const i32x4 0x27b70a85 0x2e1b2138 0x4d2c6dfc 0x53380d13
    v128.store offset=128
    i32.const 4160
    v128.const i32x4 0x650a7354 0x766a0abb 0x81c2c92e 0x92722c85
    v128.store offset=144
    i32.const 4160
    v128.const i32x4 0xa2bfe8a1 0xa81a664b 0xc24b8b70 0xc76c51a3
    v128.store offset=160
    i32.const 4160
    v128.const i32x4 0xd192e819 0xd6990624 0xf40e3585 0x106aa070
    v128.store offset=176
    i32.const 4160
    v128.const i32x4 0x19a4c116 0x1e376c08 0x2748774c 0x34b0bcb5
    v128.store offset=192
    i32.const 4160
    v128.const i32x4 0x391c0cb3 0x4ed8aa4a 0x5b9cca4f 0x682e6ff3
    v128.store offset=208
    i32.const 4160
    v128.const i32x4 0x748f82ee 0x78a5636f 0x84c87814 0x8cc70208
    v128.store offset=224
    i32.const 4160
    v128.const i32x4 0x90befffa 0xa4506ceb 0xbef9a3f7 0xc67178f2
    v128.store offset=240
    call $sha256_reset
    call $b122_reset
  )

;; Base-122 in two steps: characters become their 7-bit groups, one byte each, in a group
  ;; buffer (a two-byte character gives two groups); whole runs of sixteen groups are then packed
  ;; into fourteen bytes. Groups of an unfinished run wait at the start of the buffer ([0] counts
  ;; them) until more text or the end of the chunk arrives.
  (func $b122_reset (export "b122_reset")
    i32.const 0
    i32.const 0
    i32.store
  )

  ;; Adds the groups of the `n` UTF-16 code units at `src` (Base-122 characters, the final
  ;; group's form excluded) to the buffer at `groups` and packs whole runs into bytes from `out`
  ;; on. Returns the end of the bytes written, or -1 when a character Base-122 never writes
  ;; appears. The buffer needs 2n + 32 bytes; up to 16 bytes after the returned end may change.
  (func $b122_decode (export "b122_decode") (param $src i32) (param $n i32) (param $groups i32) (param $out i32) (result i32)
    (local $i i32) (local $g i32) (local $end i32) (local $c i32) (local $p i32) (local $m i32)
    (local $v v128) (local $w v128) (local $b v128) (local $is2 v128) (local $k v128) (local $low v128) (local $first v128)
    local.get $groups
    i32.const 0
    i32.load
    i32.add
    local.set $g
    block $fail
      ;; Sixteen characters at a time.
      block $wide_done
        loop $wide
          local.get $i
          i32.const 16
          i32.add
          local.get $n
          i32.gt_u
          br_if $wide_done
          ;; The characters as bytes (code units above 255 saturate to 255; past 0x7fff to 0).
          local.get $src
          local.get $i
          i32.const 1
          i32.shl
          i32.add
          local.tee $p
          v128.load align=2
          local.tee $v
          local.get $p
          v128.load offset=16 align=2
          local.tee $w
          i8x16.narrow_i16x8_u
          local.set $b
          ;; A single character must not be one of the six; the class of a byte is
          ;; lo[byte & 15] & hi[byte >> 4], and bytes from 128 on have none.
          i32.const 16
          v128.load
          local.get $b
          v128.const i8x16 15 15 15 15 15 15 15 15 15 15 15 15 15 15 15 15
          v128.and
          i8x16.swizzle
          i32.const 32
          v128.load
          local.get $b
          i32.const 4
          i8x16.shr_u
          i8x16.swizzle
          v128.and
          v128.any_true
          br_if $fail
          local.get $b
          i8x16.bitmask
          i32.eqz
          if
            ;; Sixteen single characters are sixteen groups.
            local.get $g
            local.get $b
            v128.store align=1
            local.get $g
            i32.const 16
            i32.add
            local.set $g
          else
            ;; Two-byte characters: 110kkk1h 10hhhhhh read back as code points k << 8 | 0x80 | h.
            ;; Each gives the paired group of index k (below 6), then h.
            local.get $b
            v128.const i8x16 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f
            i8x16.gt_u
            local.set $is2
            local.get $v
            i32.const 8
            i16x8.shr_u
            local.get $w
            i32.const 8
            i16x8.shr_u
            i8x16.narrow_i16x8_u
            local.set $k
            local.get $v
            v128.const i16x8 0xff 0xff 0xff 0xff 0xff 0xff 0xff 0xff
            v128.and
            local.get $w
            v128.const i16x8 0xff 0xff 0xff 0xff 0xff 0xff 0xff 0xff
            v128.and
            i8x16.narrow_i16x8_u
            local.set $low
            local.get $k
            v128.const i8x16 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5
            i8x16.gt_u
            local.get $low
            v128.const i8x16 0x80 0x80 0x80 0x80 0x80 0x80 0x80 0x80 0x80 0x80 0x80 0x80 0x80 0x80 0x80 0x80
            i8x16.lt_u
            local.get $is2
            v128.and
            v128.or
            v128.any_true
            br_if $fail
            ;; The first group of each character: its paired group, or the character itself.
            i32.const 48
            v128.load
            local.get $k
            i8x16.swizzle
            local.get $low
            v128.const i8x16 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f 0x7f
            v128.and
            local.tee $low
            local.get $is2
            v128.bitselect
            local.set $first
            local.get $is2
            i8x16.bitmask
            local.set $m
            ;; (first, second) per character, the second dropped for single characters.
            local.get $g
            local.get $first
            local.get $low
            i8x16.shuffle 0 16 1 17 2 18 3 19 4 20 5 21 6 22 7 23
            local.get $m
            i32.const 255
            i32.and
            local.tee $c
            i32.const 4
            i32.shl
            v128.load offset=64
            i8x16.swizzle
            v128.store align=1
            local.get $g
            local.get $c
            i32.popcnt
            i32.add
            i32.const 8
            i32.add
            local.tee $g
            local.get $first
            local.get $low
            i8x16.shuffle 8 24 9 25 10 26 11 27 12 28 13 29 14 30 15 31
            local.get $m
            i32.const 8
            i32.shr_u
            local.tee $c
            i32.const 4
            i32.shl
            v128.load offset=64
            i8x16.swizzle
            v128.store align=1
            local.get $g
            local.get $c
            i32.popcnt
            i32.add
            i32.const 8
            i32.add
            local.set $g
          end
          local.get $i
          i32.const 16
          i32.add
          local.set $i
          br $wide
        end
      end
      ;; The last few characters one at a time.
      block $narrow_done
        loop $narrow
          local.get $i
          local.get $n
          i32.ge_u
          br_if $narrow_done
          local.get $src
          local.get $i
          i32.const 1
          i32.shl
          i32.add
          i32.load16_u
          local.tee $c
          i32.const 0x80
          i32.lt_u
          if
            local.get $c
            i32.const 15
            i32.and
            i32.load8_u offset=16
            local.get $c
            i32.const 4
            i32.shr_u
            i32.load8_u offset=32
            i32.and
            br_if $fail
            local.get $g
            local.get $c
            i32.store8
            local.get $g
            i32.const 1
            i32.add
            local.set $g
          else
            local.get $c
            i32.const 0x5ff
            i32.gt_u
            local.get $c
            i32.const 0x80
            i32.and
            i32.eqz
            i32.or
            br_if $fail
            local.get $g
            local.get $c
            i32.const 8
            i32.shr_u
            i32.load8_u offset=48
            i32.store8
            local.get $g
            local.get $c
            i32.const 0x7f
            i32.and
            i32.store8 offset=1
            local.get $g
            i32.const 2
            i32.add
            local.set $g
          end
          local.get $i
          i32.const 1
          i32.add
          local.set $i
          br $narrow
        end
      end
      ;; Pack every whole run of sixteen groups.
      local.get $g
      local.get $groups
      i32.sub
      i32.const -16
      i32.and
      local.get $groups
      i32.add
      local.set $end
      local.get $groups
      local.set $p
      block $packed
        loop $pack
          local.get $p
          local.get $end
          i32.ge_u
          br_if $packed
          local.get $out
          local.get $p
          v128.load align=1
          local.tee $b
          v128.const i16x8 0xff 0xff 0xff 0xff 0xff 0xff 0xff 0xff
          v128.and
          i32.const 7
          i16x8.shl
          local.get $b
          i32.const 8
          i16x8.shr_u
          v128.or
          local.tee $b
          v128.const i32x4 0xffff 0xffff 0xffff 0xffff
          v128.and
          i32.const 14
          i32x4.shl
          local.get $b
          i32.const 16
          i32x4.shr_u
          v128.or
          local.tee $b
          v128.const i64x2 0xffffffff 0xffffffff
          v128.and
          i32.const 28
          i64x2.shl
          local.get $b
          i32.const 32
          i64x2.shr_u
          v128.or
          local.tee $b
          local.get $b
          i8x16.shuffle 6 5 4 3 2 1 0 14 13 12 11 10 9 8 15 7
          v128.store align=1
          local.get $out
          i32.const 14
          i32.add
          local.set $out
          local.get $p
          i32.const 16
          i32.add
          local.set $p
          br $pack
        end
      end
      ;; Keep the rest of the groups (fewer than sixteen) for later.
      local.get $groups
      local.get $end
      v128.load align=1
      v128.store align=1
      i32.const 0
      local.get $g
      local.get $end
      i32.sub
      i32.store
      local.get $out
      return
    end
    i32.const -1
  )

  ;; Sixteen 7-bit groups (one per byte, first group first) as 112 bits in fourteen bytes, first
  ;; bit highest; the last two bytes are zero.
  (func $pack16 (param $g v128) (result v128)
    local.get $g
    v128.const i16x8 0xff 0xff 0xff 0xff 0xff 0xff 0xff 0xff
    v128.and
    i32.const 7
    i16x8.shl
    local.get $g
    i32.const 8
    i16x8.shr_u
    v128.or
    local.tee $g
    v128.const i32x4 0xffff 0xffff 0xffff 0xffff
    v128.and
    i32.const 14
    i32x4.shl
    local.get $g
    i32.const 16
    i32x4.shr_u
    v128.or
    local.tee $g
    v128.const i64x2 0xffffffff 0xffffffff
    v128.and
    i32.const 28
    i64x2.shl
    local.get $g
    i32.const 32
    i64x2.shr_u
    v128.or
    local.tee $g
    local.get $g
    i8x16.shuffle 6 5 4 3 2 1 0 14 13 12 11 10 9 8 15 7
  )

  ;; Ends a chunk: packs the groups still waiting at `groups` into bytes at `out`. Returns the
  ;; end of the bytes written, or -2 when the bits past the last whole byte are more than the
  ;; encoder's padding (seven or more, or not zero). Resets the decoder for the next chunk.
  (func $b122_finish (export "b122_finish") (param $groups i32) (param $out i32) (result i32)
    (local $n i32) (local $bits i32) (local $a v128)
    i32.const 0
    i32.load
    local.set $n
    call $b122_reset
    ;; Groups past the waiting ones are zero.
    local.get $groups
    v128.load align=1
    v128.const i8x16 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15
    local.get $n
    i8x16.splat
    i8x16.lt_u
    v128.and
    call $pack16
    local.tee $a
    local.get $out
    local.get $a
    v128.store align=1
    local.get $n
    i32.const 7
    i32.mul
    local.tee $bits
    i32.const 3
    i32.shr_u
    i32.const 0
    i32.add
    i8x16.splat
    i8x16.swizzle
    i8x16.extract_lane_u 0
    local.get $bits
    i32.const 7
    i32.and
    i32.const 7
    i32.eq
    i32.or
    if
      i32.const -2
      return
    end
    local.get $out
    local.get $bits
    i32.const 3
    i32.shr_u
    i32.add
  )

  (func $sha256_reset (export "sha256_reset")
    i32.const 4672
    v128.const i32x4 0x6a09e667 0xbb67ae85 0x3c6ef372 0xa54ff53a
    v128.store
    i32.const 4672
    v128.const i32x4 0x510e527f 0x9b05688c 0x1f83d9ab 0x5be0cd19
    v128.store offset=16
  )

  ;; Adds `blocks` 64-byte blocks from `p` on to the SHA-256 state at 4672.
  (func $sha256_blocks (export "sha256_blocks") (param $p i32) (param $blocks i32)
    (local $i i32) (local $t1 i32) (local $t2 i32) (local $x i32) (local $y i32)
    (local $a i32) (local $b i32) (local $c i32) (local $d i32) (local $e i32) (local $f i32) (local $g i32) (local $h i32)
    block $done
      loop $block
        local.get $blocks
        i32.eqz
        br_if $done
        ;; The sixteen message words, big-endian.
        i32.const 4416
        local.get $p
        v128.load align=1
        local.get $p
        v128.load align=1
        i8x16.shuffle 3 2 1 0 7 6 5 4 11 10 9 8 15 14 13 12
        v128.store
        i32.const 4416
        local.get $p
        v128.load offset=16 align=1
        local.get $p
        v128.load offset=16 align=1
        i8x16.shuffle 3 2 1 0 7 6 5 4 11 10 9 8 15 14 13 12
        v128.store offset=16
        i32.const 4416
        local.get $p
        v128.load offset=32 align=1
        local.get $p
        v128.load offset=32 align=1
        i8x16.shuffle 3 2 1 0 7 6 5 4 11 10 9 8 15 14 13 12
        v128.store offset=32
        i32.const 4416
        local.get $p
        v128.load offset=48 align=1
        local.get $p
        v128.load offset=48 align=1
        i8x16.shuffle 3 2 1 0 7 6 5 4 11 10 9 8 15 14 13 12
        v128.store offset=48
        ;; The rest of the schedule.
        i32.const 64
        local.set $i
        loop $schedule
          ;; w[i] = s1(w[i-2]) + w[i-7] + s0(w[i-15]) + w[i-16]
          local.get $i
          i32.const 4416
          i32.add
          local.get $i
          i32.load offset=4408
          local.tee $x
          i32.const 17
          i32.rotr
          local.get $x
          i32.const 19
          i32.rotr
          i32.xor
          local.get $x
          i32.const 10
          i32.shr_u
          i32.xor
          local.get $i
          i32.load offset=4388
          i32.add
          local.get $i
          i32.load offset=4356
          local.tee $y
          i32.const 7
          i32.rotr
          local.get $y
          i32.const 18
          i32.rotr
          i32.xor
          local.get $y
          i32.const 3
          i32.shr_u
          i32.xor
          i32.add
          local.get $i
          i32.load offset=4352
          i32.add
          i32.store
          local.get $i
          i32.const 4
          i32.add
          local.tee $i
          i32.const 256
          i32.lt_u
          br_if $schedule
        end
        i32.const 4672
        i32.load offset=0
        local.set $a
        i32.const 4672
        i32.load offset=4
        local.set $b
        i32.const 4672
        i32.load offset=8
        local.set $c
        i32.const 4672
        i32.load offset=12
        local.set $d
        i32.const 4672
        i32.load offset=16
        local.set $e
        i32.const 4672
        i32.load offset=20
        local.set $f
        i32.const 4672
        i32.load offset=24
        local.set $g
        i32.const 4672
        i32.load offset=28
        local.set $h
        i32.const 0
        local.set $i
        loop $rounds
          ;; t1 = h + S1(e) + ch(e, f, g) + k[i] + w[i]
          local.get $h
          local.get $e
          i32.const 6
          i32.rotr
          local.get $e
          i32.const 11
          i32.rotr
          i32.xor
          local.get $e
          i32.const 25
          i32.rotr
          i32.xor
          i32.add
          local.get $e
          local.get $f
          i32.and
          local.get $e
          i32.const -1
          i32.xor
          local.get $g
          i32.and
          i32.xor
          i32.add
          local.get $i
          i32.load offset=4160
          i32.add
          local.get $i
          i32.load offset=4416
          i32.add
          local.set $t1
          ;; t2 = S0(a) + maj(a, b, c)
          local.get $a
          i32.const 2
          i32.rotr
          local.get $a
          i32.const 13
          i32.rotr
          i32.xor
          local.get $a
          i32.const 22
          i32.rotr
          i32.xor
          local.get $a
          local.get $b
          i32.and
          local.get $a
          local.get $c
          i32.and
          i32.xor
          local.get $b
          local.get $c
          i32.and
          i32.xor
          i32.add
          local.set $t2
          local.get $g
          local.set $h
          local.get $f
          local.set $g
          local.get $e
          local.set $f
          local.get $d
          local.get $t1
          i32.add
          local.set $e
          local.get $c
          local.set $d
          local.get $b
          local.set $c
          local.get $a
          local.set $b
          local.get $t1
          local.get $t2
          i32.add
          local.set $a
          local.get $i
          i32.const 4
          i32.add
          local.tee $i
          i32.const 256
          i32.lt_u
          br_if $rounds
        end
        i32.const 4672
        i32.const 4672
        i32.load offset=0
        local.get $a
        i32.add
        i32.store offset=0
        i32.const 4672
        i32.const 4672
        i32.load offset=4
        local.get $b
        i32.add
        i32.store offset=4
        i32.const 4672
        i32.const 4672
        i32.load offset=8
        local.get $c
        i32.add
        i32.store offset=8
        i32.const 4672
        i32.const 4672
        i32.load offset=12
        local.get $d
        i32.add
        i32.store offset=12
        i32.const 4672
        i32.const 4672
        i32.load offset=16
        local.get $e
        i32.add
        i32.store offset=16
        i32.const 4672
        i32.const 4672
        i32.load offset=20
        local.get $f
        i32.add
        i32.store offset=20
        i32.const 4672
        i32.const 4672
        i32.load offset=24
        local.get $g
        i32.add
        i32.store offset=24
        i32.const 4672
        i32.const 4672
        i32.load offset=28
        local.get $h
        i32.add
        i32.store offset=28
        local.get $p
        i32.const 64
        i32.add
        local.set $p
        local.get $blocks
        i32.const 1
        i32.sub
        local.set $blocks
        br $block
      end
    end
  )
)
