// The viewer page: reads the payload while the page loads, then shows the model's size and
// SHA-256, offers it for saving and draws it when it is a mesh.
import { PayloadError } from './errors.mjs';
import { LocalHasher, WorkerHasher } from './hashing.mjs';
import { readMesh } from './mesh.mjs';
import { Model } from './model.mjs';
import { PayloadStream } from './payload.mjs';
import { WasmSha256, instantiatePayloadWasm, warmUp } from './payload-wasm.mjs';
import { Sha256 } from './sha256.mjs';
import { MeshView } from './view.mjs';

/** The page's own file name names the model: the page is written beside the model under its name. */
export function modelFileName(pathname) {
  let last = '';
  try { last = decodeURIComponent(pathname.split('/').pop() || ''); } catch (e) { last = ''; }
  const stem = last.replace(/\.html?$/i, '');
  return (stem || 'model') + '.qvmx';
}

export function formatBytes(n) {
  if (n < 1024) return n + (n === 1 ? ' byte' : ' bytes');
  const units = ['KiB', 'MiB', 'GiB'];
  let v = n / 1024, u = 0;
  while (v >= 1024 && u < units.length - 1) { v /= 1024; u++; }
  return v.toFixed(v < 10 ? 2 : 1) + ' ' + units[u] + ' (' + n.toLocaleString('en-US') + ' bytes)';
}

function nextTurn() {
  if (globalThis.scheduler && typeof scheduler.yield === 'function') return scheduler.yield();
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * Starts the page. `script` is the text of the page's script (the hashing worker runs it too),
 * `wasm` the bytes of the WebAssembly modules.
 */
export function pageMain({ script, wasm: wasmBytes }) {
  const $ = (id) => document.getElementById(id);
  const ui = {
    body: document.body, name: $('qv-name'), size: $('qv-size'), format: $('qv-format'), sha: $('qv-sha256'),
    save: $('qv-save'), progress: $('qv-progress'), progressRow: $('qv-progress-row'), status: $('qv-status'),
    error: $('qv-error'), canvas: $('qv-canvas'), viewbar: $('qv-viewbar'), fit: $('qv-fit'),
    edgesLabel: $('qv-edges-label'), edges: $('qv-edges'), hint: $('qv-hint'), note: $('qv-note'),
  };
  const fileName = modelFileName(location.pathname);
  ui.name.textContent = fileName;
  document.title = fileName + ' – Quorvix model';

  // What the page has found out; tests and measurements read it.
  const state = { phase: 'loading', size: null, sha256: null, format: null, error: null,
    triangles: 0, edgeSegments: 0, loadedAt: null, decodeMs: null, hashMs: null, shaShownAt: null,
    decoder: null, strings: null, hasher: null, parts: 0, decodeBusyMs: 0 };
  window.qvViewer = state;

  const setPhase = (phase) => { state.phase = phase; ui.body.dataset.state = phase; };
  const setStatus = (text) => { ui.status.textContent = text; };
  const showNote = (text) => { ui.note.textContent = text; ui.note.hidden = false; };
  function showError(message) {
    state.error = message;
    setPhase('error');
    ui.error.textContent = message;
    ui.error.hidden = false;
    ui.progressRow.hidden = true;
  }

  // ---- Reading the payload while the page loads --------------------------------------------
  let payload = null, payloadError = null, lastNotice = 0;
  const wasm = instantiatePayloadWasm(wasmBytes.payload, wasmBytes.loader);
  if (wasm) warmUp(wasm);

  function startPayload(encoding) {
    let hasher = null;
    try {
      const url = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
      hasher = new WorkerHasher(new Worker(url), { wasm: wasm !== null });
      URL.revokeObjectURL(url);
    } catch (e) {
      hasher = wasm ? new LocalHasher(new WasmSha256(wasm), 'page, WebAssembly') : new LocalHasher(new Sha256(), 'page, JavaScript');
    }
    state.hasher = hasher.kind;
    payload = new PayloadStream(encoding, { wasm, hasher });
    state.decoder = payload.decoderName;
    state.strings = wasm ? wasm.strings : null;
    setPhase('decoding');
  }

  function onPayloadText(text) {
    if (payloadError || text.length === 0) return;
    try {
      if (!payload) {
        if (window.encoding !== 0 && window.encoding !== 1) return; // reported once the page is read
        startPayload(window.encoding);
      }
      const t0 = performance.now();
      payload.feed(text);
      state.decodeBusyMs += performance.now() - t0;
      if (t0 - lastNotice > 100) {
        lastNotice = t0;
        ui.progress.removeAttribute('value'); // the total is known only once the page is read
        setStatus('Reading and decoding the page: ' + (payload.bytes / 2 ** 20).toFixed(1) + ' MiB of the model so far…');
      }
    } catch (e) {
      payloadError = e;
      if (payload) payload.cancel();
    }
  }

  // The model data follows the page's scripts as the plain text of the payload element. The
  // parser appends every arriving piece to that element's last text node, copying all text so
  // far each time, which grows with the square of the page; taking each text node out as soon
  // as it is inserted makes the parser start a fresh one, so loading stays linear, no single
  // string ever holds the payload, and each piece is decoded while the rest loads (the page
  // stays responsive: the parser hands over pieces of about a megabyte).
  function takePayloadText(records) {
    for (const r of records) {
      if (r.target.id !== 'qv-payload') continue;
      for (const n of r.addedNodes) {
        if (n.nodeType !== Node.TEXT_NODE || n.parentNode !== r.target) continue;
        r.target.removeChild(n);
        onPayloadText(n.data);
      }
    }
  }
  const payloadObserver = new MutationObserver(takePayloadText);
  payloadObserver.observe(document.body, { childList: true, subtree: true });

  async function decodePayload() {
    takePayloadText(payloadObserver.takeRecords());
    payloadObserver.disconnect();
    const holder = $('qv-payload');
    if (holder) {
      for (const n of Array.from(holder.childNodes)) if (n.nodeType === Node.TEXT_NODE) onPayloadText(n.data);
      holder.remove();
    }
    if (payloadError) throw payloadError;
    if (!payload) throw new PayloadError('This page holds no model data.');
    const started = performance.now();
    const result = payload.finish();
    state.decodeMs = performance.now() - started;
    return result;
  }

  // ---- Save and view -------------------------------------------------------------------------
  function offerSave(model) {
    ui.save.title = 'Save ' + fileName + ' (' + formatBytes(model.length) + ')';
    ui.save.disabled = false;
    ui.save.addEventListener('click', () => {
      const url = URL.createObjectURL(new Blob(model.parts, { type: 'application/octet-stream' }));
      const a = document.createElement('a');
      a.href = url; a.download = fileName; a.hidden = true;
      document.body.appendChild(a); a.click(); a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    });
  }

  async function showMesh(model) {
    let mesh;
    try {
      mesh = readMesh(model);
    } catch (e) {
      if (!(e instanceof RangeError)) throw e;
      state.format = 'too large';
      ui.format.textContent = 'too large for the 3D view';
      showNote('This model is too large for the 3D view of this page. Its bytes are intact: use “Save model” to keep the file.');
      return;
    }
    if (!mesh || mesh.positions.length === 0) {
      state.format = 'unknown';
      ui.format.textContent = 'not a mesh this page can show';
      showNote('This model is not in a format this page can show in 3D (binary or ASCII STL, Wavefront OBJ). ' +
               'Its bytes are intact: use “Save model” to keep the file.');
      return;
    }
    state.format = mesh.name;
    state.triangles = mesh.positions.length / 9;
    ui.format.textContent = mesh.name + ', ' + state.triangles.toLocaleString('en-US') + ' triangles';
    ui.canvas.hidden = false;
    let view;
    try {
      view = new MeshView(ui.canvas, mesh.positions);
    } catch (e) {
      ui.canvas.hidden = true;
      showNote('The 3D view cannot start: ' + (e && e.message ? e.message : e) + ' The model can still be saved.');
      return;
    }
    ui.viewbar.hidden = false; ui.hint.hidden = false;
    ui.fit.addEventListener('click', () => view.fit(false));
    view.draw();
    // Feature edges come from the optional script embedded beside this one.
    if (typeof window.qvFeatureEdges === 'function') {
      setStatus('Finding feature edges…');
      await nextTurn();
      const segments = window.qvFeatureEdges(mesh.positions, 30);
      state.edgeSegments = segments.length / 6;
      view.setEdges(segments);
      ui.edgesLabel.hidden = false;
      ui.edges.addEventListener('change', () => { view.showEdges = ui.edges.checked; view.redraw(); });
    }
  }

  async function run() {
    state.loadedAt = performance.now();
    const encoding = window.encoding;
    if (encoding !== 0 && encoding !== 1) {
      payloadObserver.disconnect();
      if (payload) payload.cancel();
      showError(typeof encoding === 'undefined' ? 'This page holds no encoding marker, so its model data cannot be read.'
        : 'This page\'s model data uses an unknown encoding (' + String(encoding) + ').');
      return;
    }
    setPhase('decoding');
    setStatus('Computing SHA-256…');
    let decoded;
    const hashStart = performance.now();
    try {
      decoded = await decodePayload();
    } catch (e) {
      if (payload) payload.cancel();
      if (e instanceof PayloadError) showError('The model data in this page is damaged and cannot be decoded.\n' + e.message);
      else if (e instanceof RangeError) showError('This browser cannot hold the model data of this page (' + e.message + '). Try a browser with more memory, or open the model file directly.');
      else showError('The model data could not be decoded: ' + (e && e.message ? e.message : e));
      return;
    }
    state.hashMs = performance.now() - hashStart;
    const model = new Model(decoded.parts);
    state.parts = model.parts.length;
    state.size = model.length;
    ui.size.textContent = formatBytes(model.length);
    offerSave(model);
    state.sha256 = decoded.sha256;
    ui.sha.textContent = decoded.sha256;
    state.shaShownAt = performance.now();
    setStatus('Preparing the view…');
    try {
      await showMesh(model);
    } catch (e) {
      showNote('The 3D view failed: ' + (e && e.message ? e.message : e) + ' The model can still be saved.');
    }
    ui.progressRow.hidden = true;
    setPhase('ready');
  }

  // The data follows this script in the page, so start once the whole page has been read.
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run, { once: true });
  else run();
}
