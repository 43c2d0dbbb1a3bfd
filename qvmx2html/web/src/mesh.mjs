// Triangle meshes the page can show: binary STL, ASCII STL and Wavefront OBJ. Each reader
// returns { name, positions: Float32Array (9 numbers per triangle) } or null when the model is
// not in its format; triangles with a coordinate that is not a finite number are left out, and
// so are OBJ faces that refer to vertices that do not exist.
import { Model } from './model.mjs';

export const TEXT_LIMIT = 256 * 1024 * 1024;

const TRIANGLE = 50;

/** Binary STL: an 80-byte header, a triangle count, and 50 bytes per triangle, nothing more. */
export function readBinaryStl(model) {
  if (model.length < 84) return null;
  const head = model.bytes(0, 84);
  const count = new DataView(head.buffer, head.byteOffset, 84).getUint32(80, true);
  if (84 + TRIANGLE * count !== model.length) return null;
  const pos = new Float32Array(count * 9);
  let t = 0;
  const take = (view, base) => {
    let ok = true;
    for (let k = 0; k < 9; k++) {
      const v = view.getFloat32(base + 12 + 4 * k, true);
      if (!Number.isFinite(v)) ok = false;
      pos[t * 9 + k] = v;
    }
    if (ok) t++;
  };
  // Triangles are read part by part; one cut by the end of a part is joined first.
  let start = 0, next = 84;
  for (const part of model.parts) {
    const end = start + part.length;
    const view = new DataView(part.buffer, part.byteOffset, part.length);
    for (; next + TRIANGLE <= end; next += TRIANGLE) take(view, next - start);
    if (next < end && next + TRIANGLE <= model.length) {
      const joined = model.bytes(next, next + TRIANGLE);
      take(new DataView(joined.buffer, joined.byteOffset, TRIANGLE), 0);
      next += TRIANGLE;
    }
    start = end;
  }
  return { name: 'Binary STL', positions: pos.subarray(0, t * 9) };
}

/** No control characters other than white space in the first 4 KiB. */
export function looksLikeText(model) {
  if (model.length === 0) return false;
  const head = model.bytes(0, 4096);
  for (let i = 0; i < head.length; i++) {
    const b = head[i];
    if (b < 9 || (b > 13 && b < 32)) return false;
  }
  return true;
}

export function readAsciiStl(text) {
  if (!/^\s*solid\b/.test(text) || !/\bfacet\b/.test(text)) return null;
  const re = /\bvertex\s+(\S+)\s+(\S+)\s+(\S+)/g;
  const out = [];
  let m;
  while ((m = re.exec(text))) out.push(+m[1], +m[2], +m[3]);
  const whole = out.length - (out.length % 9);
  const pos = [];
  for (let i = 0; i < whole; i += 9) {
    let ok = true;
    for (let k = 0; k < 9; k++) if (!Number.isFinite(out[i + k])) ok = false;
    if (ok) for (let k = 0; k < 9; k++) pos.push(out[i + k]);
  }
  return pos.length ? { name: 'ASCII STL', positions: new Float32Array(pos) } : null;
}

export function readObj(text) {
  if (!/^[ \t]*v[ \t]/m.test(text) || !/^[ \t]*f[ \t]/m.test(text)) return null;
  const verts = [], pos = [];
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line.startsWith('v ') || line.startsWith('v\t')) {
      const p = line.split(/\s+/);
      verts.push([+p[1], +p[2], +p[3]]);
    } else if (line.startsWith('f ') || line.startsWith('f\t')) {
      const idx = line.split(/\s+/).slice(1).map((w) => {
        const i = parseInt(w, 10);
        return i < 0 ? verts.length + i : i - 1;
      });
      for (let k = 1; k + 1 < idx.length; k++) {
        const tri = [idx[0], idx[k], idx[k + 1]].map((i) => verts[i]);
        if (tri.every((v) => v && v.every(Number.isFinite))) for (const v of tri) pos.push(v[0], v[1], v[2]);
      }
    }
  }
  return pos.length ? { name: 'Wavefront OBJ', positions: new Float32Array(pos) } : null;
}

/** The mesh in `model` (a Model, or a Uint8Array), or null. */
export function readMesh(model) {
  if (model instanceof Uint8Array) model = new Model([model]);
  const stl = readBinaryStl(model);
  if (stl) return stl;
  if (!looksLikeText(model) || model.length > TEXT_LIMIT) return null;
  const decoder = new TextDecoder('utf-8');
  let text = '';
  for (const part of model.parts) text += decoder.decode(part, { stream: true });
  text += decoder.decode();
  return readAsciiStl(text) || readObj(text);
}
