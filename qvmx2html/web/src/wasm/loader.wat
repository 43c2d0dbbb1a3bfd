;; Copies a string's UTF-16 code units into linear memory through the JS string builtins
;; (WebAssembly.Module(bytes, { builtins: ["js-string"] })): the engine copies the characters
;; into a GC array in one go, and a plain loop moves them into memory.
(module
  (type $units (array (mut i16)))
  (import "wasm:js-string" "length" (func $length (param externref) (result i32)))
  (import "wasm:js-string" "intoCharCodeArray" (func $into (param externref) (param (ref null $units)) (param i32) (result i32)))
  (import "env" "mem" (memory 1))
  (global $buffer (mut (ref null $units)) (ref.null $units))

  ;; Writes the code units of `text` from `dst` on; returns their number.
  (func $load (export "load") (param $text externref) (param $dst i32) (result i32)
    (local $n i32) (local $i i32) (local $a (ref null $units))
    local.get $text
    call $length
    local.set $n
    global.get $buffer
    local.tee $a
    ref.is_null
    if
      local.get $n
      i32.const 65536
      i32.add
      array.new_default $units
      local.tee $a
      global.set $buffer
    else
      local.get $a
      array.len
      local.get $n
      i32.lt_u
      if
        local.get $n
        i32.const 65536
        i32.add
        array.new_default $units
        local.tee $a
        global.set $buffer
      end
    end
    local.get $text
    local.get $a
    i32.const 0
    call $into
    drop
    block $done
      loop $copy
        local.get $i
        i32.const 4
        i32.add
        local.get $n
        i32.gt_u
        br_if $done
        local.get $dst
        local.get $a
        local.get $i
        array.get_u $units
        local.get $a
        local.get $i
        i32.const 1
        i32.add
        array.get_u $units
        i32.const 16
        i32.shl
        i32.or
        i32.store align=2
        local.get $dst
        local.get $a
        local.get $i
        i32.const 2
        i32.add
        array.get_u $units
        local.get $a
        local.get $i
        i32.const 3
        i32.add
        array.get_u $units
        i32.const 16
        i32.shl
        i32.or
        i32.store offset=4 align=2
        local.get $dst
        i32.const 8
        i32.add
        local.set $dst
        local.get $i
        i32.const 4
        i32.add
        local.set $i
        br $copy
      end
    end
    block $tail_done
      loop $tail
        local.get $i
        local.get $n
        i32.ge_u
        br_if $tail_done
        local.get $dst
        local.get $a
        local.get $i
        array.get_u $units
        i32.store16
        local.get $dst
        i32.const 2
        i32.add
        local.set $dst
        local.get $i
        i32.const 1
        i32.add
        local.set $i
        br $tail
      end
    end
    local.get $n
  )
)
