"""Reference events for the JSON parser tests, from python's own json module.

For every document of the corpus folder (argument 1) and for a number of generated ones
(argument 2, from a fixed seed) this prints four lines:

    T <hex of the JSON text>
    B <hex of the same value in binary JSON, little-endian>
    S <hex of the same value in binary JSON, every number byte-reversed>
    V <hex of the events of the value json.loads builds with plain dicts: a repeated key keeps
       its first place and takes its last value>
    E <the events python's json.loads sees, in the test handle's notation>

The binary encoder is written from the format's tables alone: token bytes, length codes (with
wider forms than needed now and then), every integer and real width, bool bytes, string tokens
with definitions, redefinitions and removals, uniform arrays of each element type, and repeated
markers. Strings use only the escapes the parser keeps (no \\u), integers stay within 64 bits.
"""

import json
import os
import random
import struct
import sys


class Pairs:
    """A map as python read it, keys in order, duplicates kept."""

    def __init__(self, pairs):
        self.pairs = pairs


def quote(text):
    out = []
    for c in text.encode("utf-8"):
        out.append(chr(c) if 0x20 <= c <= 0x7E and c not in (0x22, 0x5C) else "\\x%02x" % c)
    return '"' + "".join(out) + '"'


def events(value, out):
    if isinstance(value, Pairs):
        out.append("{")
        for key, item in value.pairs:
            out.append("k" + quote(key))
            events(item, out)
        out.append("}")
    elif isinstance(value, list):
        out.append("[")
        for item in value:
            events(item, out)
        out.append("]")
    elif value is None:
        out.append("null")
    elif isinstance(value, bool):
        out.append("true" if value else "false")
    elif isinstance(value, int):
        out.append("i%d" % value)
    elif isinstance(value, float):
        out.append("r0x%016x" % struct.unpack("<Q", struct.pack("<d", value))[0])
    else:
        out.append("s" + quote(value))


class Encoder:
    def __init__(self, rng, order):
        self.rng = rng
        self.order = order  # '<' little-endian, '>' reversed
        self.tokens = {}  # string -> id currently defined
        self.next_id = 0
        self.out = bytearray()

    def pack(self, fmt, value):
        return struct.pack(self.order + fmt, value)

    def length(self, n):
        forms = []
        if n <= 0xF0:
            forms.append(bytes([n]))
        if n <= 0xFFFF:
            forms.append(b"\xF2" + self.pack("H", n))
        if n <= 0xFFFFFFFF:
            forms.append(b"\xF4" + self.pack("I", n))
        forms.append(b"\xF8" + self.pack("Q", n))
        return forms[0] if self.rng.random() < 0.8 else self.rng.choice(forms)

    def maybe_marker(self):
        if self.rng.random() < 0.02:
            self.out += b"\x7FNSJb"

    def define(self, text, reuse=True):
        """Defines text under a new id (or, with reuse, an old id again) and answers the id."""
        if reuse and self.rng.random() < 0.1 and self.tokens:
            # Reuse an id: the later definition replaces the string.
            old = self.rng.choice(list(self.tokens))
            ident = self.tokens.pop(old)
        else:
            ident = self.next_id if self.rng.random() < 0.9 else self.rng.randrange(1 << 40)
            self.next_id += 1
        raw = text.encode("utf-8")
        self.out += b"\x2B" + self.length(ident) + self.length(len(raw)) + raw
        self.tokens[text] = ident
        if self.rng.random() < 0.05:
            # Remove an id that is not in use.
            self.out += b"\x2D" + self.length(self.next_id + 1000)
        return ident

    def string(self, text):
        self.maybe_marker()
        if self.rng.random() < 0.4:
            ident = self.tokens.get(text)
            if ident is None:
                ident = self.define(text)
            self.out += b"\x26" + self.length(ident)
            return
        raw = text.encode("utf-8")
        self.out += b"\x27" + self.length(len(raw)) + raw

    def integer_forms(self, v):
        forms = []
        for code, fmt, lo, hi in ((0x11, "b", -128, 127), (0x21, "B", 0, 255), (0x12, "h", -32768, 32767),
                                  (0x22, "H", 0, 65535), (0x13, "i", -2**31, 2**31 - 1),
                                  (0x14, "q", -2**63, 2**63 - 1)):
            if lo <= v <= hi:
                forms.append((code, fmt))
        return forms

    def real_forms(self, v):
        forms = [(0x1A, "d")]
        for code, fmt in ((0x19, "f"), (0x18, "e")):
            try:
                if struct.unpack("<" + fmt, struct.pack("<" + fmt, v))[0] == v:
                    forms.append((code, fmt))
            except OverflowError:
                pass
        return forms

    def uniform(self, items):
        """Writes items as a uniform array when they allow it; answers whether it did."""
        if not items or self.rng.random() < 0.5:
            return False
        n = len(items)
        if all(isinstance(x, bool) for x in items):
            self.out += b"\x40\x10" + self.length(n)
            for w in range(0, n, 32):
                word = 0
                for i, x in enumerate(items[w:w + 32]):
                    word |= int(x) << i
                self.out += self.pack("I", word)
            return True
        if all(isinstance(x, int) and not isinstance(x, bool) for x in items):
            common = None
            for x in items:
                forms = set(self.integer_forms(x))
                common = forms if common is None else common & forms
            code, fmt = self.rng.choice(sorted(common))
            self.out += bytes([0x40, code]) + self.length(n)
            for x in items:
                self.out += self.pack(fmt, x)
            return True
        if all(isinstance(x, float) for x in items):
            common = None
            for x in items:
                forms = set(self.real_forms(x))
                common = forms if common is None else common & forms
            code, fmt = self.rng.choice(sorted(common))
            self.out += bytes([0x40, code]) + self.length(n)
            for x in items:
                self.out += self.pack(fmt, x)
            return True
        if all(isinstance(x, str) for x in items):
            if self.rng.random() < 0.5:
                # Every id is defined before the array; none may be redefined meanwhile.
                ids = [self.tokens[x] if x in self.tokens else self.define(x, False) for x in items]
                self.out += b"\x40\x26" + self.length(n)
                for ident in ids:
                    self.out += self.length(ident)
            else:
                self.out += b"\x40\x27" + self.length(n)
                for x in items:
                    raw = x.encode("utf-8")
                    self.out += self.length(len(raw)) + raw
            return True
        return False

    def value(self, v):
        self.maybe_marker()
        if isinstance(v, Pairs):
            self.out += b"\x7B"
            for key, item in v.pairs:
                self.string(key)
                self.value(item)
            self.out += b"\x7D"
        elif isinstance(v, list):
            if not self.uniform(v):
                self.out += b"\x5B"
                for item in v:
                    self.value(item)
                self.out += b"\x5D"
        elif v is None:
            self.out += b"\x00"
        elif isinstance(v, bool):
            if self.rng.random() < 0.2:
                self.out += b"\x10" + bytes([self.rng.randrange(1, 256) if v else 0])
            else:
                self.out += b"\x31" if v else b"\x30"
        elif isinstance(v, int):
            code, fmt = self.rng.choice(self.integer_forms(v))
            self.out += bytes([code]) + self.pack(fmt, v)
        elif isinstance(v, float):
            code, fmt = self.rng.choice(self.real_forms(v))
            self.out += bytes([code]) + self.pack(fmt, v)
        else:
            self.string(v)


def encode(value, seed, order):
    enc = Encoder(random.Random(seed), order)
    enc.out += b"\x7FNSJb" if order == "<" else b"\x7FbJSN"
    enc.value(value)
    return bytes(enc.out)


ALPHABET = "abcxyz ABC019_-./:,{}[]\"\\\n\t\r\b\f\x7f" + "éüß€ΩЖ中文😀"


def random_text(rng):
    return "".join(rng.choice(ALPHABET) for _ in range(rng.randrange(0, 12)))


def random_real(rng):
    kind = rng.random()
    if kind < 0.3:
        while True:
            v = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
            if v == v and v not in (float("inf"), float("-inf")):
                return v
    if kind < 0.6:
        return rng.uniform(-1000, 1000)
    return rng.choice([0.0, -0.0, 0.5, 1.0, 2.5, -3.0, 1e-300, 5e-324, 1.7976931348623157e308, 65504.0])


def random_value(rng, depth):
    kind = rng.random()
    if depth > 5 or kind < 0.45:
        pick = rng.randrange(7)
        if pick == 0:
            return None
        if pick == 1:
            return rng.random() < 0.5
        if pick == 2:
            return rng.randrange(-300, 300)
        if pick == 3:
            return rng.randrange(-2**63, 2**63)
        if pick == 4:
            return random_real(rng)
        return random_text(rng)
    if kind < 0.6:
        # homogeneous arrays, so that uniform arrays get their turn
        maker = rng.choice([lambda: rng.random() < 0.5, lambda: rng.randrange(-40000, 70000),
                            lambda: random_real(rng), lambda: random_text(rng)])
        return [maker() for _ in range(rng.randrange(0, 40))]
    if kind < 0.8:
        return [random_value(rng, depth + 1) for _ in range(rng.randrange(0, 6))]
    return Pairs([(random_text(rng), random_value(rng, depth + 1)) for _ in range(rng.randrange(0, 6))])


def plain(v):
    """The value as json.dumps takes it."""
    if isinstance(v, Pairs):
        return PairsDict(v.pairs)
    if isinstance(v, list):
        return [plain(x) for x in v]
    return v


class PairsDict(dict):
    """Hands json.dumps the pairs in order, duplicates included."""

    def __init__(self, pairs):
        super().__init__({"": None} if pairs else {})
        self._pairs = [(k, plain(x)) for k, x in pairs]

    def items(self):
        return self._pairs


def random_spelling(text, rng):
    """Escapes some '/' as '\\/' (python writes them plainly)."""
    out = []
    in_string = False
    escaped = False
    for c in text:
        if in_string and not escaped and c == "/" and rng.random() < 0.5:
            out.append("\\/")
            continue
        out.append(c)
        if escaped:
            escaped = False
        elif c == "\\":
            escaped = True
        elif c == '"':
            in_string = not in_string
    return "".join(out)


def fold(value):
    """A value of plain dicts as the events' maps."""
    if isinstance(value, dict):
        return Pairs([(k, fold(v)) for k, v in value.items()])
    if isinstance(value, list):
        return [fold(v) for v in value]
    return value


def emit(text_bytes, seed):
    value = json.loads(text_bytes, object_pairs_hook=Pairs)
    ev = []
    events(value, ev)
    print("T " + text_bytes.hex())
    print("B " + encode(value, seed, "<").hex())
    print("S " + encode(value, seed, ">").hex())
    folded = []
    events(fold(json.loads(text_bytes)), folded)
    print("V " + " ".join(folded).encode("ascii").hex())
    print("E " + " ".join(ev))


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2])
    for seed, name in enumerate(sorted(os.listdir(folder))):
        with open(os.path.join(folder, name), "rb") as f:
            emit(f.read(), seed)
    rng = random.Random(20240301)
    for i in range(count):
        v = random_value(rng, 0)
        layout = rng.choice([{}, {"indent": 2}, {"separators": (",", ":")}, {"indent": "\t"}])
        text = random_spelling(json.dumps(plain(v), ensure_ascii=False, **layout), rng)
        emit(text.encode("utf-8"), 1000 + i)


main()
