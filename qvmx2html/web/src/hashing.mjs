// SHA-256 of the model's parts while decoding goes on: in a worker where the browser allows
// one, so hashing runs beside the page's own thread (which is busy reading the page), else on
// the page's thread. Either way finish() gives { sha256, parts } with the parts in order.

/** Hashes each part as it is added, on this thread. */
export class LocalHasher {
  constructor(hash, kind) {
    this.hash = hash;
    this.kind = kind;
    this.parts = [];
  }

  add(part) {
    this.hash.update(part);
    this.parts.push(part);
  }

  finish() {
    return Promise.resolve({ sha256: this.hash.hex(), parts: this.parts });
  }

  cancel() {}
}

/**
 * Hands each part to a worker (transferred, not copied), which hashes it and hands it back.
 * `worker` runs hashWorkerMain; `wasm` tells it whether to use WebAssembly.
 */
export class WorkerHasher {
  constructor(worker, { wasm }) {
    this.worker = worker;
    this.kind = wasm ? 'worker, WebAssembly' : 'worker, JavaScript';
    this.parts = [];
    this.failure = null;
    this.settle = null;
    worker.onmessage = (e) => this.receive(e.data);
    worker.onerror = (e) => { e.preventDefault(); this.fail(e.message || 'the hashing worker stopped'); };
    worker.postMessage({ type: 'init', wasm });
  }

  receive(m) {
    if (m.type === 'part') this.parts.push(new Uint8Array(m.buffer));
    else if (m.type === 'digest') { this.worker.terminate(); if (this.settle) this.settle.resolve({ sha256: m.hex, parts: this.parts }); }
    else if (m.type === 'error') this.fail(m.message);
  }

  fail(message) {
    this.failure = new Error(message);
    this.worker.terminate();
    if (this.settle) this.settle.reject(this.failure);
  }

  add(part) {
    if (part.byteOffset !== 0 || part.length !== part.buffer.byteLength) part = part.slice();
    this.worker.postMessage({ type: 'part', buffer: part.buffer }, [part.buffer]);
  }

  finish() {
    return new Promise((resolve, reject) => {
      if (this.failure) { reject(this.failure); return; }
      this.settle = { resolve, reject };
      this.worker.postMessage({ type: 'finish' });
    });
  }

  cancel() { this.worker.terminate(); }
}

/** The worker's side: `makeHash(wasm)` gives an object with update(bytes) and hex(). */
export function hashWorkerMain(scope, makeHash) {
  let hash = null;
  scope.onmessage = (e) => {
    const m = e.data;
    try {
      if (m.type === 'init') {
        hash = makeHash(m.wasm);
      } else if (m.type === 'part') {
        hash.update(new Uint8Array(m.buffer));
        scope.postMessage({ type: 'part', buffer: m.buffer }, [m.buffer]);
      } else if (m.type === 'finish') {
        scope.postMessage({ type: 'digest', hex: hash.hex() });
      }
    } catch (err) {
      scope.postMessage({ type: 'error', message: String((err && err.message) || err) });
    }
  };
}
