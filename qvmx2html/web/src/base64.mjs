// Base64 chunk text handed over in pieces of any length: whole groups of four are decoded as
// they come (Uint8Array.prototype.setFromBase64 where the browser has it, else atob); a padded
// group can only end its chunk.
import { PayloadError } from './errors.mjs';

const DAMAGED = 'Base64 text is damaged.';
const hasNative = typeof Uint8Array.prototype.setFromBase64 === 'function';
const ALPHABET = /^[A-Za-z0-9+/]*={0,2}$/;

export class Base64Decoder {
  constructor(sink, { native = hasNative } = {}) {
    this.sink = sink;
    this.native = native;
    this.carry = '';
    this.padded = false;
    this.scratch = new Uint8Array(0);
  }

  decode(text) {
    const room = (text.length >> 2) * 3 + 3;
    if (this.scratch.length < room) this.scratch = new Uint8Array(room);
    const out = this.scratch;
    let written;
    try {
      if (this.native) {
        const r = out.setFromBase64(text);
        if (r.read !== text.length) throw new Error('unread');
        written = r.written;
      } else {
        if (!ALPHABET.test(text)) throw new Error('alphabet');
        const bin = atob(text);
        for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
        written = bin.length;
      }
    } catch (e) {
      throw new PayloadError(DAMAGED);
    }
    if (written) this.sink.append(out.subarray(0, written));
  }

  write(s, from = 0, to = s.length) {
    if (from >= to) return;
    if (this.padded) throw new PayloadError('Base64 text continues after its padding.');
    if (this.carry) {
      // Complete the group cut off at the end of the last piece.
      const take = Math.min(4 - this.carry.length, to - from);
      this.carry += s.slice(from, from + take);
      from += take;
      if (this.carry.length < 4) return;
      const group = this.carry;
      this.carry = '';
      this.decode(group);
      this.padded = group.charCodeAt(3) === 61;
      if (from < to && this.padded) throw new PayloadError('Base64 text continues after its padding.');
    }
    const whole = from + ((to - from) & ~3);
    if (whole > from) {
      const text = from === 0 && whole === s.length ? s : s.slice(from, whole);
      this.decode(text);
      this.padded = text.charCodeAt(text.length - 1) === 61; // "="
    }
    this.carry = s.slice(whole, to);
    if (this.carry && this.padded) throw new PayloadError('Base64 text continues after its padding.');
  }

  endChunk() {
    const rest = this.carry;
    this.carry = '';
    this.padded = false;
    if (rest.length) throw new PayloadError('Base64 chunk has a length that is not a multiple of four.');
  }
}
