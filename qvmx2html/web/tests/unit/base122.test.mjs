// Both Base-122 decoders of the page (plain JavaScript and WebAssembly with SIMD) against the
// reference reader: the same bytes for every text the reference accepts, a refusal of the same
// kind for every text it refuses, however the text is cut into pieces.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Base122Decoder, STRAY_BITS } from '../../src/base122.mjs';
import { WasmBase122Decoder } from '../../src/payload-wasm.mjs';
import { Sink, base122Text, illegalLastGroupModels, outcome, payloadWasm, randomBytes, reference } from './helpers.mjs';

const wasm = payloadWasm();
const DECODERS = [
  ['JavaScript', (sink) => new Base122Decoder(sink)],
  ['WebAssembly', (sink) => new WasmBase122Decoder(sink, wasm)],
];

/** Decodes `text` as one chunk handed over in pieces cut at `cuts` with every decoder. */
function expectReference(text, cuts = [], label = JSON.stringify(text.slice(0, 40))) {
  const want = reference.base122Decode(text);
  for (const [name, make] of DECODERS) {
    const sink = new Sink();
    const decoder = make(sink);
    const got = outcome(() => {
      let from = 0;
      for (const to of [...cuts, text.length]) { decoder.write(text, from, to); from = to; }
      decoder.endChunk();
    }, sink);
    if (want.error === 'stray bits') assert.deepEqual(got, { error: STRAY_BITS }, `${name}, ${label}`);
    else if (want.error) assert.ok(got.error && got.error !== STRAY_BITS, `${name}, ${label}: refused as a bad character, got ${JSON.stringify(got)}`);
    else assert.ok(got.bytes && got.bytes.equals(want.bytes), `${name}, ${label}, cut at ${cuts}: ${got.error || 'bytes differ'}`);
  }
  return want;
}

const singles = (n, from = 65) => Array.from({ length: n }, (_, i) => String.fromCharCode(from + (i % 26))).join('');

describe('Base-122 decoders against the reference', () => {
  it('models of every length 0 to 200, 64 KiB and 1 MiB, whole and in pieces', () => {
    for (let n = 0; n <= 200; n++) {
      const bytes = randomBytes(n, n + 1);
      const text = base122Text(bytes);
      assert.ok(expectReference(text).bytes.equals(bytes), `the encoder's text for ${n} bytes`);
      expectReference(text, [text.length >> 1]);
    }
    for (const size of [64 << 10, 1 << 20]) {
      const text = base122Text(randomBytes(size, size));
      expectReference(text, [], `${size} bytes`);
      expectReference(text, [1, 16385, 16400, text.length - 3], `${size} bytes in five pieces`);
    }
  });

  it('each of the 128 single characters at every place of two SIMD blocks and the tail', () => {
    // 48 single characters are 336 bits, 42 whole bytes: valid unless one of them is one of the six.
    for (let c = 0; c < 128; c++) {
      for (let at = 0; at < 40; at++) {
        const text = singles(at) + String.fromCharCode(c) + singles(47 - at);
        const want = expectReference(text, [], `code ${c} at ${at}`);
        assert.equal(!!want.error, reference.PAIRED.includes(c), `code ${c}`);
      }
    }
  });

  it('every two-byte character, and code units past them, at places across the blocks', () => {
    // A pair is two groups: 46 single characters make the total 48 groups, whole bytes again.
    const codes = [];
    for (let c = 0x80; c < 0x800; c++) codes.push(c);
    codes.push(0x800, 0xfff, 0xd800, 0xdfff, 0xfffd, 0xffff);
    for (const c of codes) {
      for (const at of [0, 1, 7, 8, 14, 15, 16, 23, 31, 32, 40, 45]) {
        expectReference(singles(at) + String.fromCharCode(c) + singles(46 - at), [], `U+${c.toString(16)} at ${at}`);
      }
    }
  });

  it('every pair of one of the six groups with every next group decodes to the bits it stands for', () => {
    for (let k = 0; k < 6; k++) {
      for (let h = 0; h < 128; h++) {
        const text = 'A' + String.fromCharCode((k << 8) | 0x80 | h) + singles(5);
        const want = expectReference(text);
        const bits = [65, reference.PAIRED[k], h, 65, 66, 67, 68, 69].map((g) => g.toString(2).padStart(7, '0')).join('');
        assert.equal(want.bytes.toString('hex'), BigInt('0b' + bits).toString(16).padStart(14, '0'));
      }
    }
  });

  it('the shortened ending: a lone last group after every number of groups, and nowhere else', () => {
    for (let before = 0; before <= 20; before++) {
      for (let h = 0; h < 128; h++) {
        const last = String.fromCharCode(0x780 | h);
        expectReference(singles(before) + last, [], `final ${h} after ${before}`);
        expectReference(singles(before) + last, [before], `final ${h} after ${before}, in its own piece`);
        expectReference(singles(before) + last + 'A', [], `final ${h} followed by more text`);
        expectReference(singles(before) + last + 'A', [before + 1], `final ${h} followed by a piece`);
      }
    }
    // What the encoder writes when the last group is one of the six.
    for (const { label, bytes } of illegalLastGroupModels()) {
      assert.ok(expectReference(base122Text(bytes), [], label).bytes.equals(bytes), label);
    }
  });

  it('a text cut into two pieces at every place decodes as a whole', () => {
    const bytes = randomBytes(700, 99);
    const text = base122Text(bytes) + String.fromCharCode(0x780);
    for (let cut = 0; cut <= text.length; cut++) expectReference(text, [cut], `cut at ${cut}`);
  });

  it('every chunk starts a new bit stream', () => {
    for (const [name, make] of DECODERS) {
      const sink = new Sink();
      const decoder = make(sink);
      const chunks = [randomBytes(10, 1), randomBytes(1, 2), randomBytes(100, 3), Buffer.from([0x22])];
      for (const c of chunks) { decoder.write(base122Text(c)); decoder.endChunk(); }
      assert.ok(sink.take().equals(Buffer.concat(chunks)), name);
    }
  });
});
