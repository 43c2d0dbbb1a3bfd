'use strict';
// Pixels of PNG screenshots, read here (8-bit RGB or RGBA, not interlaced: what both browsers'
// screenshots are), so the same checks serve every browser.
const zlib = require('node:zlib');

function readPng(png) {
  if (png.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let width = 0, height = 0, channels = 0;
  const data = [];
  for (let p = 8; p < png.length;) {
    const len = png.readUInt32BE(p), type = png.toString('latin1', p + 4, p + 8);
    const body = png.subarray(p + 8, p + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4);
      const depth = body[8], color = body[9], interlace = body[12];
      channels = { 2: 3, 6: 4 }[color];
      if (depth !== 8 || !channels || interlace) throw new Error(`unsupported PNG (depth ${depth}, colour ${color}, interlace ${interlace})`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    p += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const px = new Uint8Array(width * height * 4);
  let prev = new Uint8Array(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const cur = new Uint8Array(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? cur[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      cur[i] = v & 0xff;
    }
    for (let x = 0; x < width; x++) {
      for (let k = 0; k < 3; k++) px[4 * (y * width + x) + k] = cur[x * channels + k];
      px[4 * (y * width + x) + 3] = channels === 4 ? cur[x * channels + 3] : 255;
    }
    prev = cur;
  }
  return { px, width, height };
}

/**
 * Counts pixels of `png` that differ from the background (the colour of its bottom-right pixel)
 * by more than `tolerance` in any channel, and pixels darker than `dark` in every channel.
 */
function analyse(png, { tolerance = 6, dark = 40 } = {}) {
  const { px, width, height } = readPng(png);
  const corner = 4 * ((height - 2) * width + width - 2);
  const background = [px[corner], px[corner + 1], px[corner + 2]];
  let differing = 0, darkPixels = 0;
  for (let i = 0; i < px.length; i += 4) {
    const r = px[i], g = px[i + 1], b = px[i + 2];
    if (Math.abs(r - background[0]) > tolerance || Math.abs(g - background[1]) > tolerance ||
        Math.abs(b - background[2]) > tolerance) differing++;
    if (r < dark && g < dark && b < dark) darkPixels++;
  }
  return { pixels: px.length / 4, background, differing, darkPixels };
}

/** Number of pixels that differ between two same-sized PNGs. */
function diff(a, b) {
  const pa = readPng(a).px, pb = readPng(b).px;
  if (pa.length !== pb.length) return Infinity;
  let n = 0;
  for (let i = 0; i < pa.length; i += 4) {
    if (pa[i] !== pb[i] || pa[i + 1] !== pb[i + 1] || pa[i + 2] !== pb[i + 2]) n++;
  }
  return n;
}

module.exports = { readPng, analyse, diff };
