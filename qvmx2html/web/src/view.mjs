// The WebGL view of a triangle mesh: shaded faces, feature edges drawn over them, turntable
// orbit about the model's Z axis, pan, zoom, fit to view.
const M4 = {
  perspective(fovy, aspect, near, far) {
    const f = 1 / Math.tan(fovy / 2), nf = 1 / (near - far);
    return [f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + near) * nf, -1, 0, 0, 2 * far * near * nf, 0];
  },
  multiply(a, b) {
    const r = new Array(16);
    for (let c = 0; c < 4; c++) for (let row = 0; row < 4; row++) {
      let s = 0;
      for (let k = 0; k < 4; k++) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
    return r;
  },
};

const VERTEX_SHADER = `
  attribute vec3 aPos; attribute vec3 aNormal;
  uniform mat4 uView; uniform mat4 uProj;
  varying vec3 vNormal;
  void main() { vNormal = mat3(uView) * aNormal; gl_Position = uProj * uView * vec4(aPos, 1.0); }`;
const FRAGMENT_SHADER = `
  precision mediump float;
  varying vec3 vNormal; uniform vec3 uColor;
  void main() {
    vec3 n = normalize(vNormal);
    float d = abs(dot(n, normalize(vec3(0.35, 0.45, 1.0))));
    gl_FragColor = vec4(uColor * (0.38 + 0.62 * d), 1.0);
  }`;
const LINE_VERTEX_SHADER = `
  attribute vec3 aPos; uniform mat4 uView; uniform mat4 uProj;
  void main() { gl_Position = uProj * uView * vec4(aPos, 1.0); }`;
const LINE_FRAGMENT_SHADER = `
  precision mediump float; uniform vec3 uColor;
  void main() { gl_FragColor = vec4(uColor, 1.0); }`;

function compile(gl, vs, fs) {
  const prog = gl.createProgram();
  for (const [type, src] of [[gl.VERTEX_SHADER, vs], [gl.FRAGMENT_SHADER, fs]]) {
    const sh = gl.createShader(type);
    gl.shaderSource(sh, src); gl.compileShader(sh);
    if (!gl.getShaderParameter(sh, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(sh));
    gl.attachShader(prog, sh);
  }
  gl.linkProgram(prog);
  if (!gl.getProgramParameter(prog, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(prog));
  return prog;
}

export class MeshView {
  constructor(canvas, positions) {
    const gl = canvas.getContext("webgl", { antialias: true }) || canvas.getContext("experimental-webgl");
    if (!gl) throw new Error("WebGL is not available in this browser.");
    this.gl = gl; this.canvas = canvas;
    this.meshProg = compile(gl, VERTEX_SHADER, FRAGMENT_SHADER);
    this.lineProg = compile(gl, LINE_VERTEX_SHADER, LINE_FRAGMENT_SHADER);

    // Bounds; the geometry is moved to its centre so float32 keeps its precision near the model.
    let min = [Infinity, Infinity, Infinity], max = [-Infinity, -Infinity, -Infinity];
    for (let i = 0; i < positions.length; i += 3)
      for (let k = 0; k < 3; k++) { const v = positions[i + k]; if (v < min[k]) min[k] = v; if (v > max[k]) max[k] = v; }
    this.center = [0, 1, 2].map((k) => (min[k] + max[k]) / 2);
    this.radius = Math.max(1e-9, Math.hypot(max[0] - min[0], max[1] - min[1], max[2] - min[2]) / 2);
    const local = new Float32Array(positions.length);
    for (let i = 0; i < positions.length; i += 3)
      for (let k = 0; k < 3; k++) local[i + k] = positions[i + k] - this.center[k];
    const normals = new Float32Array(positions.length);
    for (let i = 0; i < local.length; i += 9) {
      const ux = local[i + 3] - local[i], uy = local[i + 4] - local[i + 1], uz = local[i + 5] - local[i + 2];
      const vx = local[i + 6] - local[i], vy = local[i + 7] - local[i + 1], vz = local[i + 8] - local[i + 2];
      let nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      const l = Math.hypot(nx, ny, nz) || 1; nx /= l; ny /= l; nz /= l;
      for (let k = 0; k < 3; k++) { normals[i + 3 * k] = nx; normals[i + 3 * k + 1] = ny; normals[i + 3 * k + 2] = nz; }
    }
    this.vertexCount = local.length / 3;
    this.posBuf = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, this.posBuf); gl.bufferData(gl.ARRAY_BUFFER, local, gl.STATIC_DRAW);
    this.nrmBuf = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, this.nrmBuf); gl.bufferData(gl.ARRAY_BUFFER, normals, gl.STATIC_DRAW);
    this.lineBuf = null; this.lineCount = 0; this.showEdges = true;
    this.fov = 35 * Math.PI / 180;
    this.fit(true);
    this.attachControls();
    new ResizeObserver(() => this.redraw()).observe(canvas);
  }
  setEdges(segments) {
    const gl = this.gl, local = new Float32Array(segments.length);
    for (let i = 0; i < segments.length; i += 3) for (let k = 0; k < 3; k++) local[i + k] = segments[i + k] - this.center[k];
    this.lineBuf = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, this.lineBuf); gl.bufferData(gl.ARRAY_BUFFER, local, gl.STATIC_DRAW);
    this.lineCount = local.length / 3;
    this.redraw();
  }
  fit(resetAngles) {
    if (resetAngles) { this.yaw = -Math.PI / 4; this.pitch = Math.PI / 6; }
    this.target = [0, 0, 0];
    const aspect = Math.max(this.canvas.clientWidth, 1) / Math.max(this.canvas.clientHeight, 1);
    const half = Math.min(this.fov, 2 * Math.atan(Math.tan(this.fov / 2) * aspect)) / 2;
    this.distance = this.radius / Math.sin(half) * 1.05;
    this.redraw();
  }
  // Camera basis for a turntable around the model's Z axis.
  basis() {
    const cp = Math.cos(this.pitch), sp = Math.sin(this.pitch), cy = Math.cos(this.yaw), sy = Math.sin(this.yaw);
    const back = [cp * cy, cp * sy, sp];                // from target towards the eye
    const right = [-sy, cy, 0];
    const up = [-sp * cy, -sp * sy, cp];
    return { back, right, up };
  }
  redraw() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => { this.frame = 0; this.draw(); });
  }
  draw() {
    const gl = this.gl, c = this.canvas, dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(c.clientWidth * dpr)), h = Math.max(1, Math.round(c.clientHeight * dpr));
    if (c.width !== w || c.height !== h) { c.width = w; c.height = h; }
    gl.viewport(0, 0, w, h);
    gl.clearColor(0.93, 0.945, 0.965, 1); gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    gl.enable(gl.DEPTH_TEST);
    const { back, right, up } = this.basis();
    const eye = [0, 1, 2].map((k) => this.target[k] + back[k] * this.distance);
    const view = [right[0], up[0], back[0], 0, right[1], up[1], back[1], 0, right[2], up[2], back[2], 0,
      -(right[0] * eye[0] + right[1] * eye[1] + right[2] * eye[2]),
      -(up[0] * eye[0] + up[1] * eye[1] + up[2] * eye[2]),
      -(back[0] * eye[0] + back[1] * eye[1] + back[2] * eye[2]), 1];
    const near = Math.max(this.radius * 1e-3, this.distance - this.radius * 1.5);
    const far = this.distance + this.radius * 1.5;
    const proj = M4.perspective(this.fov, w / h, near, far);

    gl.useProgram(this.meshProg);
    gl.uniformMatrix4fv(gl.getUniformLocation(this.meshProg, "uView"), false, view);
    gl.uniformMatrix4fv(gl.getUniformLocation(this.meshProg, "uProj"), false, proj);
    gl.uniform3f(gl.getUniformLocation(this.meshProg, "uColor"), 0.62, 0.70, 0.80);
    const aPos = gl.getAttribLocation(this.meshProg, "aPos"), aNormal = gl.getAttribLocation(this.meshProg, "aNormal");
    gl.bindBuffer(gl.ARRAY_BUFFER, this.posBuf); gl.enableVertexAttribArray(aPos); gl.vertexAttribPointer(aPos, 3, gl.FLOAT, false, 0, 0);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.nrmBuf); gl.enableVertexAttribArray(aNormal); gl.vertexAttribPointer(aNormal, 3, gl.FLOAT, false, 0, 0);
    // Push the faces back a little so the edges drawn on them win the depth test.
    gl.enable(gl.POLYGON_OFFSET_FILL); gl.polygonOffset(1, 1);
    gl.drawArrays(gl.TRIANGLES, 0, this.vertexCount);
    gl.disable(gl.POLYGON_OFFSET_FILL);
    gl.disableVertexAttribArray(aNormal);

    if (this.lineBuf && this.showEdges && this.lineCount) {
      gl.useProgram(this.lineProg);
      gl.uniformMatrix4fv(gl.getUniformLocation(this.lineProg, "uView"), false, view);
      gl.uniformMatrix4fv(gl.getUniformLocation(this.lineProg, "uProj"), false, proj);
      gl.uniform3f(gl.getUniformLocation(this.lineProg, "uColor"), 0.05, 0.06, 0.09);
      const lPos = gl.getAttribLocation(this.lineProg, "aPos");
      gl.bindBuffer(gl.ARRAY_BUFFER, this.lineBuf); gl.enableVertexAttribArray(lPos); gl.vertexAttribPointer(lPos, 3, gl.FLOAT, false, 0, 0);
      gl.drawArrays(gl.LINES, 0, this.lineCount);
    }
  }
  attachControls() {
    const c = this.canvas, pointers = new Map();
    let last = null, pinch = null;
    const pan = (dx, dy) => {
      const { right, up } = this.basis();
      const scale = 2 * this.distance * Math.tan(this.fov / 2) / Math.max(c.clientHeight, 1);
      for (let k = 0; k < 3; k++) this.target[k] += (-dx * right[k] + dy * up[k]) * scale;
    };
    const zoom = (factor) => { this.distance = Math.min(Math.max(this.distance * factor, this.radius * 1e-3), this.radius * 1e3); };
    c.addEventListener("contextmenu", (e) => e.preventDefault());
    c.addEventListener("pointerdown", (e) => {
      c.setPointerCapture(e.pointerId);
      pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
      last = { x: e.clientX, y: e.clientY, panning: e.button === 1 || e.button === 2 || e.shiftKey || e.ctrlKey };
      pinch = null;
    });
    c.addEventListener("pointermove", (e) => {
      if (!pointers.has(e.pointerId)) return;
      pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
      if (pointers.size === 2) {
        const [a, b] = [...pointers.values()];
        const mid = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 }, dist = Math.hypot(a.x - b.x, a.y - b.y);
        if (pinch) { zoom(pinch.dist / Math.max(dist, 1)); pan(mid.x - pinch.mid.x, mid.y - pinch.mid.y); }
        pinch = { mid, dist };
      } else if (last) {
        const dx = e.clientX - last.x, dy = e.clientY - last.y;
        if (last.panning) pan(dx, dy);
        else {
          this.yaw -= dx * 0.008;
          this.pitch = Math.min(Math.PI / 2 - 1e-3, Math.max(-Math.PI / 2 + 1e-3, this.pitch + dy * 0.008));
        }
        last.x = e.clientX; last.y = e.clientY;
      }
      this.redraw();
    });
    const release = (e) => { pointers.delete(e.pointerId); pinch = null; if (!pointers.size) last = null; };
    c.addEventListener("pointerup", release);
    c.addEventListener("pointercancel", release);
    c.addEventListener("wheel", (e) => { e.preventDefault(); zoom(Math.exp(e.deltaY * 0.0015)); this.redraw(); }, { passive: false });
    c.addEventListener("dblclick", () => this.fit(false));
    window.addEventListener("keydown", (e) => {
      if (e.target instanceof HTMLInputElement) return;
      if (e.key === "f" || e.key === "F") this.fit(false);
    });
  }
}

