'use strict';
// Reference readers of the page's payload for the unit tests, written for clarity, not speed,
// and without the page's code: a whole data block in, the model's bytes or the kind of damage
// out.

const PAIRED = [0, 10, 13, 34, 38, 92];

/**
 * Base-122 text (one chunk, as a JavaScript string) to bytes: { bytes } or { error }.
 * The text is turned into its 7-bit groups, the groups into a string of bits, the bits into
 * bytes; what is left must be the encoder's zero padding (0 to 6 bits).
 */
function base122Decode(text) {
  const groups = [];
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) {
      if (PAIRED.includes(c)) return { error: 'character' };
      groups.push(c);
      continue;
    }
    // Two UTF-8 bytes 110kkk1h 10hhhhhh, read back as a code point: kkk at bits 8-10, bit 7 set.
    if (c > 0x7ff || !(c & 0x80)) return { error: 'character' };
    const k = c >> 8, h = c & 0x7f;
    if (k < 6) groups.push(PAIRED[k], h);
    else if (k === 7 && i === text.length - 1) groups.push(h);
    else return { error: 'character' };
  }
  const bits = groups.map((g) => g.toString(2).padStart(7, '0')).join('');
  const whole = bits.length - (bits.length % 8);
  const rest = bits.slice(whole);
  if (rest.length > 6 || /1/.test(rest)) return { error: 'stray bits' };
  const bytes = Buffer.alloc(whole / 8);
  for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(bits.slice(8 * i, 8 * i + 8), 2);
  return { bytes };
}

/** Base64 text (one chunk) to bytes: { bytes } or { error }. */
function base64Decode(text) {
  if (text.length % 4 !== 0) return { error: 'length' };
  if (!/^[A-Za-z0-9+/]*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/.test(text)) return { error: 'character' };
  return { bytes: Buffer.from(text, 'base64') };
}

/**
 * A whole data block, `<script> var data = ["...","..."];</script>`, to the model's bytes:
 * { bytes, chunks } or { error }. The only escape is \x3C for "<".
 */
function dataBlockDecode(text, encoding) {
  const m = /^<script> var data = \[(.*)\];<\/script>$/s.exec(text);
  if (!m) return { error: 'block' };
  if (m[1] === '') return { bytes: Buffer.alloc(0), chunks: 0 };
  if (!/^"[^"]*"(,"[^"]*")*$/.test(m[1])) return { error: 'block' };
  const out = [];
  const chunks = m[1].slice(1, -1).split('","');
  for (const quoted of chunks) {
    const escapes = quoted.split('\\');
    if (escapes.slice(1).some((e) => !/^x3[Cc]/.test(e))) return { error: 'escape' };
    const chunk = quoted.replace(/\\x3[Cc]/g, '<');
    const r = encoding === 1 ? base122Decode(chunk) : base64Decode(chunk);
    if (r.error) return r;
    out.push(r.bytes);
  }
  return { bytes: Buffer.concat(out), chunks: chunks.length };
}

module.exports = { PAIRED, base122Decode, base64Decode, dataBlockDecode };
