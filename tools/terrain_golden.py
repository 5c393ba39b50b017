#!/usr/bin/env python3
# An independent model of how a planet's terrain is generated, written from the
# formulas rather than from the C++ code: the name seeds, the generator and its
# float draws, the icosahedron, the root layers, all normals and their merges,
# the interpolator and a chain of centre children. It prints the golden values
# that tests/terrain/golden_test.cpp pins, and the terrain ranges and root
# values of the client's planets that tests/client_planets pins (run: python3
# tools/terrain_golden.py).
import math, struct, zlib, sys

def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]

class Rand:
    def __init__(self, seed): self.s = seed & 0xFFFFFFFF
    def out(self):
        self.s = (self.s * 1103515245 + 12345) & 0xFFFFFFFF
        return (self.s >> 16) & 0x7FFF
    def getFloat(self, a=0.0, b=1.0):
        # The bounds are floats, as the generator takes them.
        r = self.out()
        return f32(f32(a) + (f32(b) - f32(a)) * r / 32767.0)
    def advance(self, n):
        for _ in range(n): self.out()

def crc(s): return zlib.crc32(s) & 0xFFFFFFFF

S = 32
def idx(x, y): return x + y * (y + 1) // 2
N = idx(S, S) + 1
border = [[idx(0, k) for k in range(33)], [idx(k, 32) for k in range(33)], [idx(32 - k, 32 - k) for k in range(33)]]

def info(x, y):
    xo, yo = x % 2, y % 2
    if not xo and yo: return (idx(x, y - 1), idx(x, y + 1))
    if xo and not yo: return (idx(x - 1, y), idx(x + 1, y))
    if xo and yo: return (idx(x + 1, y + 1), idx(x - 1, y - 1))
    return None
coords = {}
for y in range(33):
    for x in range(y + 1): coords[idx(x, y)] = (x, y)
def border_of(x, y):
    if x == 0: return 0
    if y == 32: return 1
    if x == y: return 2
    return 255
order = []
for k in range(3):
    for p in range(1, 32, 2): order.append(border[k][p])
for y in range(1, 32, 2):
    for x in range(2, y, 2): order.append(idx(x, y))
    for x in range(1, y - 1, 2): order.append(idx(x, y))
for y in range(2, 32, 2):
    for x in range(1, y, 2): order.append(idx(x, y))
assert len(order) == 408
childmap = []
for y in range(17):
    for x in range(y + 1):
        childmap.append((idx(2 * x, 2 * y), idx(x, y), idx(x, y + 16), idx(x + 16, y + 16), idx(16 - x, 32 - y)))
tris = []
for y in range(1, 33):
    for x in range(y): tris.append((idx(x, y), idx(x + 1, y), idx(x, y - 1)))
    for x in range(y - 1): tris.append((idx(x + 1, y), idx(x + 1, y - 1), idx(x, y - 1)))
inherited = set(c[0] for c in childmap)

def sub(a, b): return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]
def add(a, b): return [a[0] + b[0], a[1] + b[1], a[2] + b[2]]
def mul(a, s): return [a[0] * s, a[1] * s, a[2] * s]
def cross(a, b): return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
def length(a): return math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])
def norm_keep(a):
    l = length(a)
    return [a[0] / l, a[1] / l, a[2] / l] if l > 0 else a

class P:
    __slots__ = ('pos', 'nrm', 'h', 'gr', 'gw')
    def __init__(self):
        self.pos = [0.0] * 3; self.nrm = [0.0] * 3; self.h = 0.0; self.gr = 0.0; self.gw = 0.0
    def copy(self):
        q = P(); q.pos = list(self.pos); q.nrm = list(self.nrm); q.h = self.h; q.gr = self.gr; q.gw = self.gw
        return q

class Sec:
    def __init__(self):
        self.pts = [P() for _ in range(N)]
        self.links = [None, None, None]  # (sector, number)
        self.flags = [1, 1, 1]
        self.level = 0; self.name = b''; self.rand = Rand(0)
    def bp(self, k, i): return self.pts[border[k][i]]

def fill_normals(s, generated_only):
    touched = lambda v: (not generated_only) or (v not in inherited)
    for v in range(N):
        if touched(v): s.pts[v].nrm = [0.0, 0.0, 0.0]
    for a, b, c in tris:
        n = cross(sub(s.pts[b].pos, s.pts[a].pos), sub(s.pts[c].pos, s.pts[a].pos))
        for v in (a, b, c):
            if touched(v): s.pts[v].nrm = add(s.pts[v].nrm, n)
    for v in range(N):
        if touched(v): s.pts[v].nrm = norm_keep(s.pts[v].nrm)

def layer_vertex(s, t, a, b, mid, half, w):
    pa, pb = s.pts[a], s.pts[b]
    avg = P()
    avg.pos = [(pa.pos[i] + pb.pos[i]) / 2 for i in range(3)]
    avg.h = (pa.h + pb.h) / 2; avg.gr = (pa.gr + pb.gr) / 2; avg.gw = (pa.gw + pb.gw) / 2
    v = P()
    v.h = (s.rand.getFloat(-1, 1) * half[0] + mid[0]) * w + avg.h * (1 - w)
    v.gw = (s.rand.getFloat(-1, 1) * half[2] + mid[2]) * w + avg.gw * (1 - w)
    v.gr = (s.rand.getFloat(-1, 1) * half[1] + mid[1]) * w + avg.gr * (1 - w)
    l = length(avg.pos)
    v.nrm = [c / l for c in avg.pos]
    v.pos = mul(avg.pos, v.h / l)
    s.pts[t] = v

def generate_layer(s, layer, mn, mx, w):
    st = 1 << layer
    mid = [(mn[i] + mx[i]) / 2 for i in range(3)]   # height, ground, growth
    half = [(mx[i] - mn[i]) / 2 for i in range(3)]
    for y in range(st, 33, 2 * st):
        for x in range(2 * st, y + 1, 2 * st): layer_vertex(s, idx(x, y), idx(x, y - st), idx(x, y + st), mid, half, w)
        for x in range(st, y, 2 * st): layer_vertex(s, idx(x, y), idx(x - st, y - st), idx(x + st, y + st), mid, half, w)
    for y in range(2 * st, 32, 2 * st):
        for x in range(st, y + 1, 2 * st): layer_vertex(s, idx(x, y), idx(x - st, y), idx(x + st, y), mid, half, w)
    for k in range(3):
        if not s.flags[k]:
            s.rand.advance(3 * (16 // st)); continue
        for p in range(st, 33 - st, 2 * st):
            layer_vertex(s, border[k][p], border[k][p - st], border[k][p + st], mid, half, w)
            if s.links[k]:
                o, e = s.links[k]
                o.pts[border[e][32 - p]] = s.pts[border[k][p]].copy()

def merge_border(s, k, first, step):
    o, e = s.links[k]
    for j in range(first, 32, step):
        a = s.bp(k, j); b = o.bp(e, 32 - j)
        n = norm_keep(add(a.nrm, b.nrm))
        a.nrm = list(n); b.nrm = list(n)

def corner_tri(s, c):
    a, b, cc = border[c][0], border[c][1], border[(c + 2) % 3][31]
    return cross(sub(s.pts[b].pos, s.pts[a].pos), sub(s.pts[cc].pos, s.pts[a].pos))

def fan(s, corner):
    out = []
    cur, across = s, (corner + 2) % 3
    while True:
        l = cur.links[across]
        if not l: break
        if l[0] is s: return out
        cur = l[0]; out.append((cur, l[1])); across = (l[1] + 2) % 3
    cur, across = s, corner
    while True:
        l = cur.links[across]
        if not l or l[0] is s: return out
        cur = l[0]; c = (l[1] + 1) % 3; out.append((cur, c)); across = c

def merge_corners(s):
    for i in range(3):
        n = corner_tri(s, i)
        f = fan(s, i)
        for t, c in f: n = add(n, corner_tri(t, c))
        n = norm_keep(n)
        s.pts[border[i][0]].nrm = list(n)
        for t, c in f: t.pts[border[c][0]].nrm = list(n)

FACES = [(0,1,2),(0,2,3),(0,3,4),(0,4,5),(0,5,1),(2,1,6),(3,2,7),(4,3,8),(5,4,9),(1,5,10),(2,6,7),(3,7,8),(4,8,9),(5,9,10),(1,10,6),(7,6,11),(8,7,11),(9,8,11),(10,9,11),(6,10,11)]
LONLAT = [(0,90),(0,30),(-72,30),(-144,30),(-216,30),(-288,30),(-36,-30),(-108,-30),(-180,-30),(-252,-30),(-324,-30),(0,-90)]

def build(name, mn, mx, w, depth):
    # mn, mx: (height, ground, growth)
    amp = (mx[0] - mn[0]) / 2 + 0.00001
    mid = (mx[0] + mn[0]) / 2
    pr = Rand(crc(name))
    pos = []
    for lon, lat in LONLAT:
        r = pr.getFloat(-1, 1) * amp * 2.0 + mid
        lo = lon * math.pi / 180; la = lat * math.pi / 180
        pos.append([r * math.cos(la) * math.cos(lo), r * math.sin(la), r * math.cos(la) * math.sin(lo)])
    growth = [pr.getFloat() * (mx[2] - mn[2]) + mn[2] for _ in range(12)]
    base = bytes(((c + i) & 0xFF) or 1 for i, c in enumerate(name))
    roots = [Sec() for _ in range(20)]
    edges = {}
    for i, f in enumerate(FACES):
        for k in range(3): edges[(f[k], f[(k + 1) % 3])] = (i, k)
    for i, f in enumerate(FACES):
        s = roots[i]; s.level = depth; s.name = base + b'-' + bytes([ord('a') + i]); s.rand = Rand(crc(s.name))
    for i, f in enumerate(FACES):
        s = roots[i]
        for k in range(3):
            v = f[k]; c = s.pts[border[k][0]]
            c.pos = list(pos[v]); l = length(c.pos); c.nrm = [x / l for x in c.pos]
            c.gw = growth[v]; c.h = length(c.pos)
            c.gr = pr.getFloat() * (mx[1] - mn[1]) + mn[1]
        for k in range(3):
            j, e = edges[(f[(k + 1) % 3], f[k])]
            s.links[k] = (roots[j], e)
            roots[j].flags[e] = 0 if s.flags[k] else 1
    lmin = (mid - 5 * amp, mn[1], mn[2]); lmax = (mid + 3 * amp, mx[1], mx[2])
    for layer in (4, 3, 2, 1, 0):
        for s in roots: generate_layer(s, layer, lmin, lmax, w)
    for s in roots: fill_normals(s, False)
    for s in roots:
        for k in range(3): merge_border(s, k, 1, 1)
    for s in roots: merge_corners(s)
    return roots

def interpolate(s, p0, p1, mapmin_gw, mapmax_gw, depth):
    d = sub(p1.pos, p0.pos); dist = length(d)
    def handle(p, L):
        t = cross(p.nrm, cross(p.nrm, d)); l = length(t)
        return mul(t, L / l) if l > 0 else t
    h0 = add(p0.pos, handle(p0, -0.35 * dist)); h1 = add(p1.pos, handle(p1, 0.35 * dist))
    o = P()
    o.pos = [(p0.pos[i] + 3 * h0[i] + 3 * h1[i] + p1.pos[i]) / 8 for i in range(3)]
    o.h = length(o.pos)
    o.gr = s.rand.getFloat(-1, 1) * (0.1 * abs(p0.gr - p1.gr)) + (p0.gr + p1.gr) / 2
    o.gw = min(1.0, max(0.0, (p0.gw + p1.gw) / 2 + s.rand.getFloat(-1, 1) * ((mapmax_gw - mapmin_gw) / 2) * 0.4))
    if ((depth - 2) & 0xFFFFFFFF) > s.level:
        h = abs(p0.h - p1.h) * (s.level + 1) / 3 + 0.2 * dist
    else:
        h = 0.3 * dist
    o.h += s.rand.getFloat(-1, 1) * 0.1 * h
    o.pos = mul(o.pos, o.h / length(o.pos))
    return o

def child(parent, number, links, gwr, depth):
    c = Sec(); c.level = parent.level - 1
    nm = bytearray(parent.name); b = c.level
    for i in range(len(nm)):
        nm[i] = ((nm[i] + b) & 0xFF) or 1; b += number
    c.name = bytes(nm) + bytes([ord('0') + number]); c.rand = Rand(crc(c.name))
    c.links = links
    for r in childmap: c.pts[r[0]] = parent.pts[r[1 + number]].copy()
    c.flags = [1 if l else 0 for l in links]
    for v in order:
        x, y = coords[v]; bo = border_of(x, y)
        if bo != 255 and c.flags[bo]:
            c.rand.advance(3); continue
        a, bb = info(x, y)
        c.pts[v] = interpolate(c, c.pts[a], c.pts[bb], gwr[0], gwr[1], depth)
    for k in range(3):
        if not c.flags[k]: continue
        o, e = links[k]
        o.links[e] = (c, k); o.flags[e] = 0
        for i in range(33):
            src = o.bp(e, 32 - i); dst = c.pts[border[k][i]]
            if i % 2 == 0: c.pts[border[k][i]] = src.copy()
            else:
                dst.pos = list(src.pos); dst.h = src.h; dst.gr = src.gr; dst.gw = src.gw
    fill_normals(c, True)
    for k in range(3):
        if c.flags[k]: merge_border(c, k, 1, 2)
    return c

def chain(roots, root, levels, gwr, depth):
    s = roots[root]
    for _ in range(levels):
        c0 = child(s, 0, [None, None, None], gwr, depth)
        c1 = child(s, 1, [None, None, None], gwr, depth)
        c2 = child(s, 2, [None, None, None], gwr, depth)
        c3 = child(s, 3, [(c2, 0), (c0, 1), (c1, 2)], gwr, depth)
        s = c3
    return s

R, HR = 400000.0, 8000.0
mn = (R - HR / 2, 0.0, 0.0); mx = (R + HR / 2, 2 * 0.6 * 0.6, 1.0)
for name in (b'7', b'Aldebrin'):
    roots = build(name, mn, mx, 0.08, 13)
    for r, vs in ((0, (0, 100, 300, 560)), (13, (45, 277, 528))):
        for v in vs:
            p = roots[r].pts[v]
            print('root', name.decode(), r, v, repr(p.h), repr(p.gr), repr(p.gw))
    s = chain(roots, 7, 10, (0.0, 1.0), 13)
    print('sector', name.decode(), s.level, s.name)
    for v in (47, 250, 400, 1):
        p = s.pts[v]
        print('deep', name.decode(), v, repr(p.h), repr(p.gr), repr(p.gw))

# The client's planets: what a name gives its terrain. The profile's draws up
# to the vegetation, then the range the planet builds its terrain on: height
# radius -+ heightRange / 2, ground 0 .. 2 vegetation^2, growth 0 .. 1.
def clamp(x, lo, hi): return lo if lo > x else (hi if x > hi else x)

def planet_range(name):
    rnd = Rand(crc(name))
    radius = rnd.getFloat(200000, 1000000)
    height_range = rnd.getFloat(0.5, 1.5) * (radius / 50)
    rnd.getFloat(0.3, 3)  # spin
    p = rnd.getFloat(-1.5, 0.5)
    sea = p ** 3 * height_range + radius
    shore = clamp((sea - (radius - height_range)) / (2 * height_range), 0, 1)
    vegetation = clamp(rnd.getFloat(0, 0.7) + 0.3 * shore, 0, 1)
    mn = (radius - height_range / 2, 0.0, 0.0)
    mx = (radius + height_range / 2, 2 * vegetation * vegetation, 1.0)
    return mn, mx

for name in (b'7', b'Glimmer', b'Aldebrin'):
    mn, mx = planet_range(name)
    print('planet', name.decode(), 'min', repr(mn[0]), 'max', repr(mx[0]), repr(mx[1]), repr(mx[2]))
mn, mx = planet_range(b'7')
roots = build(b'7', mn, mx, 0.08, 13)
for r, vs in ((0, (0, 100, 300, 560)), (13, (45, 277, 528))):
    for v in vs:
        p = roots[r].pts[v]
        print('planet root', r, v, repr(p.h), repr(p.gr), repr(p.gw))
