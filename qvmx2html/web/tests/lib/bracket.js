'use strict';
// Generates examples/bracket.qvmx: an L-shaped mounting bracket with four round holes, as a
// closed binary STL. The solid is a union of box cells on a lattice; each exposed cell face is
// fanned from its centre (or ringed around a hole), with every cell edge sampled at the same
// lattice points, so neighbouring faces share their vertices exactly and the mesh is watertight.
//   node lib/bracket.js examples/bracket.qvmx
const fs = require('node:fs');

const N = 8; // samples per cell edge
const T = 6; // plate thickness, mm
const xs = [0, 10, 20, 30, 40, 50, 60];
const ys = [0, T, T + 10, T + 20, T + 30, T + 40];
const zs = [0, T, T + 10, T + 20, T + 30, T + 40];
const HOLE_RADIUS = 3.2;

// Cells of the solid: the base plate (z index 0) and the upright (y index 0).
const cells = new Map(); // "i,j,k" -> hole axis (0 x, 1 y, 2 z) or -1
const key = (i, j, k) => `${i},${j},${k}`;
for (let i = 0; i < 6; i++) {
  for (let j = 0; j < 5; j++) cells.set(key(i, j, 0), -1);
  for (let k = 1; k < 5; k++) cells.set(key(i, 0, k), -1);
}
for (const i of [1, 4]) {
  cells.set(key(i, 3, 0), 2); // through the base, along z
  cells.set(key(i, 0, 3), 1); // through the upright, along y
}

const lattice = [xs, ys, zs];
const triangles = [];

function emit(a, b, c, outward) {
  const u = [0, 1, 2].map((k) => b[k] - a[k]);
  const v = [0, 1, 2].map((k) => c[k] - a[k]);
  const n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]];
  const d = n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2];
  triangles.push(d >= 0 ? [n, a, b, c] : [n.map((x) => -x), a, c, b]);
}

// Boundary of the face of cell `idx` across `axis` at side `side` (0 low, 1 high): 4N points
// going round, each computed from lattice indices only, so neighbours agree bit for bit.
function faceBoundary(idx, axis, side) {
  const [p, q] = [0, 1, 2].filter((a) => a !== axis);
  const at = (a, cell, t) => lattice[a][cell] + ((lattice[a][cell + 1] - lattice[a][cell]) * t) / N;
  const corner = (sp, sq) => {
    const pt = [0, 0, 0];
    pt[axis] = lattice[axis][idx[axis] + side];
    pt[p] = at(p, idx[p], sp);
    pt[q] = at(q, idx[q], sq);
    return pt;
  };
  const pts = [];
  for (let s = 0; s < N; s++) pts.push(corner(s, 0));
  for (let s = 0; s < N; s++) pts.push(corner(N, s));
  for (let s = N; s > 0; s--) pts.push(corner(s, N));
  for (let s = N; s > 0; s--) pts.push(corner(0, s));
  return { pts, p, q };
}

function holeCircle(pts, p, q, center) {
  return pts.map((pt) => {
    const ang = Math.atan2(pt[q] - center[q], pt[p] - center[p]);
    const c = pt.slice();
    c[p] = center[p] + HOLE_RADIUS * Math.cos(ang);
    c[q] = center[q] + HOLE_RADIUS * Math.sin(ang);
    return c;
  });
}

for (const [k, hole] of cells) {
  const idx = k.split(',').map(Number);
  const center = [0, 1, 2].map((a) => (lattice[a][idx[a]] + lattice[a][idx[a] + 1]) / 2);
  for (let axis = 0; axis < 3; axis++) {
    for (const side of [0, 1]) {
      const nb = idx.slice();
      nb[axis] += side ? 1 : -1;
      if (cells.has(key(...nb))) continue;
      const outward = [0, 0, 0];
      outward[axis] = side ? 1 : -1;
      const { pts, p, q } = faceBoundary(idx, axis, side);
      if (hole === axis) {
        const circle = holeCircle(pts, p, q, center);
        for (let s = 0; s < pts.length; s++) {
          const t = (s + 1) % pts.length;
          emit(pts[s], pts[t], circle[t], outward);
          emit(pts[s], circle[t], circle[s], outward);
        }
        if (side === 1) {
          // The hole's wall, facing its axis.
          const low = holeCircle(faceBoundary(idx, axis, 0).pts, p, q, center);
          for (let s = 0; s < circle.length; s++) {
            const t = (s + 1) % circle.length;
            const mid = [0, 1, 2].map((a) => (low[s][a] + low[t][a]) / 2);
            const inward = [0, 1, 2].map((a) => (a === axis ? 0 : center[a] - mid[a]));
            emit(low[s], low[t], circle[t], inward);
            emit(low[s], circle[t], circle[s], inward);
          }
        }
      } else {
        const c = pts[0].slice();
        c[p] = center[p];
        c[q] = center[q];
        for (let s = 0; s < pts.length; s++) emit(c, pts[s], pts[(s + 1) % pts.length], outward);
      }
    }
  }
}

function binaryStl(tris) {
  const buf = Buffer.alloc(84 + 50 * tris.length);
  buf.write('Quorvix example: L bracket with four holes, mm', 0, 'ascii');
  buf.writeUInt32LE(tris.length, 80);
  tris.forEach(([n, a, b, c], t) => {
    const l = Math.hypot(...n) || 1;
    // Turned half a turn about z so that the upright stands at the back, seen from the front.
    const turn = ([x, y, z]) => [xs[xs.length - 1] - x, ys[ys.length - 1] - y, z];
    const vals = [-n[0] / l, -n[1] / l, n[2] / l, ...turn(a), ...turn(b), ...turn(c)];
    vals.forEach((v, k) => buf.writeFloatLE(v, 84 + 50 * t + 4 * k));
  });
  return buf;
}

if (require.main === module) {
  const out = process.argv[2] || 'bracket.qvmx';
  fs.writeFileSync(out, binaryStl(triangles));
  console.log(`${out}: ${triangles.length} triangles`);
}

module.exports = { triangles, binaryStl };
