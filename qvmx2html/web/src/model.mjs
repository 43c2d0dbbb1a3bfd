// The decoded model, kept in parts: no single allocation holds a multi-gigabyte model, the
// parts can be hashed elsewhere while decoding goes on, and saving hands them to a Blob as they
// are. Parts start small and double up to PART_BYTES, so small models stay small.

export const PART_BYTES = 16 << 20;
const FIRST_PART = 64 << 10;

/**
 * Collects appended bytes into parts; every full part goes to onPart(Uint8Array). A new part's
 * memory comes from allocate(size, nextSize), which may have it ready (see hashing.mjs).
 */
export class ModelParts {
  constructor(onPart, { partBytes = PART_BYTES, firstPart = FIRST_PART, allocate = null } = {}) {
    this.onPart = onPart;
    this.allocate = allocate;
    this.partBytes = partBytes;
    this.next = Math.min(firstPart, partBytes);
    this.current = null;
    this.used = 0;
    this.length = 0;
  }

  open() {
    const size = this.next;
    this.next = Math.min(this.partBytes, size * 2);
    // An ArrayBuffer of its own per part (a browser short of memory refuses it here).
    this.current = this.allocate ? this.allocate(size, this.next) : new Uint8Array(new ArrayBuffer(size));
    this.used = 0;
  }

  append(bytes) {
    for (let off = 0; off < bytes.length;) {
      if (!this.current) this.open();
      const n = Math.min(bytes.length - off, this.current.length - this.used);
      this.current.set(off === 0 && n === bytes.length ? bytes : bytes.subarray(off, off + n), this.used);
      this.used += n;
      this.length += n;
      off += n;
      if (this.used === this.current.length) { this.onPart(this.current); this.current = null; }
    }
  }

  /** Hands over the last, partly filled part (copied to its exact length). */
  finish() {
    if (this.current && this.used) this.onPart(this.current.slice(0, this.used));
    this.current = null;
    return this.length;
  }
}

/** The model's bytes as a list of Uint8Arrays in order. */
export class Model {
  constructor(parts) {
    this.parts = parts;
    this.length = parts.reduce((n, p) => n + p.length, 0);
  }

  /** Bytes [start, end) as one array (a view when they lie in one part). */
  bytes(start = 0, end = this.length) {
    end = Math.min(end, this.length);
    const out = [];
    let pos = 0;
    for (const part of this.parts) {
      const a = Math.max(start, pos), b = Math.min(end, pos + part.length);
      if (a < b) out.push(part.subarray(a - pos, b - pos));
      pos += part.length;
      if (pos >= end) break;
    }
    if (out.length === 1) return out[0];
    const joined = new Uint8Array(Math.max(0, end - start));
    let o = 0;
    for (const piece of out) { joined.set(piece, o); o += piece.length; }
    return joined;
  }
}
