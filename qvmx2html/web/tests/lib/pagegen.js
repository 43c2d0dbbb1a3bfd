'use strict';
// An independent writer of viewer pages, used where the tests need pages the converter cannot
// write (damaged payloads) and to check the converter's blocks byte for byte. It fills the
// template's three properties the way qvmx2html does.
const fs = require('node:fs');

const PAIRED = [0, 10, 13, 34, 38, 92];

/** Base-122 text of `bytes` (a Buffer), as the converter writes it. */
function base122(bytes) {
  const out = [];
  const groups = Math.ceil((bytes.length * 8) / 7);
  const group = (g) => {
    let v = 0;
    for (let b = 0; b < 7; b++) {
      const bit = g * 7 + b;
      const byte = bit >> 3;
      v = (v << 1) | (byte < bytes.length ? (bytes[byte] >> (7 - (bit & 7))) & 1 : 0);
    }
    return v;
  };
  for (let g = 0; g < groups; g++) {
    const v = group(g);
    const k = PAIRED.indexOf(v);
    if (k < 0) { out.push(v); continue; }
    if (g + 1 < groups) {
      const h = group(++g);
      out.push(0xc2 | (k << 2) | (h >> 6), 0x80 | (h & 0x3f));
    } else {
      out.push(0xde | (v >> 6), 0x80 | (v & 0x3f));
    }
  }
  return Buffer.from(out);
}

/** Chunk texts of `bytes` cut into `chunks` slices the converter's way (size total/chunks + 1). */
function chunkTexts(bytes, { encoding = 1, chunks = 1 } = {}) {
  const size = Math.floor(bytes.length / chunks) + 1;
  const texts = [];
  for (let off = 0; off < bytes.length; off += size) {
    const slice = bytes.subarray(off, Math.min(off + size, bytes.length));
    texts.push(encoding === 1 ? base122(slice) : Buffer.from(slice.toString('base64'), 'latin1'));
  }
  return texts;
}

/** Writes "<" that would open or close markup ("</script", "<!--", "<script", any case) as \x3C. */
function escapeMarkup(text) {
  const s = text.toString('latin1');
  return Buffer.from(s.replace(/<(?=\/script|!--|script)/gi, '\\x3C'), 'latin1');
}

function dataBlock(texts) {
  const parts = [Buffer.from('<script> var data = [')];
  texts.forEach((t, i) => parts.push(Buffer.from(i ? ',"' : '"'), escapeMarkup(t), Buffer.from('"')));
  parts.push(Buffer.from('];</script>'));
  return Buffer.concat(parts);
}

function encodingBlock(encoding) {
  return Buffer.from(`<script> var encoding = ${encoding};</script>`);
}

/** The page text for a model: template with QVMX, ENCODING and FEATUREEDGE filled in. */
function renderPage(template, { qvmx, encoding, featureEdge }) {
  const values = { QVMX: qvmx, ENCODING: encoding, FEATUREEDGE: featureEdge };
  const parts = [];
  let last = 0;
  const re = /\{\{ ([A-Za-z0-9_.]*) \}\}/g;
  const t = template.toString('latin1');
  let m;
  while ((m = re.exec(t))) {
    parts.push(template.subarray(last, m.index), values[m[1]] || Buffer.alloc(0));
    last = m.index + m[0].length;
  }
  parts.push(template.subarray(last));
  return Buffer.concat(parts);
}

function writePage(pagePath, bytes, { webDir, encoding = 1, chunks = 1, featureEdge = true } = {}) {
  const template = fs.readFileSync(`${webDir}/template_1_0.html`);
  const script = featureEdge ? fs.readFileSync(`${webDir}/emscript.js`) : Buffer.alloc(0);
  const page = renderPage(template, {
    qvmx: dataBlock(chunkTexts(bytes, { encoding, chunks })),
    encoding: encodingBlock(encoding),
    featureEdge: script,
  });
  fs.writeFileSync(pagePath, page);
}

module.exports = { base122, chunkTexts, escapeMarkup, dataBlock, encodingBlock, renderPage, writePage };
