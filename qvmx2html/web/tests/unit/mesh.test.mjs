// The mesh readers: binary STL (also when the model is held in parts), ASCII STL and Wavefront
// OBJ, with malformed and truncated meshes; readMesh picks the reader.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readAsciiStl, readBinaryStl, readMesh, readObj } from '../../src/mesh.mjs';
import { Model } from '../../src/model.mjs';

const TRIANGLES = [
  [0, 0, 0, 1, 0, 0, 0, 1, 0],
  [0, 0, 0, 0, 0, 1, 1, 0, 0],
  [1.5, -2.25, 1e-3, 4, 5, 6, 7, 8, 9],
];

function binaryStl(triangles, { header = 'binary test', count = triangles.length } = {}) {
  const b = Buffer.alloc(84 + 50 * triangles.length);
  b.write(header, 0, 'latin1');
  b.writeUInt32LE(count, 80);
  triangles.forEach((t, i) => t.forEach((v, k) => b.writeFloatLE(v, 84 + 50 * i + 12 + 4 * k)));
  return b;
}

const positions = (mesh) => Array.from(mesh.positions);
const flat = (triangles) => triangles.flat().map((v) => Math.fround(v));
const modelOf = (bytes, cuts = []) => {
  const parts = [];
  let from = 0;
  for (const to of [...cuts, bytes.length]) { parts.push(new Uint8Array(bytes.subarray(from, to))); from = to; }
  return new Model(parts);
};

describe('binary STL', () => {
  it('reads the triangles, also from a header that starts with "solid"', () => {
    for (const header of ['binary test', 'solid but binary']) {
      const mesh = readMesh(binaryStl(TRIANGLES, { header }));
      assert.equal(mesh.name, 'Binary STL');
      assert.deepEqual(positions(mesh), flat(TRIANGLES));
    }
  });

  it('leaves out triangles with a coordinate that is not a finite number', () => {
    const mesh = readBinaryStl(modelOf(binaryStl([TRIANGLES[0], [NaN, 0, 0, 1, 1, 1, 2, 2, 2], TRIANGLES[1], [0, Infinity, 0, 0, 0, 0, 0, 0, 0]])));
    assert.deepEqual(positions(mesh), flat([TRIANGLES[0], TRIANGLES[1]]));
  });

  it('is not binary STL when the size does not match the count: truncated, extended, too short', () => {
    const good = binaryStl(TRIANGLES);
    for (const bytes of [good.subarray(0, good.length - 1), good.subarray(0, 84 + 50), Buffer.concat([good, Buffer.from([0])]),
      binaryStl(TRIANGLES, { count: 4 }), binaryStl(TRIANGLES, { count: 0xffffffff }), good.subarray(0, 83), Buffer.alloc(0)]) {
      assert.equal(readBinaryStl(modelOf(bytes)), null, `${bytes.length} bytes`);
      assert.equal(readMesh(bytes), null, `${bytes.length} bytes as any mesh`);
    }
  });

  it('reads a model held in parts cut anywhere, inside the header or a triangle', () => {
    const many = Array.from({ length: 20 }, (_, i) => TRIANGLES[i % 3].map((v) => v + i));
    const bytes = binaryStl(many);
    for (let cut = 1; cut < 84 + 3 * 50; cut++) {
      assert.deepEqual(positions(readBinaryStl(modelOf(bytes, [cut, cut + 50, cut + 157]))), flat(many), `cut at ${cut}`);
    }
  });
});

describe('ASCII STL', () => {
  const facet = (t) => ['facet normal 0 0 1', ' outer loop', ...[0, 3, 6].map((i) => `  vertex ${t[i]} ${t[i + 1]} ${t[i + 2]}`),
    ' endloop', 'endfacet'].join('\n');
  const stl = (facets) => ['solid part', ...facets, 'endsolid part', ''].join('\n');

  it('reads the vertices of every facet', () => {
    const mesh = readMesh(Buffer.from(stl(TRIANGLES.map(facet))));
    assert.equal(mesh.name, 'ASCII STL');
    assert.deepEqual(positions(mesh), flat(TRIANGLES));
  });

  it('leaves out facets with unreadable numbers and a facet cut off at the end', () => {
    const bad = facet(TRIANGLES[1]).replace('vertex 0 0 1', 'vertex 0 zero 1');
    assert.deepEqual(positions(readAsciiStl(stl([facet(TRIANGLES[0]), bad, facet(TRIANGLES[2])]))), flat([TRIANGLES[0], TRIANGLES[2]]));
    const cut = stl([facet(TRIANGLES[0]), facet(TRIANGLES[2])]);
    assert.deepEqual(positions(readAsciiStl(cut.slice(0, cut.lastIndexOf('vertex')))), flat([TRIANGLES[0]]));
  });

  it('is not ASCII STL without "solid" or without facets', () => {
    assert.equal(readAsciiStl(stl(TRIANGLES.map(facet)).replace('solid part', 'shape part')), null);
    assert.equal(readAsciiStl('solid empty\nendsolid empty\n'), null);
    assert.equal(readAsciiStl(stl([facet(TRIANGLES[0]).replace(/vertex .*/g, 'vertex 1 2')])), null);
  });
});

describe('Wavefront OBJ', () => {
  it('fans polygons, resolves negative and slashed indices, CRLF lines', () => {
    const obj = ['v 0 0 0', 'v 1 0 0', 'v 1 1 0', 'v 0 1 0', 'vt 0 0', 'f 1 2 3 4', 'f -4/1 -3/1/1 -1//1', ''].join('\r\n');
    const mesh = readMesh(Buffer.from(obj));
    assert.equal(mesh.name, 'Wavefront OBJ');
    assert.deepEqual(positions(mesh), [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0]);
  });

  it('leaves out faces with missing or unreadable vertices and lines cut short', () => {
    const obj = ['v 0 0 0', 'v 1 0 0', 'v 0 1 0', 'v 1 one 0', 'f 1 2 3', 'f 1 2 9', 'f 1 2 4', 'f 1 2', 'f 0 1 2', 'f 3 2'].join('\n');
    assert.deepEqual(positions(readObj(obj)), [0, 0, 0, 1, 0, 0, 0, 1, 0]);
    assert.equal(readObj('v 0 0 0\nv 1 0 0\n'), null, 'no faces');
    assert.equal(readObj('f 1 2 3\n'), null, 'no vertices');
  });

  it('text that is neither STL nor OBJ, and bytes that are not text, are no mesh', () => {
    assert.equal(readMesh(Buffer.from('hello world\n')), null);
    assert.equal(readMesh(Buffer.from([0x76, 0x20, 0x31, 0x00, 0x01, 0x02])), null);
  });
});
