#!/usr/bin/env python3
"""Spectra of recordings beside renders of the sounds fitted to them.

    spectra.py OUT.png NAME RECORDING.wav FITTED.wav [NAME REC FIT ...]

One row per instrument: the recording's spectrum of its first half second
after the onset on the left, the fitted render's on the right, both in dB
over 20 Hz to 12 kHz on a log axis, with the resonators' ceiling (7.68 kHz)
marked. Plain Python (no NumPy): reads 16/24-bit PCM and 32-bit float WAV.
"""
import cmath, math, struct, sys, zlib

def read_wav(path):
    data = open(path, 'rb').read()
    pos, fmt, pcm = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b'fmt ':
            fmt = struct.unpack('<HHIIHH', body[:16])
            if fmt[0] == 0xFFFE:  # extensible: the real tag opens the sub-format
                fmt = (struct.unpack('<H', body[24:26])[0],) + fmt[1:]
        elif cid == b'data':
            pcm = body
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, align, bits = fmt
    frames = len(pcm) // align
    out = []
    for i in range(frames):
        s = 0.0
        for c in range(channels):
            o = i * align + c * (bits // 8)
            if tag == 3:
                v = struct.unpack('<f', pcm[o:o + 4])[0]
            elif bits == 16:
                v = struct.unpack('<h', pcm[o:o + 2])[0] / 32768.0
            else:
                v = int.from_bytes(pcm[o:o + 3], 'little', signed=True) / 8388608.0
            s += v
        out.append(s / channels)
    return out, rate

def onset(x, rate):
    peak = max(abs(v) for v in x) or 1.0
    for i, v in enumerate(x):
        if abs(v) > 0.03 * peak:
            return i
    return 0

def fft(a):
    n = len(a)
    if n == 1:
        return a
    even, odd = fft(a[0::2]), fft(a[1::2])
    t = [cmath.exp(-2j * math.pi * k / n) * odd[k] for k in range(n // 2)]
    return [even[k] + t[k] for k in range(n // 2)] + [even[k] - t[k] for k in range(n // 2)]

def spectrum_db(x, rate):
    start = onset(x, rate)
    n = 16384
    seg = x[start:start + min(n, int(0.5 * rate))]
    m = len(seg)
    win = [seg[i] * (0.5 - 0.5 * math.cos(2 * math.pi * (i + 0.5) / m)) for i in range(m)] + [0.0] * (n - m)
    bins = fft(win)
    mags = [20 * math.log10(abs(c) + 1e-12) for c in bins[:n // 2]]
    top = max(mags)
    return [(k * rate / n, v - top) for k, v in enumerate(mags) if k > 0]

W, H, PAD = 420, 200, 30
def draw_panel(img, width, ox, oy, points, colour, title):
    def put(x, y, c):
        if 0 <= x < width and 0 <= y < len(img) // width:
            img[y * width + x] = c
    for x in range(W):
        for y in range(H):
            put(ox + x, oy + y, (250, 250, 250))
    fmin, fmax = 20.0, 12000.0
    xpos = lambda f: int((math.log(f) - math.log(fmin)) / (math.log(fmax) - math.log(fmin)) * (W - 1))
    for db in range(0, -81, -20):
        y = int(-db / 80.0 * (H - 1))
        for x in range(0, W, 3):
            put(ox + x, oy + y, (210, 210, 210))
    for f in (100, 1000, 10000):
        for y in range(0, H, 3):
            put(ox + xpos(f), oy + y, (210, 210, 210))
    for y in range(0, H, 2):
        put(ox + xpos(7680), oy + y, (230, 120, 120))
    # The loudest value per pixel column, joined column to column.
    cols = {}
    for f, v in points:
        if fmin <= f <= fmax:
            x = xpos(f)
            cols[x] = max(cols.get(x, -200.0), v)
    prev = None
    for x in sorted(cols):
        y = int(min(H - 1, max(0, -cols[x] / 80.0 * (H - 1))))
        if prev is not None:
            for yy in range(min(prev, y), max(prev, y) + 1):
                put(ox + x, oy + yy, colour)
        put(ox + x, oy + y, colour)
        prev = y
    draw_text(img, width, ox + 4, oy - 12, title)

# A 3x5 pixel font, enough for names and labels.
FONT = {
    'a': '010101111101101', 'b': '110101110101110', 'c': '011100100100011', 'd': '110101101101110',
    'e': '111100110100111', 'f': '111100110100100', 'g': '011100101101011', 'h': '101101111101101',
    'i': '111010010010111', 'j': '001001001101010', 'k': '101101110101101', 'l': '100100100100111',
    'm': '101111111101101', 'n': '110101101101101', 'o': '010101101101010', 'p': '110101110100100',
    'q': '010101101110011', 'r': '110101110101101', 's': '011100010001110', 't': '111010010010010',
    'u': '101101101101111', 'v': '101101101101010', 'w': '101101111111101', 'x': '101101010101101',
    'y': '101101010010010', 'z': '111001010100111', ' ': '000000000000000', '-': '000000111000000',
    ':': '000010000010000', '.': '000000000000010', '(': '010100100100010', ')': '010001001001010',
}
def draw_text(img, width, x, y, text):
    for ch in text.lower():
        bits = FONT.get(ch, FONT[' '])
        for i, b in enumerate(bits):
            if b == '1':
                for dx in range(2):
                    for dy in range(2):
                        xx, yy = x + (i % 3) * 2 + dx, y + (i // 3) * 2 + dy
                        if 0 <= xx < width and 0 <= yy < len(img) // width:
                            img[yy * width + xx] = (40, 40, 40)
        x += 8

def write_png(path, width, height, img):
    raw = b''.join(b'\x00' + bytes(c for p in img[y * width:(y + 1) * width] for c in p) for y in range(height))
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(png)

def main():
    if len(sys.argv) < 5 or (len(sys.argv) - 2) % 3:
        sys.exit(__doc__)
    rows = [sys.argv[i:i + 3] for i in range(2, len(sys.argv), 3)]
    width, height = 2 * W + 3 * PAD, len(rows) * (H + PAD) + PAD
    img = [(255, 255, 255)] * (width * height)
    for r, (name, rec, fit) in enumerate(rows):
        oy = PAD + r * (H + PAD)
        x, rate = read_wav(rec)
        draw_panel(img, width, PAD, oy, spectrum_db(x, rate), (30, 90, 200), name + ': recording')
        y, rate2 = read_wav(fit)
        draw_panel(img, width, 2 * PAD + W, oy, spectrum_db(y, rate2), (220, 110, 20), name + ': fitted')
    write_png(sys.argv[1], width, height, img)

if __name__ == '__main__':
    main()
