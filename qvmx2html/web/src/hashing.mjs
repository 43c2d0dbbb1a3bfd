// SHA-256 of the model's parts while decoding goes on: in a worker where the browser allows
// one, so hashing runs beside the page's own thread (which is busy reading the page), else on
// the page's thread. Either way finish() gives { sha256, parts } with the parts in order.
// The worker also readies the memory of the next parts: it touches every page of a new buffer,
// so the system maps it there and not while the page's thread writes the model into it.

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
    this.ready = new Map();  // size -> buffers the worker has readied
    this.failure = null;
    this.settle = null;
    worker.onmessage = (e) => this.receive(e.data);
    worker.onerror = (e) => { e.preventDefault(); this.fail(e.message || 'the hashing worker stopped'); };
    worker.postMessage({ type: 'init', wasm });
  }

  receive(m) {
    if (m.type === 'buffer') {
      const list = this.ready.get(m.buffer.byteLength) || [];
      list.push(m.buffer);
      this.ready.set(m.buffer.byteLength, list);
    } else if (m.type === 'part') this.parts.push(new Uint8Array(m.buffer));
    else if (m.type === 'digest') {
      this.worker.terminate();
      this.ready.clear(); // buffers readied for parts the model did not need
      if (this.settle) this.settle.resolve({ sha256: m.hex, parts: this.parts });
    }
    else if (m.type === 'error') this.fail(m.message);
  }

  fail(message) {
    this.failure = new Error(message);
    this.worker.terminate();
    if (this.settle) this.settle.reject(this.failure);
  }

  /** A part's memory: readied by the worker when it is there, else allocated here; asks for the next. */
  allocate(size, nextSize) {
    const list = this.ready.get(size);
    const buffer = list && list.length ? list.shift() : new ArrayBuffer(size);
    if (!this.failure) this.worker.postMessage({ type: 'buffer', size: nextSize });
    return new Uint8Array(buffer);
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
      } else if (m.type === 'buffer') {
        let buffer;
        try { buffer = new ArrayBuffer(m.size); } catch (e) { return; } // the page allocates it then
        const bytes = new Uint8Array(buffer);
        for (let i = 0; i < bytes.length; i += 4096) bytes[i] = 0;
        scope.postMessage({ type: 'buffer', buffer }, [buffer]);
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
