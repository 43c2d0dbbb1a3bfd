// SHA-256 (FIPS 180-4) fed in pieces of any length, in plain JavaScript: the page's hash where
// WebAssembly is missing, and the pattern the WebAssembly version follows (see payload-wasm.mjs).

const K = new Int32Array([
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
  0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
  0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
  0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
  0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
  0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
  0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
  0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2]);

export const SHA256_INITIAL = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];

/** Adds the 64-byte blocks of bytes[start, end) to the state h (eight 32-bit words). */
function blocks(h, w, bytes, start, end) {
  for (let p = start; p < end; p += 64) {
    for (let i = 0; i < 16; i++) {
      const q = p + 4 * i;
      w[i] = (bytes[q] << 24) | (bytes[q + 1] << 16) | (bytes[q + 2] << 8) | bytes[q + 3];
    }
    for (let i = 16; i < 64; i++) {
      const a = w[i - 15], b = w[i - 2];
      const s0 = ((a >>> 7) | (a << 25)) ^ ((a >>> 18) | (a << 14)) ^ (a >>> 3);
      const s1 = ((b >>> 17) | (b << 15)) ^ ((b >>> 19) | (b << 13)) ^ (b >>> 10);
      w[i] = (w[i - 16] + s0 + w[i - 7] + s1) | 0;
    }
    let a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (let i = 0; i < 64; i++) {
      const S1 = ((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7));
      const t1 = (hh + S1 + ((e & f) ^ (~e & g)) + K[i] + w[i]) | 0;
      const S0 = ((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10));
      const t2 = (S0 + ((a & b) ^ (a & c) ^ (b & c))) | 0;
      hh = g; g = f; f = e; e = (d + t1) | 0; d = c; c = b; b = a; a = (t1 + t2) | 0;
    }
    h[0] = (h[0] + a) | 0; h[1] = (h[1] + b) | 0; h[2] = (h[2] + c) | 0; h[3] = (h[3] + d) | 0;
    h[4] = (h[4] + e) | 0; h[5] = (h[5] + f) | 0; h[6] = (h[6] + g) | 0; h[7] = (h[7] + hh) | 0;
  }
}

/** The last block(s) of a message of `total` bytes whose last `carried` bytes are in `carry`. */
export function sha256Tail(carry, carried, total) {
  const tail = new Uint8Array(carried + 9 <= 64 ? 64 : 128);
  tail.set(carry.subarray(0, carried));
  tail[carried] = 0x80;
  const view = new DataView(tail.buffer);
  view.setUint32(tail.length - 8, Math.floor(total / 2 ** 29));
  view.setUint32(tail.length - 4, (total * 8) >>> 0);
  return tail;
}

export function hexOfWords(h) {
  return Array.from(h, (x) => (x >>> 0).toString(16).padStart(8, '0')).join('');
}

export class Sha256 {
  constructor() {
    this.h = new Int32Array(SHA256_INITIAL);
    this.w = new Int32Array(64);
    this.carry = new Uint8Array(64);
    this.carried = 0;
    this.total = 0;
  }

  /** Adds bytes (a Uint8Array) to the message. */
  update(bytes) {
    let p = 0;
    this.total += bytes.length;
    if (this.carried) {
      const n = Math.min(64 - this.carried, bytes.length);
      this.carry.set(bytes.subarray(0, n), this.carried);
      this.carried += n;
      p = n;
      if (this.carried < 64) return;
      blocks(this.h, this.w, this.carry, 0, 64);
      this.carried = 0;
    }
    const whole = p + ((bytes.length - p) & ~63);
    blocks(this.h, this.w, bytes, p, whole);
    this.carry.set(bytes.subarray(whole), 0);
    this.carried = bytes.length - whole;
  }

  /** The digest as 64 lower-case hex digits; the object is used up. */
  hex() {
    const tail = sha256Tail(this.carry, this.carried, this.total);
    blocks(this.h, this.w, tail, 0, tail.length);
    return hexOfWords(this.h);
  }
}
