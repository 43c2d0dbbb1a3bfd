// Feature edges of a triangle mesh, embedded into the viewer page by qvmx2html (left out with
// -nofeatureedge; the page then draws no edges).
//
// qvFeatureEdges(positions, angleDegrees) takes the triangles as a flat list of coordinates
// (9 numbers per triangle, as read from STL or OBJ) and returns the feature edges as line
// segments (6 numbers per segment): boundary edges (one face), edges shared by more than two
// faces, and edges whose two faces meet at more than `angleDegrees`.
(function () {
  "use strict";

  // Corners with the same coordinates are one vertex: STL repeats them per triangle.
  function weld(positions) {
    const corners = positions.length / 3;
    const bits = new Uint32Array(positions.buffer, positions.byteOffset, positions.length);
    let size = 1;
    while (size < corners * 2) size *= 2;
    const slots = new Int32Array(size).fill(-1);
    const index = new Int32Array(corners);
    const first = [];
    for (let c = 0; c < corners; c++) {
      // -0 and +0 are the same point.
      const x = positions[3 * c] === 0 ? 0 : bits[3 * c];
      const y = positions[3 * c + 1] === 0 ? 0 : bits[3 * c + 1];
      const z = positions[3 * c + 2] === 0 ? 0 : bits[3 * c + 2];
      let h = (Math.imul(x, 0x9e3779b1) ^ Math.imul(y, 0x85ebca77) ^ Math.imul(z, 0xc2b2ae3d)) >>> 0;
      h = (h ^ (h >>> 15)) & (size - 1);
      for (;;) {
        const s = slots[h];
        if (s < 0) { slots[h] = first.length; index[c] = first.length; first.push(c); break; }
        const o = first[s];
        if (positions[3 * o] === positions[3 * c] && positions[3 * o + 1] === positions[3 * c + 1] &&
            positions[3 * o + 2] === positions[3 * c + 2]) { index[c] = s; break; }
        h = (h + 1) & (size - 1);
      }
    }
    return { index, first };
  }

  function faceNormals(positions, triangles) {
    const n = new Float64Array(triangles * 3);
    for (let t = 0; t < triangles; t++) {
      const i = 9 * t;
      const ux = positions[i + 3] - positions[i], uy = positions[i + 4] - positions[i + 1], uz = positions[i + 5] - positions[i + 2];
      const vx = positions[i + 6] - positions[i], vy = positions[i + 7] - positions[i + 1], vz = positions[i + 8] - positions[i + 2];
      const x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
      const l = Math.hypot(x, y, z);
      if (l > 0) { n[3 * t] = x / l; n[3 * t + 1] = y / l; n[3 * t + 2] = z / l; }
    }
    return n;
  }

  function qvFeatureEdges(positions, angleDegrees) {
    const triangles = Math.floor(positions.length / 9);
    if (triangles === 0) return new Float32Array(0);
    const { index, first } = weld(positions);
    const normals = faceNormals(positions, triangles);
    const cosLimit = Math.cos((angleDegrees * Math.PI) / 180);

    // Open-addressed table of undirected edges: its two vertices, face count, first two faces.
    const edges = triangles * 3;
    let size = 1;
    while (size < edges * 2) size *= 2;
    const ka = new Int32Array(size).fill(-1), kb = new Int32Array(size);
    const count = new Int32Array(size), f1 = new Int32Array(size), f2 = new Int32Array(size);
    const used = [];
    for (let t = 0; t < triangles; t++) {
      for (let e = 0; e < 3; e++) {
        let a = index[3 * t + e], b = index[3 * t + ((e + 1) % 3)];
        if (a === b) continue; // degenerate edge
        if (a > b) { const s = a; a = b; b = s; }
        let h = ((Math.imul(a, 0x9e3779b1) ^ Math.imul(b, 0x85ebca77)) >>> 0) & (size - 1);
        while (ka[h] >= 0 && (ka[h] !== a || kb[h] !== b)) h = (h + 1) & (size - 1);
        if (ka[h] < 0) { ka[h] = a; kb[h] = b; f1[h] = t; used.push(h); }
        else if (count[h] === 1) f2[h] = t;
        count[h]++;
      }
    }

    const out = [];
    for (const h of used) {
      let feature = count[h] !== 2;
      if (!feature) {
        const p = 3 * f1[h], q = 3 * f2[h];
        const dot = normals[p] * normals[q] + normals[p + 1] * normals[q + 1] + normals[p + 2] * normals[q + 2];
        feature = dot < cosLimit;
      }
      if (feature) {
        const a = first[ka[h]], b = first[kb[h]];
        out.push(positions[3 * a], positions[3 * a + 1], positions[3 * a + 2],
                 positions[3 * b], positions[3 * b + 1], positions[3 * b + 2]);
      }
    }
    return new Float32Array(out);
  }

  window.qvFeatureEdges = qvFeatureEdges;
})();
