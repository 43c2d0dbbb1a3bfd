// A small assembler for the WebAssembly text the page's decoders are written in: a subset of
// the standard text format with flat (not folded) instructions, enough for linear memory,
// SIMD, GC arrays of i16 and imported functions. Used by the build (join.mjs) and the tests.
//
//   assemble(text) -> Uint8Array (a binary module)
//
// Module fields: (type $t (array (mut i16))) (type $t (func (param ..) (result ..)))
// (import "m" "n" (func $f (param ..) (result ..)))  (import "m" "n" (memory N))
// (memory [$m] [(export "n")] N [M])  (global $g [(export "n")] (mut T) (T.const V) | (ref.null $t))
// (func $f [(export "n")] (param $p T)* (result T)* (local $l T)* instructions..)
// (data (i32.const OFFSET) "text with \hh escapes" ...)
// Labels of block/loop/if are names; br/br_if take the name.

const OPS = {
  unreachable: [0x00], nop: [0x01], else: [0x05], end: [0x0b], return: [0x0f], drop: [0x1a], select: [0x1b],
  'i32.eqz': [0x45], 'i32.eq': [0x46], 'i32.ne': [0x47], 'i32.lt_s': [0x48], 'i32.lt_u': [0x49],
  'i32.gt_s': [0x4a], 'i32.gt_u': [0x4b], 'i32.le_s': [0x4c], 'i32.le_u': [0x4d], 'i32.ge_s': [0x4e], 'i32.ge_u': [0x4f],
  'i64.eqz': [0x50], 'i64.eq': [0x51], 'i64.ne': [0x52], 'i64.lt_u': [0x54], 'i64.gt_u': [0x56], 'i64.ge_u': [0x5a],
  'i32.clz': [0x67], 'i32.ctz': [0x68], 'i32.popcnt': [0x69], 'i32.add': [0x6a], 'i32.sub': [0x6b], 'i32.mul': [0x6c],
  'i32.div_u': [0x6e], 'i32.rem_u': [0x70], 'i32.and': [0x71], 'i32.or': [0x72], 'i32.xor': [0x73], 'i32.shl': [0x74],
  'i32.shr_s': [0x75], 'i32.shr_u': [0x76], 'i32.rotl': [0x77], 'i32.rotr': [0x78],
  'i64.clz': [0x79], 'i64.ctz': [0x7a], 'i64.popcnt': [0x7b], 'i64.add': [0x7c], 'i64.sub': [0x7d], 'i64.mul': [0x7e],
  'i64.and': [0x83], 'i64.or': [0x84], 'i64.xor': [0x85], 'i64.shl': [0x86], 'i64.shr_s': [0x87], 'i64.shr_u': [0x88],
  'i64.rotl': [0x89], 'i64.rotr': [0x8a],
  'i32.wrap_i64': [0xa7], 'i64.extend_i32_s': [0xac], 'i64.extend_i32_u': [0xad],
  'memory.size': [0x3f, 0x00], 'memory.grow': [0x40, 0x00], 'memory.copy': [0xfc, 10, 0, 0], 'memory.fill': [0xfc, 11, 0],
  'array.len': [0xfb, 15],
};

// Memory access: opcode bytes and natural alignment (log2).
const MEMOPS = {
  'i32.load': [[0x28], 2], 'i64.load': [[0x29], 3], 'i32.load8_s': [[0x2c], 0], 'i32.load8_u': [[0x2d], 0],
  'i32.load16_s': [[0x2e], 1], 'i32.load16_u': [[0x2f], 1], 'i64.load8_u': [[0x31], 0], 'i64.load32_u': [[0x35], 2],
  'i32.store': [[0x36], 2], 'i64.store': [[0x37], 3], 'i32.store8': [[0x3a], 0], 'i32.store16': [[0x3b], 1],
  'i64.store32': [[0x3e], 2], 'v128.load': [[0xfd, 0], 4], 'v128.load64_zero': [[0xfd, 0x5d], 3],
  'v128.load32_zero': [[0xfd, 0x5c], 2], 'v128.store': [[0xfd, 0x0b], 4],
};
const LANE_MEMOPS = {
  'v128.load8_lane': [0x54, 0], 'v128.load16_lane': [0x55, 1], 'v128.load32_lane': [0x56, 2], 'v128.load64_lane': [0x57, 3],
  'v128.store8_lane': [0x58, 0], 'v128.store16_lane': [0x59, 1], 'v128.store32_lane': [0x5a, 2], 'v128.store64_lane': [0x5b, 3],
};
const SIMD = {
  'i8x16.swizzle': 0x0e, 'i8x16.splat': 0x0f, 'i16x8.splat': 0x10, 'i32x4.splat': 0x11, 'i64x2.splat': 0x12,
  'i8x16.eq': 0x23, 'i8x16.ne': 0x24, 'i8x16.lt_u': 0x26, 'i8x16.gt_u': 0x28, 'i8x16.le_u': 0x2a, 'i8x16.ge_u': 0x2c,
  'i16x8.eq': 0x2d, 'i16x8.ne': 0x2e, 'i16x8.lt_u': 0x30, 'i16x8.gt_u': 0x32, 'i16x8.le_u': 0x34, 'i16x8.ge_u': 0x36,
  'i32x4.eq': 0x37, 'i32x4.ne': 0x38,
  'v128.not': 0x4d, 'v128.and': 0x4e, 'v128.andnot': 0x4f, 'v128.or': 0x50, 'v128.xor': 0x51, 'v128.bitselect': 0x52,
  'v128.any_true': 0x53,
  'i8x16.popcnt': 0x62, 'i8x16.all_true': 0x63, 'i8x16.bitmask': 0x64, 'i8x16.narrow_i16x8_s': 0x65,
  'i8x16.narrow_i16x8_u': 0x66,
  'i8x16.shl': 0x6b, 'i8x16.shr_u': 0x6d, 'i8x16.add': 0x6e, 'i8x16.sub': 0x71,
  'i16x8.extadd_pairwise_i8x16_u': 0x7d, 'i32x4.extadd_pairwise_i16x8_u': 0x7f,
  'i16x8.bitmask': 0x84, 'i16x8.extend_low_i8x16_u': 0x89, 'i16x8.extend_high_i8x16_u': 0x8a,
  'i16x8.shl': 0x8b, 'i16x8.shr_u': 0x8d, 'i16x8.add': 0x8e, 'i16x8.sub': 0x91, 'i16x8.mul': 0x95,
  'i32x4.bitmask': 0xa4, 'i32x4.shl': 0xab, 'i32x4.shr_u': 0xad, 'i32x4.add': 0xae, 'i32x4.sub': 0xb1, 'i32x4.mul': 0xb5,
  'i64x2.shl': 0xcb, 'i64x2.shr_u': 0xcd, 'i64x2.add': 0xce,
};
const LANES = {
  'i8x16.extract_lane_u': 0x16, 'i8x16.replace_lane': 0x17, 'i16x8.extract_lane_u': 0x19, 'i16x8.replace_lane': 0x1a,
  'i32x4.extract_lane': 0x1b, 'i32x4.replace_lane': 0x1c, 'i64x2.extract_lane': 0x1d, 'i64x2.replace_lane': 0x1e,
};
const VALTYPES = { i32: 0x7f, i64: 0x7e, f32: 0x7d, f64: 0x7c, v128: 0x7b, funcref: 0x70, externref: 0x6f };
const STORAGE = { i8: 0x78, i16: 0x77, ...VALTYPES };

export class WatError extends Error {}

function uleb(n) {
  let v = BigInt(n);
  const out = [];
  do { let b = Number(v & 0x7fn); v >>= 7n; if (v) b |= 0x80; out.push(b); } while (v);
  return out;
}
function sleb(n) {
  let v = BigInt(n);
  const out = [];
  for (;;) {
    const b = Number(v & 0x7fn);
    v >>= 7n;
    if ((v === 0n && !(b & 0x40)) || (v === -1n && (b & 0x40))) { out.push(b); return out; }
    out.push(b | 0x80);
  }
}
const utf8 = (s) => [...new TextEncoder().encode(s)];
const name = (s) => [...uleb(utf8(s).length), ...utf8(s)];
const vec = (items) => [...uleb(items.length), ...items.flat()];
const section = (id, bytes) => (bytes.length ? [id, ...uleb(bytes.length), ...bytes] : []);

function tokenize(text) {
  const tokens = [];
  const re = /\s+|;;[^\n]*|\(;[\s\S]*?;\)|(\()|(\))|("(?:[^"\\]|\\.)*")|([^\s()";]+)/gy;
  let m;
  while (re.lastIndex < text.length) {
    const at = re.lastIndex;
    m = re.exec(text);
    if (!m || m.index !== at) throw new WatError(`cannot read the text at offset ${at}`);
    if (m[1]) tokens.push('(');
    else if (m[2]) tokens.push(')');
    else if (m[3]) tokens.push({ string: m[3] });
    else if (m[4]) tokens.push(m[4]);
  }
  return tokens;
}

function parse(tokens) {
  let i = 0;
  function item() {
    const t = tokens[i++];
    if (t === '(') {
      const list = [];
      while (tokens[i] !== ')') {
        if (i >= tokens.length) throw new WatError('unbalanced parentheses');
        list.push(item());
      }
      i++;
      return list;
    }
    if (t === ')') throw new WatError('unexpected )');
    return t;
  }
  const top = item();
  if (i !== tokens.length) throw new WatError('text after the module');
  return top;
}

function stringBytes(token) {
  const s = token.string.slice(1, -1);
  const out = [];
  for (let i = 0; i < s.length; i++) {
    if (s[i] !== '\\') { out.push(...utf8(s[i])); continue; }
    const h = s.slice(i + 1, i + 3);
    if (!/^[0-9a-fA-F]{2}$/.test(h)) throw new WatError(`bad escape in ${token.string}`);
    out.push(parseInt(h, 16));
    i += 2;
  }
  return out;
}

function intValue(text, bits) {
  const clean = String(text).replace(/_/g, '');
  if (!/^[+-]?(0x[0-9a-fA-F]+|[0-9]+)$/.test(clean)) throw new WatError(`not a number: ${text}`);
  const neg = clean.startsWith('-');
  let v = BigInt(clean.replace(/^[+-]/, ''));
  if (neg) v = -v;
  const lim = 1n << BigInt(bits);
  if (v >= lim || v < -(lim >> 1n)) throw new WatError(`${text} does not fit in ${bits} bits`);
  return BigInt.asIntN(bits, v);
}

export function assemble(text) {
  const mod = parse(tokenize(text));
  if (!Array.isArray(mod) || mod[0] !== 'module') throw new WatError('the text is not a (module ...)');
  const types = [];          // encoded type entries
  const typeNames = new Map();
  const funcTypeIndex = new Map();
  const imports = [], funcs = [], globals = [], exports = [], datas = [];
  const funcNames = new Map(), globalNames = new Map();
  let memory = null;
  let importedFuncs = 0;

  const isType = (x) => Array.isArray(x) || x in VALTYPES;
  function typeRef(t) {
    if (typeof t === 'string' && t.startsWith('$')) {
      if (!typeNames.has(t)) throw new WatError(`unknown type ${t}`);
      return typeNames.get(t);
    }
    if (/^\d+$/.test(t)) return Number(t);
    throw new WatError(`not a type reference: ${t}`);
  }
  function valtype(t) {
    if (typeof t === 'string') {
      if (!(t in VALTYPES)) throw new WatError(`unknown value type ${t}`);
      return [VALTYPES[t]];
    }
    if (t[0] === 'ref') {
      if (t[1] === 'null') return [0x63, ...heaptype(t[2])];
      return [0x64, ...heaptype(t[1])];
    }
    throw new WatError(`unknown value type ${JSON.stringify(t)}`);
  }
  function heaptype(h) {
    if (h === 'extern') return [0x6f];
    if (h === 'func') return [0x70];
    return sleb(typeRef(h));
  }
  function funcSignature(fields) {
    const params = [], results = [], paramNames = [];
    for (const f of fields) {
      if (!Array.isArray(f)) continue;
      if (f[0] === 'param') {
        if (typeof f[1] === 'string' && f[1].startsWith('$')) { paramNames.push(f[1]); params.push(valtype(f[2])); }
        else for (const t of f.slice(1)) { paramNames.push(null); params.push(valtype(t)); }
      } else if (f[0] === 'result') {
        for (const t of f.slice(1)) results.push(valtype(t));
      }
    }
    const bytes = [0x60, ...vec(params), ...vec(results)];
    const key = bytes.join(',');
    if (!funcTypeIndex.has(key)) { funcTypeIndex.set(key, types.length); types.push(bytes); }
    return { index: funcTypeIndex.get(key), params, paramNames, results };
  }

  // First pass: explicit types (they may be referred to by everything else).
  for (const field of mod.slice(1)) {
    if (field[0] !== 'type') continue;
    const [, tname, def] = field;
    let bytes;
    if (def[0] === 'array') {
      const mut = Array.isArray(def[1]) && def[1][0] === 'mut';
      const st = mut ? def[1][1] : def[1];
      if (!(st in STORAGE)) throw new WatError(`unknown storage type ${st}`);
      bytes = [0x5e, STORAGE[st], mut ? 1 : 0];
    } else if (def[0] === 'func') {
      typeNames.set(tname, funcSignature(def.slice(1)).index);
      continue;
    } else throw new WatError(`unknown type definition ${def[0]}`);
    typeNames.set(tname, types.length);
    types.push(bytes);
  }

  // Second pass: imports, memory, globals, function signatures, exports, data.
  for (const field of mod.slice(1)) {
    const kind = field[0];
    if (kind === 'type') continue;
    if (kind === 'import') {
      const [, m, n, desc] = field;
      if (desc[0] === 'func') {
        const fname = typeof desc[1] === 'string' ? desc[1] : null;
        const sig = funcSignature(desc.slice(1));
        if (funcs.length) throw new WatError('imports must come before functions');
        if (fname) funcNames.set(fname, importedFuncs);
        importedFuncs++;
        imports.push([...name(m.string.slice(1, -1)), ...name(n.string.slice(1, -1)), 0x00, ...uleb(sig.index)]);
      } else if (desc[0] === 'memory') {
        const lims = desc.slice(1).filter((x) => /^\d+$/.test(x)).map(Number);
        memory = { imported: true };
        imports.push([...name(m.string.slice(1, -1)), ...name(n.string.slice(1, -1)), 0x02,
          ...(lims.length > 1 ? [1, ...uleb(lims[0]), ...uleb(lims[1])] : [0, ...uleb(lims[0])])]);
      } else throw new WatError(`cannot import ${desc[0]}`);
    } else if (kind === 'memory') {
      const lims = field.slice(1).filter((x) => typeof x === 'string' && /^\d+$/.test(x)).map(Number);
      memory = { limits: lims.length > 1 ? [1, ...uleb(lims[0]), ...uleb(lims[1])] : [0, ...uleb(lims[0])] };
      for (const x of field) if (Array.isArray(x) && x[0] === 'export') exports.push([...name(x[1].string.slice(1, -1)), 0x02, 0]);
    } else if (kind === 'global') {
      const gname = typeof field[1] === 'string' && field[1].startsWith('$') ? field[1] : null;
      const rest = field.slice(gname ? 2 : 1);
      for (const x of rest) if (Array.isArray(x) && x[0] === 'export') exports.push([...name(x[1].string.slice(1, -1)), 0x03, ...uleb(globals.length)]);
      const defs = rest.filter((x) => !(Array.isArray(x) && x[0] === 'export'));
      const mut = Array.isArray(defs[0]) && defs[0][0] === 'mut';
      const t = mut ? defs[0][1] : defs[0];
      const init = defs[1];
      let initBytes;
      if (init[0] === 'i32.const') initBytes = [0x41, ...sleb(intValue(init[1], 32))];
      else if (init[0] === 'i64.const') initBytes = [0x42, ...sleb(intValue(init[1], 64))];
      else if (init[0] === 'ref.null') initBytes = [0xd0, ...heaptype(init[1])];
      else throw new WatError(`unsupported global initialiser ${init[0]}`);
      if (gname) globalNames.set(gname, globals.length);
      globals.push([...valtype(t), mut ? 1 : 0, ...initBytes, 0x0b]);
    } else if (kind === 'func') {
      const fname = typeof field[1] === 'string' && field[1].startsWith('$') ? field[1] : null;
      const rest = field.slice(fname ? 2 : 1);
      const heads = [];
      let k = 0;
      while (k < rest.length && Array.isArray(rest[k]) && ['export', 'param', 'result', 'local'].includes(rest[k][0])) heads.push(rest[k++]);
      funcs.push({ name: fname, sig: funcSignature(heads), heads, body: rest.slice(k) });
    } else if (kind === 'data') {
      const [, offset, ...strings] = field;
      if (!Array.isArray(offset) || offset[0] !== 'i32.const') throw new WatError('data needs an (i32.const offset)');
      const bytes = strings.flatMap(stringBytes);
      datas.push([0x00, 0x41, ...sleb(intValue(offset[1], 32)), 0x0b, ...vec(bytes)]);
    } else if (kind === 'export') {
      exports.push({ late: field });
    } else throw new WatError(`unknown module field ${kind}`);
  }
  funcs.forEach((f, i) => { if (f.name) funcNames.set(f.name, importedFuncs + i); });
  for (const [i, f] of funcs.entries()) {
    for (const h of f.heads) if (h[0] === 'export') exports.push([...name(h[1].string.slice(1, -1)), 0x00, ...uleb(importedFuncs + i)]);
  }
  const exportBytes = exports.map((e) => {
    if (!e.late) return e;
    const [, n, [what, ref]] = e.late;
    const idx = what === 'func' ? funcNames.get(ref) : globalNames.get(ref);
    if (idx === undefined) throw new WatError(`unknown export target ${ref}`);
    return [...name(n.string.slice(1, -1)), what === 'func' ? 0 : 3, ...uleb(idx)];
  });

  const code = funcs.map((f) => encodeBody(f));
  function encodeBody(f) {
    const locals = new Map();
    f.sig.paramNames.forEach((n, i) => { if (n) locals.set(n, i); });
    let count = f.sig.params.length;
    const localTypes = [];
    for (const h of f.heads) {
      if (h[0] !== 'local') continue;
      if (typeof h[1] === 'string' && h[1].startsWith('$')) { locals.set(h[1], count++); localTypes.push(valtype(h[2])); }
      else for (const t of h.slice(1)) { count++; localTypes.push(valtype(t)); }
    }
    const out = [...vec(localTypes.map((t) => [1, ...t]))];
    const labels = [];
    const toks = f.body;
    const next = (what) => {
      if (p >= toks.length) throw new WatError(`${f.name || 'function'}: ${what} missing`);
      return toks[p++];
    };
    const localIndex = (t) => {
      if (locals.has(t)) return locals.get(t);
      if (/^\d+$/.test(t)) return Number(t);
      throw new WatError(`${f.name}: unknown local ${t}`);
    };
    const memarg = (align) => {
      let offset = 0;
      while (typeof toks[p] === 'string' && /^(offset|align)=/.test(toks[p])) {
        const [k, v] = toks[p++].split('=');
        if (k === 'offset') offset = Number(v); else align = Math.log2(Number(v));
      }
      return [...uleb(align), ...uleb(offset)];
    };
    let p = 0;
    while (p < toks.length) {
      const op = toks[p++];
      if (Array.isArray(op)) throw new WatError(`${f.name}: folded instructions are not supported: (${op[0]} ...)`);
      if (typeof op !== 'string') throw new WatError(`${f.name}: unexpected string`);
      if (op === 'block' || op === 'loop' || op === 'if') {
        let label = null;
        if (typeof toks[p] === 'string' && toks[p].startsWith('$')) label = toks[p++];
        let bt = [0x40];
        if (Array.isArray(toks[p]) && toks[p][0] === 'result') bt = valtype(toks[p++][1]);
        labels.push(label);
        out.push({ block: 0x02, loop: 0x03, if: 0x04 }[op], ...bt);
      } else if (op === 'end') {
        if (!labels.length) throw new WatError(`${f.name}: end without a block`);
        labels.pop();
        out.push(0x0b);
      } else if (op === 'br' || op === 'br_if') {
        const l = next('label');
        const depth = /^\d+$/.test(l) ? Number(l) : labels.length - 1 - labels.lastIndexOf(l);
        if (depth < 0 || depth >= labels.length + 1 || (!/^\d+$/.test(l) && !labels.includes(l))) throw new WatError(`${f.name}: unknown label ${l}`);
        out.push(op === 'br' ? 0x0c : 0x0d, ...uleb(depth));
      } else if (op === 'local.get' || op === 'local.set' || op === 'local.tee') {
        out.push({ 'local.get': 0x20, 'local.set': 0x21, 'local.tee': 0x22 }[op], ...uleb(localIndex(next('local'))));
      } else if (op === 'global.get' || op === 'global.set') {
        const g = next('global');
        if (!globalNames.has(g)) throw new WatError(`${f.name}: unknown global ${g}`);
        out.push(op === 'global.get' ? 0x23 : 0x24, ...uleb(globalNames.get(g)));
      } else if (op === 'call') {
        const c = next('function');
        if (!funcNames.has(c)) throw new WatError(`${f.name}: unknown function ${c}`);
        out.push(0x10, ...uleb(funcNames.get(c)));
      } else if (op === 'i32.const') {
        out.push(0x41, ...sleb(intValue(next('value'), 32)));
      } else if (op === 'i64.const') {
        out.push(0x42, ...sleb(intValue(next('value'), 64)));
      } else if (op === 'v128.const') {
        const shape = next('shape');
        const lanes = { i8x16: [16, 8], i16x8: [8, 16], i32x4: [4, 32], i64x2: [2, 64] }[shape];
        if (!lanes) throw new WatError(`${f.name}: unknown v128 shape ${shape}`);
        const bytes = [];
        for (let l = 0; l < lanes[0]; l++) {
          let v = BigInt.asUintN(lanes[1], intValue(next('lane'), lanes[1]));
          for (let b = 0; b < lanes[1] / 8; b++) { bytes.push(Number(v & 0xffn)); v >>= 8n; }
        }
        out.push(0xfd, ...uleb(0x0c), ...bytes);
      } else if (op === 'i8x16.shuffle') {
        const lanes = [];
        for (let l = 0; l < 16; l++) {
          const v = Number(next('lane'));
          if (!(v >= 0 && v < 32)) throw new WatError(`${f.name}: shuffle lane ${v}`);
          lanes.push(v);
        }
        out.push(0xfd, ...uleb(0x0d), ...lanes);
      } else if (op in LANES) {
        out.push(0xfd, ...uleb(LANES[op]), Number(next('lane')));
      } else if (op in MEMOPS) {
        const [bytes, align] = MEMOPS[op];
        out.push(...(bytes[0] === 0xfd ? [0xfd, ...uleb(bytes[1])] : bytes), ...memarg(align));
      } else if (op in LANE_MEMOPS) {
        const [code, align] = LANE_MEMOPS[op];
        const ma = memarg(align);
        out.push(0xfd, ...uleb(code), ...ma, Number(next('lane')));
      } else if (op in SIMD) {
        out.push(0xfd, ...uleb(SIMD[op]));
      } else if (op === 'array.new_default' || op === 'array.get_u' || op === 'array.get' || op === 'array.set') {
        const code = { 'array.new_default': 7, 'array.get': 11, 'array.get_u': 13, 'array.set': 14 }[op];
        out.push(0xfb, code, ...uleb(typeRef(next('type'))));
      } else if (op === 'ref.null') {
        out.push(0xd0, ...heaptype(next('type')));
      } else if (op === 'ref.is_null') {
        out.push(0xd1);
      } else if (op in OPS) {
        if (op === 'else' && !labels.length) throw new WatError(`${f.name}: else outside if`);
        out.push(...OPS[op]);
      } else {
        throw new WatError(`${f.name || 'function'}: unknown instruction ${op}`);
      }
    }
    if (labels.length) throw new WatError(`${f.name}: ${labels.length} block(s) left open`);
    out.push(0x0b);
    return [...uleb(out.length), ...out];
  }

  const bytes = [
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, types.length ? vec(types) : []),
    ...section(2, imports.length ? vec(imports) : []),
    ...section(3, funcs.length ? vec(funcs.map((f) => uleb(f.sig.index))) : []),
    ...section(5, memory && !memory.imported ? vec([memory.limits]) : []),
    ...section(6, globals.length ? vec(globals) : []),
    ...section(7, exportBytes.length ? vec(exportBytes) : []),
    ...section(12, datas.length ? uleb(datas.length) : []),
    ...section(10, code.length ? vec(code) : []),
    ...section(11, datas.length ? vec(datas) : []),
  ];
  return new Uint8Array(bytes);
}
