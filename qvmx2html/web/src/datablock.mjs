// Reads the data block the converter writes, a script element holding
// `var data = ["chunk","chunk"];`, from text that arrives in pieces of any length, and hands
// each chunk's text to a decoder
// (write(s, from, to) for a run of chunk text, endChunk() at its closing quote). The converter
// writes a "<" that could end or open a script element as the escape \x3C, which is undone here;
// it writes no other backslash.
import { PayloadError } from './errors.mjs';

// The script's opening tag, spelled so that this script holds no tag itself.
const HEAD = /^\s*\x3Cscript>\s*var\s+data\s*=\s*$/;
const ESCAPE = /^\\x3[Cc]$/;
const LT = '<';

export class DataBlockReader {
  constructor(decoder) {
    this.decoder = decoder;
    this.state = 'head';
    this.head = '';
    this.escape = '';   // an escape cut off at the end of the last piece
    this.chunks = 0;
  }

  feed(s) {
    let p = 0;
    if (this.escape) {
      const take = Math.min(4 - this.escape.length, s.length);
      this.escape += s.slice(0, take);
      p = take;
      if (this.escape.length < 4) return;
      this.unescape(this.escape);
      this.escape = '';
    }
    while (p < s.length) {
      if (this.state === 'chunk') {
        const q = s.indexOf('"', p);
        const stop = q < 0 ? s.length : q;
        let b = s.indexOf('\\', p);
        while (b >= 0 && b < stop) {
          this.decoder.write(s, p, b);
          if (b + 4 > s.length) { this.escape = s.slice(b); return; }
          this.unescape(s.slice(b, b + 4));
          p = b + 4;
          b = s.indexOf('\\', p);
        }
        this.decoder.write(s, p, stop);
        if (q < 0) return;
        this.decoder.endChunk();
        this.chunks++;
        p = q + 1;
        this.state = 'next';
      } else if (this.state === 'open' || this.state === 'next') {
        const c = s.charCodeAt(p);
        if (c === 32 || (c >= 9 && c <= 13)) { p++; continue; }
        p++;
        if (c === 34 && this.state === 'open') this.state = 'chunk';          // "
        else if (c === 44 && this.state === 'next') this.state = 'open';      // ,
        else if (c === 93) { this.state = 'done'; return; }                     // ]
        else throw new PayloadError('The model data block is malformed.');
      } else if (this.state === 'head') {
        const b = s.indexOf('[', p);
        this.head += s.slice(p, b < 0 ? s.length : b);
        if (this.head.length > 256 || (b >= 0 && !HEAD.test(this.head)))
          throw new PayloadError('The page does not hold a model data block.');
        if (b < 0) return;
        p = b + 1;
        this.state = 'open';
      } else {
        return; // the rest of the page after the block
      }
    }
  }

  unescape(text) {
    if (!ESCAPE.test(text)) throw new PayloadError('Model data holds an unknown escape.');
    this.decoder.write(LT, 0, 1);
  }

  close() {
    if (this.state !== 'done') throw new PayloadError('The model data ends early: the page is incomplete.');
  }
}
