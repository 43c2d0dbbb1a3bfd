// What the unit tests share: the page's WebAssembly assembled from its source, the reference
// readers, the tests' own Base-122 encoder, and a sink that collects decoded bytes.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { assemble } from '../../tools/wat.mjs';
import { instantiatePayloadWasm } from '../../src/payload-wasm.mjs';

const require = createRequire(import.meta.url);
export const reference = require('../lib/reference.js');
export const { base122: encodeBase122 } = require('../lib/pagegen.js');
export const { randomBytes, illegalLastGroupModels } = require('../lib/models.js');

const wat = (name) => assemble(fs.readFileSync(new URL(`../../src/wasm/${name}`, import.meta.url), 'utf8'));
export const PAYLOAD_WASM = wat('payload.wat');
export const LOADER_WASM = wat('loader.wat');

/** The page's WebAssembly, as the page sets it up (without the string builtins where node lacks them). */
export function payloadWasm() {
  const wasm = instantiatePayloadWasm(PAYLOAD_WASM, LOADER_WASM);
  if (!wasm) throw new Error('this node cannot run the page\'s WebAssembly (SIMD)');
  return wasm;
}

/** Base-122 text of `bytes` as the page reads it (a string of UTF-16 code units). */
export const base122Text = (bytes) => encodeBase122(Buffer.from(bytes)).toString('utf8');

export class Sink {
  constructor() { this.pieces = []; }
  append(bytes) { this.pieces.push(Buffer.from(bytes)); }
  take() { const b = Buffer.concat(this.pieces); this.pieces = []; return b; }
}

/** Runs `decode()`; the kind of outcome: { bytes } or { error: message }. */
export function outcome(decode, sink) {
  try {
    decode();
    return { bytes: sink.take() };
  } catch (e) {
    if (e.constructor.name !== 'PayloadError') throw e;
    sink.take();
    return { error: e.message };
  }
}
