// The build's tools: join.mjs, which makes the page from its markup and modules, and wat.mjs,
// which assembles the page's WebAssembly.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { JoinError, joinPage, joinScript } from '../../tools/join.mjs';
import { WatError, assemble } from '../../tools/wat.mjs';

const SRC = new URL('../../src', import.meta.url).pathname;
const MARK = '<script type="module" src="main.mjs"></script>';

/** A source folder made of `files` (name -> text) with a page that holds the keys. */
function sourceDir(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-join-'));
  fs.mkdirSync(path.join(dir, 'wasm'));
  for (const name of ['payload.wat', 'loader.wat']) fs.copyFileSync(path.join(SRC, 'wasm', name), path.join(dir, 'wasm', name));
  const all = { 'page.html': `<p>{{ ENCODING }}</p>${MARK}<script>{{ FEATUREEDGE }}</script><plaintext>{{ QVMX }}`, ...files };
  for (const [name, text] of Object.entries(all)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), text);
  }
  return dir;
}

describe('join.mjs', () => {
  it('the page: one script in place of the module tag, the converter\'s keys once each, the same bytes every time', () => {
    const page = joinPage(SRC);
    assert.equal(page, joinPage(SRC));
    assert.ok(!page.includes(MARK));
    for (const key of ['{{ QVMX }}', '{{ FEATUREEDGE }}', '{{ ENCODING }}']) assert.equal(page.split(key).length, 2, key);
    assert.equal(page.match(/<script>/g).length, 2, 'the joined script and the one around FEATUREEDGE');
    assert.ok(page.indexOf('{{ QVMX }}') > page.lastIndexOf('</script>'), 'the data block comes last');
  });

  it('modules become scopes that see only what they import', () => {
    const dir = sourceDir({
      'main.mjs': "import { twice, NAME as name } from './lib/b.mjs';\nimport { counter } from './a.mjs';\nglobalThis.result = [twice(21), name, counter(), counter(), typeof helper];\n",
      'a.mjs': "let n = 0;\nexport function counter() { return ++n; }\n",
      'lib/b.mjs': "import { counter } from '../a.mjs';\nconst helper = 2;\nexport const NAME = 'b';\nexport function twice(x) { counter(); return helper * x; }\n",
    });
    try {
      const context = vm.createContext({});
      vm.runInContext(joinScript(dir), context);
      assert.deepEqual(JSON.parse(JSON.stringify(context.result)), [42, 'b', 2, 3, 'undefined']);
    } finally {
      fs.rmSync(dir, { recursive: true });
    }
  });

  it('refuses what it cannot join or what would break the page', () => {
    const cases = [
      ['default export', { 'main.mjs': 'export default 1;\n' }],
      ['a namespace import', { 'main.mjs': "import * as a from './a.mjs';\n", 'a.mjs': '' }],
      ['a name that is not exported', { 'main.mjs': "import { x } from './a.mjs';\n", 'a.mjs': 'const x = 1;\n' }],
      ['an import cycle', { 'main.mjs': "import { a } from './a.mjs';\n", 'a.mjs': "import { b } from './main.mjs';\nexport const a = 1;\n" }],
      ['a closing script tag', { 'main.mjs': "const s = '</script>';\n" }],
      ['an HTML comment opener', { 'main.mjs': "const s = '<!--';\n" }],
      ['a template property', { 'main.mjs': "const s = '{{ QVMX }}';\n" }],
      ['a template block', { 'main.mjs': "const s = '{% include x %}';\n" }],
      ['a page without the module tag', { 'main.mjs': '', 'page.html': '<p>{{ ENCODING }}{{ FEATUREEDGE }}{{ QVMX }}</p>' }],
      ['a page without a key', { 'main.mjs': '', 'page.html': `${MARK}{{ FEATUREEDGE }}{{ QVMX }}` }],
    ];
    for (const [label, files] of cases) {
      const dir = sourceDir(files);
      try {
        assert.throws(() => joinPage(dir), JoinError, label);
      } finally {
        fs.rmSync(dir, { recursive: true });
      }
    }
  });
});

describe('wat.mjs', () => {
  it('assembles flat text with labels, memory and SIMD into a module that runs', () => {
    const bytes = assemble(`(module (memory (export "mem") 1)
      (func $sum (export "sum") (param $n i32) (result i32) (local $s i32)
        block $done loop $next
          local.get $n i32.eqz br_if $done
          local.get $s local.get $n i32.add local.set $s
          local.get $n i32.const 1 i32.sub local.set $n br $next
        end end
        local.get $s)
      (func (export "lanes") (result i32)
        v128.const i8x16 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16
        v128.const i8x16 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
        i8x16.shuffle 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0
        i8x16.extract_lane_u 0))`);
    const { exports } = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
    assert.equal(exports.sum(100), 5050);
    assert.equal(exports.lanes(), 16);
  });

  it('names what it cannot assemble', () => {
    for (const [text, what] of [
      ['(module (func i32.frobnicate))', /unknown instruction i32.frobnicate/],
      ['(module (func br $nowhere))', /unknown label \$nowhere/],
      ['(module (func local.get $x drop))', /unknown local \$x/],
      ['(module (func block))', /left open/],
      ['(module (func i32.const 5000000000 drop))', /does not fit/],
      ['(module (func)', /unbalanced/],
    ]) assert.throws(() => assemble(text), (e) => e instanceof WatError && what.test(e.message), text);
  });
});
