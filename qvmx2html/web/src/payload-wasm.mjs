// The WebAssembly side of decoding and hashing (wasm/payload.wat, wasm/loader.wat): Base-122
// with SIMD, SHA-256, and the fastest way there is to get a string's characters into linear
// memory (the JS string builtins; a JavaScript loop where the browser lacks them).
import { CONTINUES_AFTER_FINAL, STRAY_BITS, firstDamage, isFinalForm } from './base122.mjs';
import { PayloadError } from './errors.mjs';
import { SHA256_INITIAL, hexOfWords, sha256Tail } from './sha256.mjs';

// Memory layout shared with payload.wat.
const GROUPS_WAITING = 0;
const SHA_STATE = 4672;
// Text is decoded in windows this long: the characters, their groups and the bytes then stay in
// the processor's caches.
const WINDOW = 16384;
const IN = 8192;
const GROUPS = IN + 2 * WINDOW + 64;
const OUT = GROUPS + 2 * WINDOW + 64;
const HASH_IN = OUT + 2 * WINDOW + 64;
const HASH_SLICE = 1 << 16;
const MEMORY_END = HASH_IN + HASH_SLICE;

/**
 * Instantiates the modules from their bytes (the loader may be left out); null when this
 * browser cannot run them (no WebAssembly, or no SIMD). `strings` says whether the JS string
 * builtins are in use.
 */
export function instantiatePayloadWasm(payloadBytes, loaderBytes) {
  let core;
  try {
    if (typeof WebAssembly !== 'object' || !WebAssembly.validate(payloadBytes)) return null;
    core = new WebAssembly.Instance(new WebAssembly.Module(payloadBytes), {}).exports;
    const pages = Math.ceil(MEMORY_END / 65536) - core.mem.buffer.byteLength / 65536;
    if (pages > 0) core.mem.grow(pages);
    core.init();
  } catch (e) {
    return null;
  }
  const load = loaderBytes ? instantiateLoader(loaderBytes, core.mem) : null;
  return { core, load, strings: load !== null };
}

function instantiateLoader(bytes, mem) {
  try {
    const module = new WebAssembly.Module(bytes, { builtins: ['js-string'] });
    // Where the engine supplies the builtins, the module no longer imports them.
    if (WebAssembly.Module.imports(module).some((i) => i.module === 'wasm:js-string')) return null;
    return new WebAssembly.Instance(module, { env: { mem } }).exports.load;
  } catch (e) {
    return null;
  }
}

/** Base-122 through payload.wat; the same contract as Base122Decoder in base122.mjs. */
export class WasmBase122Decoder {
  constructor(sink, wasm) {
    this.sink = sink;
    this.core = wasm.core;
    this.load = wasm.load;
    this.held = -1;
    this.core.b122_reset();
  }

  copyIn(s, from, to) {
    if (this.load) return this.load(from === 0 && to === s.length ? s : s.substring(from, to), IN);
    const units = new Uint16Array(this.core.mem.buffer, IN, to - from);
    for (let i = from; i < to; i++) units[i - from] = s.charCodeAt(i);
    return to - from;
  }

  write(s, from = 0, to = s.length) {
    if (from >= to) return;
    if (this.held >= 0) throw new PayloadError(CONTINUES_AFTER_FINAL);
    if (isFinalForm(s.charCodeAt(to - 1))) this.held = s.charCodeAt(--to);
    const bytes = new Uint8Array(this.core.mem.buffer);
    for (let a = from; a < to; a += WINDOW) {
      const b = Math.min(to, a + WINDOW);
      const n = this.copyIn(s, a, b);
      const end = this.core.b122_decode(IN, n, GROUPS, OUT);
      if (end < 0) throw firstDamage(s, a, b);
      if (end > OUT) this.sink.append(bytes.subarray(OUT, end));
    }
  }

  endChunk() {
    const words = new Int32Array(this.core.mem.buffer, 0, 1);
    if (this.held >= 0) {
      // The final group joins the groups still waiting; there are fewer than sixteen.
      new Uint8Array(this.core.mem.buffer)[GROUPS + words[GROUPS_WAITING / 4]] = this.held & 0x7f;
      words[GROUPS_WAITING / 4]++;
      this.held = -1;
    }
    const end = this.core.b122_finish(GROUPS, OUT);
    if (end < 0) throw new PayloadError(STRAY_BITS);
    if (end > OUT) this.sink.append(new Uint8Array(this.core.mem.buffer, OUT, end - OUT));
  }
}

/**
 * Runs the decoder over made-up text a few times, so that the engine has optimised it by the
 * time the page's text arrives (it starts every function in a quick, slow compilation).
 */
export function warmUp(wasm) {
  let text = '';
  for (let i = 0; i < 16384; i++) text += i % 21 === 0 ? '\u0080' : String.fromCharCode(65 + (i % 26));
  const decoder = new WasmBase122Decoder({ append() {} }, wasm);
  for (let i = 0; i < 24; i++) decoder.write(text);
  wasm.core.b122_reset();
}

/** SHA-256 through payload.wat: update(bytes) in any pieces, then hex(). */
export class WasmSha256 {
  constructor(wasm) {
    this.core = wasm.core;
    this.core.sha256_reset();
    this.carried = 0;
    this.total = 0;
  }

  update(bytes) {
    const mem = new Uint8Array(this.core.mem.buffer);
    this.total += bytes.length;
    for (let off = 0; off < bytes.length;) {
      const n = Math.min(bytes.length - off, HASH_SLICE - this.carried);
      mem.set(bytes.subarray(off, off + n), HASH_IN + this.carried);
      off += n;
      const have = this.carried + n;
      const whole = have & ~63;
      this.core.sha256_blocks(HASH_IN, whole >> 6);
      mem.copyWithin(HASH_IN, HASH_IN + whole, HASH_IN + have);
      this.carried = have - whole;
    }
  }

  hex() {
    const mem = new Uint8Array(this.core.mem.buffer);
    const tail = sha256Tail(mem.subarray(HASH_IN), this.carried, this.total);
    mem.set(tail, HASH_IN);
    this.core.sha256_blocks(HASH_IN, tail.length >> 6);
    const words = new Int32Array(this.core.mem.buffer, SHA_STATE, 8);
    const hex = hexOfWords(words);
    words.set(SHA256_INITIAL);
    return hex;
  }
}
