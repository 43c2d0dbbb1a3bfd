// The page's payload from text to model: the data block reader, the decoder of the page's
// encoding, the model's parts and their hashing, fed piece by piece while the page loads.
import { Base122Decoder } from './base122.mjs';
import { Base64Decoder } from './base64.mjs';
import { DataBlockReader } from './datablock.mjs';
import { ModelParts } from './model.mjs';
import { WasmBase122Decoder } from './payload-wasm.mjs';

export class PayloadStream {
  /** encoding 0 Base64, 1 Base-122; wasm from instantiatePayloadWasm or null; hasher as in hashing.mjs. */
  constructor(encoding, { wasm, hasher, partBytes }) {
    this.hasher = hasher;
    this.parts = new ModelParts((part) => hasher.add(part), {
      ...(partBytes ? { partBytes } : {}),
      ...(hasher.allocate ? { allocate: (size, next) => hasher.allocate(size, next) } : {}),
    });
    const decoder = encoding === 0 ? new Base64Decoder(this.parts)
      : wasm ? new WasmBase122Decoder(this.parts, wasm) : new Base122Decoder(this.parts);
    this.decoderName = decoder.constructor.name;
    this.reader = new DataBlockReader(decoder);
  }

  feed(text) { this.reader.feed(text); }

  /** Bytes of the model decoded so far. */
  get bytes() { return this.parts.length; }

  /** After the last piece: the model's parts and SHA-256, { sha256, parts } (a promise). */
  finish() {
    this.reader.close();
    this.parts.finish();
    return this.hasher.finish();
  }

  cancel() { this.hasher.cancel(); }
}
