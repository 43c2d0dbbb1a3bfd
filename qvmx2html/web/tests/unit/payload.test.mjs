// The whole way from the page's data block to the model: the block reader, the decoder of each
// encoding, the model's parts and their hashing, fed in pieces cut anywhere (inside an escape,
// between chunks, inside a two-byte character's neighbourhood), against the reference reader.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { createRequire } from 'node:module';
import { LocalHasher } from '../../src/hashing.mjs';
import { Model, ModelParts } from '../../src/model.mjs';
import { WasmSha256 } from '../../src/payload-wasm.mjs';
import { PayloadStream } from '../../src/payload.mjs';
import { Sha256 } from '../../src/sha256.mjs';
import { payloadWasm, randomBytes, reference } from './helpers.mjs';

const require = createRequire(import.meta.url);
const pagegen = require('../lib/pagegen.js');
const { markupModel } = require('../lib/models.js');

const wasm = payloadWasm();
// The page's combinations: Base-122 in WebAssembly or JavaScript, Base64; hashing in either.
const SETUPS = [
  { name: 'WebAssembly', wasm, hash: () => new WasmSha256(wasm) },
  { name: 'JavaScript', wasm: null, hash: () => new Sha256() },
];

/** The data block as the page reads it: the converter's bytes as UTF-8 text. */
const block = (bytes, encoding, chunks) =>
  pagegen.dataBlock(pagegen.chunkTexts(bytes, { encoding, chunks })).toString('utf8');

/** Feeds `text` cut at `cuts` through a PayloadStream; { bytes, sha256, parts } or { error }. */
async function read(setup, text, encoding, cuts = [], partBytes = 4096) {
  const stream = new PayloadStream(encoding, { wasm: setup.wasm, hasher: new LocalHasher(setup.hash(), setup.name), partBytes });
  try {
    let from = 0;
    for (const to of [...cuts, text.length]) { stream.feed(text.slice(from, to)); from = to; }
    const { sha256, parts } = await stream.finish();
    return { bytes: Buffer.concat(parts), sha256, parts: parts.length };
  } catch (e) {
    if (e.constructor.name !== 'PayloadError') throw e;
    return { error: e.message };
  }
}

async function expectModel(text, encoding, cuts, label) {
  const want = reference.dataBlockDecode(text, encoding);
  assert.ok(want.bytes, `${label}: the reference reads the block`);
  for (const setup of SETUPS) {
    const got = await read(setup, text, encoding, cuts);
    assert.ok(got.bytes, `${setup.name}, ${label}: ${got.error}`);
    assert.ok(got.bytes.equals(want.bytes), `${setup.name}, ${label}: bytes`);
    assert.equal(got.sha256, crypto.createHash('sha256').update(want.bytes).digest('hex'), `${setup.name}, ${label}: SHA-256`);
  }
}

describe('payload: data block to model', () => {
  it('both encodings, one to seven chunks, the block cut into two pieces at every place', async () => {
    for (const encoding of [1, 0]) {
      for (const chunks of [1, 3, 7]) {
        const text = block(randomBytes(300, chunks + encoding), encoding, chunks);
        for (let cut = 0; cut <= text.length; cut++) await expectModel(text, encoding, [cut], `encoding ${encoding}, ${chunks} chunks, cut at ${cut}`);
      }
    }
  });

  it('the \\x3C escape, also when a piece ends inside it', async () => {
    const bytes = Buffer.concat(['</script>', '<!--', '<ScRiPt', '</SCRIPT'].map((t) => markupModel(t, { lead: 1 })));
    for (const chunks of [1, 2]) {
      const text = block(bytes, 1, chunks);
      assert.match(text, /\\x3C/);
      for (let cut = 0; cut <= text.length; cut++) await expectModel(text, 1, [cut], `${chunks} chunk(s), cut at ${cut}`);
    }
  });

  it('large models in many pieces and parts', async () => {
    for (const encoding of [1, 0]) {
      const bytes = randomBytes(3 << 20, 40 + encoding);
      const text = block(bytes, encoding, 3);
      const cuts = [];
      for (let at = 1; at < text.length; at += 1000003) cuts.push(at);
      await expectModel(text, encoding, cuts, `3 MiB, encoding ${encoding}`);
      const got = await read(SETUPS[0], text, encoding, cuts, 1 << 20);
      assert.equal(got.parts, 7, 'parts of 64, 128, 256 and 512 KiB, two of 1 MiB, and the rest');
    }
  });

  it('damage: what the reference refuses and a block that ends early', async () => {
    const good = block(randomBytes(40, 3), 1, 2);
    const damaged = [
      ['no block', 'var data = ["AAAA"];'],
      ['no opening tag', good.replace('<script>', '<scrip>')],
      ['two commas', good.replace('","', '",,"')],
      ['no quote', good.replace('["', '[')],
      ['cut off', good.slice(0, good.length - 15)],
      ['cut before the bracket', good.slice(0, 10)],
      ['unknown escape', good.replace('["', '["\\u0041')],
      ['another \\x escape', good.replace('["', '["\\x3D')],
      ['a backslash before the quote', good.replace('","', '\\","')],
      ['a bad character', good.replace('["', '["\u0800')],
      ['stray bits', good.replace('"]', 'A"]')],
    ];
    for (const [label, text] of damaged) {
      for (const setup of SETUPS) {
        for (const cuts of [[], [Math.floor(text.length / 2)]]) {
          const got = await read(setup, text, 1, cuts);
          assert.ok(got.error, `${setup.name}, ${label}${cuts.length ? ' in two pieces' : ''}: refused`);
        }
      }
    }
    // What follows the block in the page is not the model's business.
    await expectModel(good, 1, [], 'good block');
    const trailing = await read(SETUPS[0], good + '\n</body></html>\n', 1);
    assert.ok(trailing.bytes && trailing.bytes.equals(reference.dataBlockDecode(good, 1).bytes));
  });
});

describe('model parts', () => {
  it('parts double up to their size; the last one is cut to length; bytes() reads across them', () => {
    const parts = [];
    const sink = new ModelParts((p) => parts.push(p), { partBytes: 1 << 20 });
    const bytes = randomBytes(3 << 20, 9);
    for (let at = 0; at < bytes.length; at += 77777) sink.append(bytes.subarray(at, at + 77777));
    assert.equal(sink.finish(), bytes.length);
    assert.deepEqual(parts.map((p) => p.length).slice(0, 6), [65536, 131072, 262144, 524288, 1048576, 1048576]);
    assert.ok(parts.every((p) => p.byteOffset === 0 && p.length === p.buffer.byteLength), 'each part is its own buffer');
    const model = new Model(parts);
    assert.ok(Buffer.from(model.bytes()).equals(bytes));
    for (const [a, b] of [[0, 10], [65530, 65540], [65536, 196608], [1000000, 2100000], [bytes.length - 5, bytes.length + 5]]) {
      assert.ok(Buffer.from(model.bytes(a, b)).equals(bytes.subarray(a, b)), `bytes ${a}..${b}`);
    }
  });
});
