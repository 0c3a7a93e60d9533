#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into tests/fuzz/corpus/<target>/.

Small valid inputs of each format, made here or taken from the samples, so that the
fuzzers start from files that reach deep into the parsers. Run it again after a
change of the formats; libFuzzer adds what it finds on top.
"""
import os, struct, subprocess, zlib, shutil

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CORPUS = os.path.join(HERE, "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def pixels(w, h):
    return [[((x * 40) % 256, (y * 60) % 256, ((x + y) * 30) % 256) for x in range(w)] for y in range(h)]


# --- BMP: 1, 4, 8 (also RLE8), 16, 24 and 32 bits, bottom-up and top-down.
def bmp(bits, w=5, h=3, topdown=False, rle=False):
    palette = b""
    colours = 1 << bits if bits <= 8 else 0
    for i in range(colours):
        palette += bytes(((i * 37) % 256, (i * 91) % 256, (i * 53) % 256, 0))
    rows = []
    for y in range(h):
        if bits == 24:
            row = b"".join(bytes((x * 40 % 256, y * 60 % 256, 128)) for x in range(w))
        elif bits == 32:
            row = b"".join(bytes((x * 40 % 256, y * 60 % 256, 128, 255)) for x in range(w))
        elif bits == 16:
            row = b"".join(struct.pack("<H", (x * 3 << 10) | (y * 5 << 5) | 7) for x in range(w))
        else:
            idx = [(x + y) % colours for x in range(w)]
            per = 8 // bits
            row = b""
            for i in range(0, w, per):
                v = 0
                for j in range(per):
                    v = (v << bits) | (idx[i + j] if i + j < w else 0)
                row += bytes((v,))
        row += b"\0" * ((4 - len(row) % 4) % 4)
        rows.append(row)
    if rle:
        body = b""
        for y in range(h):
            body += bytes((w, y % colours)) + b"\0\0"
        body += b"\0\1"
        compression = 1
    else:
        body = b"".join(rows)
        compression = 0
    header = struct.pack("<IiiHHIIiiII", 40, w, -h if topdown else h, 1, bits, compression,
                         len(body), 2835, 2835, colours, 0)
    offset = 14 + len(header) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + header + palette + body


for bits in (1, 4, 8, 16, 24, 32):
    put("bmp_fuzz", f"bits{bits}.bmp", bmp(bits))
put("bmp_fuzz", "topdown24.bmp", bmp(24, topdown=True))
put("bmp_fuzz", "rle8.bmp", bmp(8, rle=True))


# --- PNG: grey, RGB, palette, RGBA, 16-bit and interlaced.
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(colour, depth=8, w=4, h=3, interlace=0):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bpp = channels * depth // 8 or 1
    raw = b""
    for y in range(h):
        raw += b"\0" + bytes(((x * 50 + y * 20 + c) % 256 for x in range(w) for c in range(bpp)))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace))
    if colour == 3:
        out += chunk(b"PLTE", bytes(range(48)))
        out += chunk(b"tRNS", b"\0\x80")
    out += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    return out


put("png_fuzz", "grey.png", png(0))
put("png_fuzz", "rgb.png", png(2))
put("png_fuzz", "palette.png", png(3))
put("png_fuzz", "rgba.png", png(6))
put("png_fuzz", "rgb16.png", png(2, 16))
put("png_fuzz", "interlaced.png", png(2, interlace=1, w=9, h=9))


# --- GIF: an LZW stream that resets its table every few codes, so it stays simple.
def lzw(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    size = min_size + 1
    codes = []
    for i, v in enumerate(indices):
        if i % ((1 << size) - end - 2) == 0:
            codes.append(clear)
        codes.append(v)
    codes.append(end)
    bits, n, out = 0, 0, bytearray()
    for c in codes:
        bits |= c << n
        n += size
        while n >= 8:
            out.append(bits & 255)
            bits >>= 8
            n -= 8
    if n:
        out.append(bits & 255)
    blocks = b""
    for i in range(0, len(out), 255):
        part = bytes(out[i:i + 255])
        blocks += bytes((len(part),)) + part
    return bytes((min_size,)) + blocks + b"\0"


def gif(w=5, h=4, interlaced=False, transparent=False, frames=1):
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF1, 0, 0)
    out += b"".join(bytes(((i * 60) % 256, (i * 100) % 256, (i * 20) % 256)) for i in range(4))
    for f in range(frames):
        if transparent:
            out += b"\x21\xf9\x04\x01\x0a\x00\x02\x00"
        out += b"\x21\xfe\x05hello\x00"  # a comment block
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0x40 if interlaced else 0)
        out += lzw([(x + y + f) % 4 for y in range(h) for x in range(w)], 2)
    return out + b"\x3b"


put("gif_fuzz", "plain.gif", gif())
put("gif_fuzz", "interlaced.gif", gif(6, 9, interlaced=True))
put("gif_fuzz", "transparent.gif", gif(transparent=True))
put("gif_fuzz", "frames.gif", gif(frames=2))
put("gif_fuzz", "no-image.gif", b"GIF89a" + struct.pack("<HHBBB", 2, 2, 0, 0, 0) + b"\x3b")


# --- JPEG: rendered by Ghostscript (grey, colour, CMYK), plus EXIF orientations.
def gs_jpeg(device, extra=()):
    ps = b"%!PS\n<< /PageSize [16 12] >> setpagedevice 0.2 0.6 0.9 setrgbcolor 0 0 8 12 rectfill showpage\n"
    out = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", f"-sDEVICE={device}", "-r72",
                          *extra, "-sOutputFile=-", "-"], input=ps, capture_output=True, check=True)
    return out.stdout


def with_exif(jpeg, orientation):
    tiff = b"MM\0\x2a\0\0\0\x08" + struct.pack(">H", 1) + struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0) + b"\0\0\0\0"
    app1 = b"Exif\0\0" + tiff
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + jpeg[2:]


colour = gs_jpeg("jpeg")
put("jpeg_fuzz", "colour.jpg", colour)
put("jpeg_fuzz", "grey.jpg", gs_jpeg("jpeggray"))
put("jpeg_fuzz", "progressive.jpg", gs_jpeg("jpeg", ["-dJPEGQ=50"]))
for o in (3, 6, 8):
    put("jpeg_fuzz", f"exif{o}.jpg", with_exif(colour, o))


# --- Settings files.
put("settings_fuzz", "settings.ini",
    "[Allgemein]\r\nPrinter=QM-PS\r\nLgFile=english.lng\r\nOutputFormat=2\r\nCombine=1\r\n"
    "PaperName=a4\r\nPaperWidth=21,5\r\nOfficeMemoryMB=2048\r\nAppendFormatStr=yyyy-mm-dd\r\n"
    "[PDF]\r\nTitleMode=2\r\nTitlePre=Gr\xfc\xdfe \r\nLevel=3\r\n"
    "[Protection]\r\nEncryption=2\r\nOpenP=3A1F\r\nProtP=\r\nKeyText=abc\r\n"
    "[Error]\r\nExitCode=13\r\nExitTextCount=1\r\nExitText0=x\r\n; comment\r\nno equals sign\r\n")
put("settings_fuzz", "cp1252.ini", b"[PDF]\r\nTitlePre=Gr\xfc\xdfe\r\n[Allgemein]\r\nOutDir=/tmp/\xe9t\xe9\r\n")

# --- Language files in their three encodings.
german = open(os.path.join(ROOT, "data", "deutsch.lng"), "rb").read()
text = german.decode("utf-8")
head = "\r\n".join(text.split("\r\n")[:40]) + "\r\n"
put("language_fuzz", "utf8.lng", head)
put("language_fuzz", "utf16.lng", b"\xff\xfe" + head.encode("utf-16-le"))
put("language_fuzz", "cp1252.lng", head.encode("cp1252", errors="replace"))

# --- Command lines: arguments one per line, a NUL, then the response file "r".
put("command_line_fuzz", "options",
    "-format=jpg\n-outdir=\"out dir\"\n-combine=yes\n-renameps=nein\n-jpegquality=80\n"
    "-paper=a4\n-papercmw=21\n-pdftitlepre=Pre\n-appendformatstr=yyyy-mm-dd hh-nn\n*.ps\n")
put("command_line_fuzz", "response", "@r\n--\n-x.ps\n\0-format=tiff\r\n-permanent\r\nfile?.doc\r\n@nested\r\n")

# --- PostScript headers: the title value, a NUL, then the file.
for name in ("letter.ps", "three-pages.ps"):
    put("ps_tags_fuzz", name, b"Quarterly (report)\\\0" + open(os.path.join(ROOT, "samples", name), "rb").read()[:1500])
put("ps_tags_fuzz", "pdf", b"title\0%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")

# --- Date patterns.
for i, p in enumerate(["yyyy-mm-dd hh-nn-ss", "dddd, d. mmmm yyyy", "'lit''eral' \"q\" h:n:s am/pm",
                       "c ddddd dddddd t tt z zzz", "yy/mm/dd ampm a/p"]):
    put("date_pattern_fuzz", f"p{i}", p)

# --- Stored passwords: open hex, NUL, permissions hex, NUL, key text.
put("password_fuzz", "plain", b"3A1F00C2\0B7\0abc")
put("password_fuzz", "default-key", b"0011223344\0\0")
print("seeds written to", CORPUS)
