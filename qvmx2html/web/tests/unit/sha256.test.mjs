// The page's SHA-256 in JavaScript and in WebAssembly: the standard's examples, and node's own
// digest for every length around the block and padding limits and for pieces of any size.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { WasmSha256 } from '../../src/payload-wasm.mjs';
import { Sha256 } from '../../src/sha256.mjs';
import { payloadWasm, randomBytes } from './helpers.mjs';

const wasm = payloadWasm();
const HASHES = [['JavaScript', () => new Sha256()], ['WebAssembly', () => new WasmSha256(wasm)]];
const nodeSha = (b) => crypto.createHash('sha256').update(b).digest('hex');

/** The digest of `bytes` handed over in pieces cut at `cuts`. */
function digest(make, bytes, cuts = []) {
  const h = make();
  let from = 0;
  for (const to of [...cuts, bytes.length]) { h.update(bytes.subarray(from, to)); from = to; }
  return h.hex();
}

describe('SHA-256', () => {
  it('the examples of FIPS 180-4', () => {
    const vectors = [
      ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
      ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
      ['abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq', '248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1'],
      ['abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu',
        'cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1'],
      ['a'.repeat(1000000), 'cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0'],
    ];
    for (const [name, make] of HASHES) {
      for (const [text, hex] of vectors) assert.equal(digest(make, Buffer.from(text)), hex, `${name}: ${text.slice(0, 10)}…`);
    }
  });

  it('node\'s digest for every length 0 to 300, whole and in pieces', () => {
    for (const [name, make] of HASHES) {
      for (let n = 0; n <= 300; n++) {
        const bytes = randomBytes(n, n + 7);
        assert.equal(digest(make, bytes), nodeSha(bytes), `${name}, ${n} bytes`);
        assert.equal(digest(make, bytes, [n >> 2, n >> 1, n - 1].filter((c) => c > 0)), nodeSha(bytes), `${name}, ${n} bytes in pieces`);
      }
    }
  });

  it('3 MiB in pieces of uneven sizes, larger and smaller than the WebAssembly slice', () => {
    const bytes = randomBytes(3 << 20, 5);
    const cuts = [1, 63, 64, 65, 70000, 200000, 1 << 20, (1 << 20) + 1, (2 << 20) + 100];
    for (const [name, make] of HASHES) assert.equal(digest(make, bytes, cuts), nodeSha(bytes), name);
  });
});
