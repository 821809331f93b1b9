# Re-deflates a PNG's image data at the highest level (the game writes
# stored blocks); pixels and chunks otherwise unchanged.
import struct, sys, zlib
src, dst = sys.argv[1], sys.argv[2]
data = open(src, 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, chunks, idat = 8, [], b''
while pos < len(data):
    n, = struct.unpack('>I', data[pos:pos+4]); t = data[pos+4:pos+8]; body = data[pos+8:pos+8+n]
    pos += 12 + n
    if t == b'IDAT': idat += body
    else: chunks.append((t, body))
raw = zlib.decompress(idat)
def chunk(t, b): return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b) & 0xffffffff)
out = b'\x89PNG\r\n\x1a\n'
for t, b in chunks:
    if t == b'IEND': out += chunk(b'IDAT', zlib.compress(raw, 9))
    out += chunk(t, b)
open(dst, 'wb').write(out)
