// The page's script, and the hashing worker the page starts from the same text.
import { LOADER_WASM, PAYLOAD_WASM } from './generated/wasm.mjs';
import { hashWorkerMain } from './hashing.mjs';
import { pageMain } from './page.mjs';
import { WasmSha256, instantiatePayloadWasm } from './payload-wasm.mjs';
import { Sha256 } from './sha256.mjs';

function fromBase64(text) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

const wasm = { payload: fromBase64(PAYLOAD_WASM), loader: fromBase64(LOADER_WASM) };

if (typeof document === 'undefined') {
  hashWorkerMain(self, (useWasm) => {
    const instance = useWasm ? instantiatePayloadWasm(wasm.payload, null) : null;
    return instance ? new WasmSha256(instance) : new Sha256();
  });
} else {
  pageMain({ script: document.currentScript.textContent, wasm });
}
