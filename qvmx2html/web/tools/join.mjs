// Builds the viewer page: the page's markup (src/page.html) with its script modules (src/*.mjs)
// joined into one inline script, and the WebAssembly modules (src/wasm/*.wat) assembled and
// embedded, so the page is one self-contained file that works offline.
//
//   node join.mjs SRC_DIR OUTPUT_FILE
//
// In page.html the tag <script type="module" src="main.mjs"></script> marks where the script
// goes. Modules use named imports and exports only (import { a, b } from './x.mjs'; export
// function/class/const/let); each becomes a function scope in the joined script. The module
// './generated/wasm.mjs' is made here: the assembled modules as Base64 text.
// The output is the same for the same input, byte for byte.
import fs from 'node:fs';
import path from 'node:path';
import { assemble } from './wat.mjs';

const MARK = '<script type="module" src="main.mjs"></script>';
const GENERATED_WASM = 'generated/wasm.mjs';
const IMPORT = /^import\s*\{([^}]*)\}\s*from\s*'(\.\.?\/[^']+)';\s*$/;
const EXPORT_DECL = /^export\s+((?:async\s+)?function\*?|class|const|let)\s+([A-Za-z_$][\w$]*)/;
// Whatever the template engine would read as a tag, and text that would end or open markup
// inside the script element.
const TEMPLATE_TAG = /\{\{ [A-Za-z0-9_.]* \}\}|\{% (?:block [A-Za-z0-9_.]*|endblock|include [A-Za-z0-9_.]*) %\}/;
const MARKUP = /<\/script|<!--|<script/i;
const KEYS = ['{{ QVMX }}', '{{ FEATUREEDGE }}', '{{ ENCODING }}'];

export class JoinError extends Error {}

function generatedWasm(srcDir) {
  const bytes = (name) => Buffer.from(assemble(fs.readFileSync(path.join(srcDir, 'wasm', name), 'utf8'))).toString('base64');
  return `export const PAYLOAD_WASM = '${bytes('payload.wat')}';\nexport const LOADER_WASM = '${bytes('loader.wat')}';\n`;
}

/** Reads one module: its imports, exports and body with import and export keywords taken out. */
function readModule(srcDir, rel) {
  const text = rel === GENERATED_WASM ? generatedWasm(srcDir) : fs.readFileSync(path.join(srcDir, rel), 'utf8');
  const imports = [], exports = [], body = [];
  text.split('\n').forEach((line, i) => {
    const where = `${rel}:${i + 1}`;
    if (/^\s*import\b/.test(line)) {
      const m = IMPORT.exec(line);
      if (!m) throw new JoinError(`${where}: only "import { names } from './file.mjs';" on one line is supported`);
      const names = m[1].split(',').map((s) => s.trim()).filter(Boolean).map((s) => {
        const parts = s.split(/\s+as\s+/);
        return { name: parts[0], local: parts[1] || parts[0] };
      });
      imports.push({ from: path.posix.normalize(path.posix.join(path.posix.dirname(rel), m[2])), names });
      body.push('');
    } else if (/^\s*export\b/.test(line)) {
      const m = EXPORT_DECL.exec(line);
      if (!m) throw new JoinError(`${where}: only "export function|class|const|let name" is supported`);
      exports.push(m[2]);
      body.push(line.replace(/^export\s+/, ''));
    } else {
      if (/\bimport\s*\(/.test(line)) throw new JoinError(`${where}: dynamic import`);
      body.push(line);
    }
  });
  return { rel, imports, exports, body: body.join('\n') };
}

/** The joined script: every module reachable from main.mjs, dependencies first. */
export function joinScript(srcDir) {
  const modules = new Map(), order = [], visiting = new Set();
  const visit = (rel) => {
    if (modules.has(rel)) return;
    if (visiting.has(rel)) throw new JoinError(`import cycle through ${rel}`);
    visiting.add(rel);
    const mod = readModule(srcDir, rel);
    for (const imp of mod.imports) visit(imp.from);
    visiting.delete(rel);
    modules.set(rel, mod);
    order.push(mod);
  };
  visit('main.mjs');
  const id = (rel) => 'module_' + rel.replace(/\.mjs$/, '').replace(/[^A-Za-z0-9]/g, '_');
  const parts = ['"use strict";', '(() => {'];
  for (const mod of order) {
    const bindings = mod.imports.map((imp) => {
      const dep = modules.get(imp.from);
      for (const n of imp.names) {
        if (!dep.exports.includes(n.name)) throw new JoinError(`${mod.rel}: ${imp.from} does not export ${n.name}`);
      }
      return `const { ${imp.names.map((n) => (n.name === n.local ? n.name : `${n.name}: ${n.local}`)).join(', ')} } = ${id(imp.from)};`;
    });
    parts.push(`// ---- ${mod.rel} ----`);
    parts.push(`const ${id(mod.rel)} = (() => {`);
    parts.push(...bindings);
    parts.push(mod.body.replace(/\n+$/, ''));
    parts.push(`return { ${mod.exports.join(', ')} };`);
    parts.push('})();');
  }
  parts.push('})();');
  const script = parts.join('\n') + '\n';
  const markup = MARKUP.exec(script);
  if (markup) throw new JoinError(`the script holds "${markup[0]}", which would end or open markup in the page`);
  const tag = TEMPLATE_TAG.exec(script);
  if (tag) throw new JoinError(`the script holds "${tag[0]}", which the converter would read as a template tag`);
  if (script.includes('\0')) throw new JoinError('the script holds a NUL character, which ends a template');
  return script;
}

/** The page: page.html with the joined script in place of its module tag. */
export function joinPage(srcDir) {
  const page = fs.readFileSync(path.join(srcDir, 'page.html'), 'utf8');
  const at = page.indexOf(MARK);
  if (at < 0 || page.indexOf(MARK, at + 1) >= 0) throw new JoinError(`page.html must hold ${MARK} once`);
  const out = page.slice(0, at) + '<script>\n' + joinScript(srcDir) + '</script>' + page.slice(at + MARK.length);
  for (const key of KEYS) {
    const n = out.split(key).length - 1;
    if (n !== 1) throw new JoinError(`the page holds ${key} ${n} times (once expected)`);
  }
  return out;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [srcDir, output] = process.argv.slice(2);
  if (!srcDir || !output) {
    console.error('usage: node join.mjs SRC_DIR OUTPUT_FILE');
    process.exit(2);
  }
  try {
    const page = joinPage(srcDir);
    const temp = `${output}.tmp-${process.pid}`;
    fs.writeFileSync(temp, page);
    fs.renameSync(temp, output);
  } catch (e) {
    console.error(`join.mjs: ${e.message}`);
    process.exit(1);
  }
}
