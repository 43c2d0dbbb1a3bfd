// Base-122 decoding in plain JavaScript (the page's path where WebAssembly is missing) and the
// wording of every kind of damage, shared with the WebAssembly path (payload-wasm.mjs).
//
// Every character carries one 7-bit group; a character U+0080..U+07FF with bit 7 set carries
// one of the six groups that cannot stand alone (its index in bits 8-10) and then the next
// group, or, with index 7, a lone final group. The bit stream restarts in every chunk.
import { PayloadError } from './errors.mjs';

export const PAIRED = [0, 10, 13, 34, 38, 92];
const STANDS_ALONE = new Uint8Array(128).fill(1);
for (const g of PAIRED) STANDS_ALONE[g] = 0;

/** True for the character of a lone final group, which may only end a chunk. */
export const isFinalForm = (c) => c >= 0x780 && c <= 0x7ff;

/** Why the character `c` cannot stand where it is (anywhere but at the end of a chunk). */
export function characterDamage(c) {
  if (c < 0x80) return STANDS_ALONE[c] ? null : `Base-122 text holds a character it never uses (code ${c}).`;
  if (c > 0x7ff || (c & 0x80) === 0)
    return `Base-122 text holds a character it never uses (U+${c.toString(16).toUpperCase().padStart(4, '0')}).`;
  if (c >> 8 >= 6) return 'Base-122 text holds a misplaced or unknown two-byte character.';
  return null;
}

/** The damage of the first bad character of s[from, to), which is known to hold one. */
export function firstDamage(s, from, to) {
  for (let i = from; i < to; i++) {
    const why = characterDamage(s.charCodeAt(i));
    if (why) return new PayloadError(why);
  }
  return new PayloadError('Base-122 text is damaged.');
}

export const CONTINUES_AFTER_FINAL = 'Base-122 text continues after its final character.';
export const STRAY_BITS = 'Base-122 chunk ends with stray bits.';

/**
 * Decodes chunk text handed over in pieces (write) into `sink.append(bytes)`; endChunk() closes
 * a chunk. A final-form character at the end of a piece is held back until it is known to end
 * its chunk.
 */
export class Base122Decoder {
  constructor(sink) {
    this.sink = sink;
    this.acc = 0;
    this.bits = 0;
    this.held = -1;
    this.scratch = new Uint8Array(0);
  }

  write(s, from = 0, to = s.length) {
    if (from >= to) return;
    if (this.held >= 0) throw new PayloadError(CONTINUES_AFTER_FINAL);
    if (isFinalForm(s.charCodeAt(to - 1))) this.held = s.charCodeAt(--to);
    const room = (((to - from) * 14) >> 3) + 2;
    if (this.scratch.length < room) this.scratch = new Uint8Array(room);
    const out = this.scratch;
    let o = 0, acc = this.acc, bits = this.bits;
    for (let i = from; i < to; i++) {
      const c = s.charCodeAt(i);
      if (c < 0x80 && STANDS_ALONE[c] === 1) {
        acc = (acc << 7) | c;
        bits += 7;
      } else if (c >= 0x80 && c < 0x600 && (c & 0x80) !== 0) {
        acc = (acc << 14) | (PAIRED[c >> 8] << 7) | (c & 0x7f);
        bits += 14;
      } else {
        throw new PayloadError(characterDamage(c));
      }
      while (bits >= 8) { bits -= 8; out[o++] = acc >>> bits; }
      acc &= (1 << bits) - 1;
    }
    this.acc = acc;
    this.bits = bits;
    if (o) this.sink.append(out.subarray(0, o));
  }

  endChunk() {
    let acc = this.acc, bits = this.bits;
    if (this.held >= 0) {
      acc = (acc << 7) | (this.held & 0x7f);
      bits += 7;
      if (bits >= 8) {
        bits -= 8;
        this.sink.append(Uint8Array.of(acc >>> bits));
        acc &= (1 << bits) - 1;
      }
    }
    this.acc = 0;
    this.bits = 0;
    this.held = -1;
    // The encoder pads the last group with at most six zero bits.
    if (bits > 6 || acc !== 0) throw new PayloadError(STRAY_BITS);
  }
}
