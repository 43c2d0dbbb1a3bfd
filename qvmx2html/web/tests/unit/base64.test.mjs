// The page's Base64 decoder (atob where the browser lacks Uint8Array.prototype.setFromBase64)
// against the reference, whole and in pieces, and what it refuses.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Base64Decoder } from '../../src/base64.mjs';
import { Sink, outcome, randomBytes, reference } from './helpers.mjs';

const KINDS = [['atob', { native: false }]];
if (typeof Uint8Array.prototype.setFromBase64 === 'function') KINDS.push(['setFromBase64', { native: true }]);

function decode(options, text, cuts = []) {
  const sink = new Sink();
  const decoder = new Base64Decoder(sink, options);
  return outcome(() => {
    let from = 0;
    for (const to of [...cuts, text.length]) { decoder.write(text, from, to); from = to; }
    decoder.endChunk();
  }, sink);
}

describe('Base64 decoder', () => {
  it('every length 0 to 100 and 1 MiB, cut into two pieces at every place', () => {
    for (const [name, options] of KINDS) {
      for (let n = 0; n <= 100; n++) {
        const bytes = randomBytes(n, n);
        const text = bytes.toString('base64');
        for (let cut = 0; cut <= text.length; cut++) {
          assert.deepEqual(decode(options, text, [cut]), { bytes }, `${name}, ${n} bytes cut at ${cut}`);
        }
      }
      const big = randomBytes(1 << 20, 1);
      assert.deepEqual(decode(options, big.toString('base64'), [3, 70001, 700000]), { bytes: big }, name);
    }
  });

  it('refuses what the reference refuses', () => {
    const texts = ['A', 'AB', 'ABC', 'AB*D', 'QUJD\u0100AAA', 'AA==QUJD', 'AA==AA==', 'A===', '====', 'QQ=A', 'QUJD-_AA'];
    for (const [name, options] of KINDS) {
      for (const text of texts) {
        assert.ok(reference.base64Decode(text).error, `the reference refuses ${text}`);
        for (let cut = 0; cut <= text.length; cut++) assert.ok(decode(options, text, [cut]).error, `${name}: ${text} cut at ${cut}`);
      }
    }
  });
});
