#!/usr/bin/env python3
"""Draws Ridgeloft's toolbar pictures: 16 by 16 pixel art below, written as PNG files beside this
script, each in an enabled look (<key>.png) and a disabled one (<key>_dis.png, grey and faint).
Run it again after changing a picture; the PNG files are kept in the repository."""

import os
import struct
import zlib

PALETTE = {
    '.': None,
    'k': (40, 40, 40), 'w': (255, 255, 255), 'g': (150, 150, 150), 'c': (210, 210, 210),
    'y': (240, 200, 60), 'o': (190, 130, 40), 'b': (40, 80, 190), 'l': (140, 180, 240),
    'G': (50, 140, 50), 'L': (140, 210, 110), 'r': (200, 50, 40), 's': (150, 110, 70),
}

ICONS = {
    'new': [
        '..kkkkkkkk......',
        '..kwwwwwwkk.....',
        '..kwwwwwwkwk....',
        '..kwwwwwwkwwk...',
        '..kwwwwwwkkkkk..',
        '..kwwwwwwwwwwk..',
        '..kwwwwwwwwwwk..',
        '..kwwwwwwwwwwk..',
        '..kwwwwwwwwwwk..',
        '..kwwwwwwwwwwk..',
        '..kwwwwwwwwwwk..',
        '..kwwwwwwwwwwk..',
        '..kwwwwwwwwwwk..',
        '..kwwwwwwwwwwk..',
        '..kkkkkkkkkkkk..',
        '................',
    ],
    'open': [
        '................',
        '................',
        '.kkkk...........',
        'kyyyyk..........',
        'kyyyyykkkkkkk...',
        'kyyyyyyyyyyyk...',
        'kyykkkkkkkkkkkk.',
        'kyk oooooooooook',
        'kykoooooooooook.',
        'kkoooooooooook..',
        'kkooooooooook...',
        'kooooooooook....',
        'kkkkkkkkkkk.....',
        '................',
        '................',
        '................',
    ],
    'save': [
        'kkkkkkkkkkkkkkk.',
        'kbbwwwwwwwwwbbk.',
        'kbbwwwwwwwwwbbk.',
        'kbbwwwwwwwwwbbk.',
        'kbbwwwwwwwwwbbk.',
        'kbbbbbbbbbbbbbk.',
        'kbbbbbbbbbbbbbk.',
        'kbbbcccccccbbbk.',
        'kbbbckkcccccbbk.',
        'kbbbckkcccccbbk.',
        'kbbbckkcccccbbk.',
        'kbbbcccccccbbbk.',
        '.kkkkkkkkkkkkkk.',
        '................',
        '................',
        '................',
    ],
    'undo': [
        '................',
        '................',
        '....b...........',
        '...bb...........',
        '..bbbbbbbbb.....',
        '.bbbbbbbbbbbb...',
        '..bbbbbbbbbbbb..',
        '...bb......bbb..',
        '....b.......bb..',
        '............bb..',
        '...........bbb..',
        '.........bbbb...',
        '.........bbb....',
        '................',
        '................',
        '................',
    ],
    'redo': [
        '................',
        '................',
        '...........b....',
        '...........bb...',
        '.....bbbbbbbbb..',
        '...bbbbbbbbbbbb.',
        '..bbbbbbbbbbbb..',
        '..bbb......bb...',
        '..bb.......b....',
        '..bb............',
        '..bbb...........',
        '...bbbb.........',
        '....bbb.........',
        '................',
        '................',
        '................',
    ],
    'raise': [
        '.......rr.......',
        '......rrrr......',
        '.....rrrrrr.....',
        '.......rr.......',
        '.......rr.......',
        '.......kk.......',
        '......kLLk......',
        '.....kLLLLk.....',
        '....kLLLLLLk....',
        '...kLLGLLLLLk...',
        '..kLLGGLLLLLLk..',
        '.kLLGGGLLLGLLLk.',
        'kGGGGGGGGGGGGGGk',
        'kssssssssssssssk',
        'kkkkkkkkkkkkkkkk',
        '................',
    ],
    'mount': [
        '................',
        '................',
        '.......kk.......',
        '......kwwk......',
        '.....kwwwwk.....',
        '....kLwwwLLk....',
        '....kLLLLLLk....',
        '...kLLLGLLLLk...',
        '..kLLLGGLLLLLk..',
        '..kLLGGGLLLLLk..',
        '.kLLGGGGGLLLLLk.',
        'kLGGGGGGGGGLLLLk',
        'kssssssssssssssk',
        'kkkkkkkkkkkkkkkk',
        '................',
        '................',
    ],
    'smooth': [
        '................',
        '................',
        '................',
        '................',
        '......kkkk......',
        '...kkkLLLLkkk...',
        '.kkLLLLLLLLLLkk.',
        'kLLLLLLLLLLLLLLk',
        'kGGGGGGGGGGGGGGk',
        'kssssssssssssssk',
        'kssssssssssssssk',
        'kkkkkkkkkkkkkkkk',
        '................',
        '..l..l..l..l..l.',
        '.l..l..l..l..l..',
        '................',
    ],
    'noise': [
        '................',
        '................',
        '................',
        '...k.......k....',
        '..kLk..k..kLk...',
        '..kLk.kLk.kLLk..',
        '.kLLLkLLLkLLLk..',
        '.kLLLLLLLLLLLLk.',
        'kLLLLLLLLLLLLLLk',
        'kGGGGGGGGGGGGGGk',
        'kssssssssssssssk',
        'kssssssssssssssk',
        'kkkkkkkkkkkkkkkk',
        '................',
        '................',
        '................',
    ],
    'flatten': [
        '................',
        '..kkkkkkkkkkkk..',
        '..kggggggggggk..',
        '..kkkkkkkkkkkk..',
        '.......kk.......',
        '.......kk.......',
        '................',
        'kkkkkkkkkkkkkkkk',
        'kLLLLLLLLLLLLLLk',
        'kGGGGGGGGGGGGGGk',
        'kssssssssssssssk',
        'kssssssssssssssk',
        'kkkkkkkkkkkkkkkk',
        '................',
        '................',
        '................',
    ],
    'touch': [
        '............kk..',
        '...........kyyk.',
        '..........kyyyk.',
        '.........kyyyk..',
        '........kyyyk...',
        '.......kyyyk....',
        '......kyyyk.....',
        '.....koyyk......',
        '.....kook.......',
        '....kkkk........',
        '...rrr..........',
        '..rrrrr.........',
        '...rrr..........',
        '................',
        '................',
        '................',
    ],
    'grid': [
        '................',
        '.kkkkkkkkkkkkkk.',
        '.kwwwkwwwkwwwwk.',
        '.kwwwkwwwkwwwwk.',
        '.kwwwkwwwkwwwwk.',
        '.kkkkkkkkkkkkkk.',
        '.kwwwkwwwkwwwwk.',
        '.kwwwkwwwkwwwwk.',
        '.kwwwkwwwkwwwwk.',
        '.kkkkkkkkkkkkkk.',
        '.kwwwkwwwkwwwwk.',
        '.kwwwkwwwkwwwwk.',
        '.kwwwkwwwkwwwwk.',
        '.kwwwkwwwkwwwwk.',
        '.kkkkkkkkkkkkkk.',
        '................',
    ],
    'radius': [
        '................',
        '.....kkkkkk.....',
        '...kk......kk...',
        '..k..........k..',
        '.k............k.',
        '.k............k.',
        'k......rr......k',
        'k.....rrrrrrrr.k',
        'k.....rrrrrrrr.k',
        'k......rr......k',
        '.k............k.',
        '.k............k.',
        '..k..........k..',
        '...kk......kk...',
        '.....kkkkkk.....',
        '................',
    ],
    'details': [
        '................',
        '.kkkkkkkkkkkkkk.',
        '.kwwwwwwwwwwwwk.',
        '.kwgggggggwwwwk.',
        '.kwwwwwwwwwwwwk.',
        '.kwggggwwbbbbwk.',
        '.kwwwwwwwwwwwwk.',
        '.kwgggggwbbbbwk.',
        '.kwwwwwwwwwwwwk.',
        '.kwgggwwwbbbbwk.',
        '.kwwwwwwwwwwwwk.',
        '.kwwwwwwkkkkkwk.',
        '.kwwwwwwkcccckk.',
        '.kwwwwwwkkkkkwk.',
        '.kkkkkkkkkkkkkk.',
        '................',
    ],
}


def disabled(colour):
    """The disabled look: the grey of the colour, lightened, half transparent."""
    r, g, b = colour
    grey = int(0.3 * r + 0.59 * g + 0.11 * b)
    light = 128 + grey // 2
    return (light, light, light, 140)


def png(rows, look):
    raw = b''
    for row in rows:
        raw += b'\0'
        for ch in row:
            colour = PALETTE[ch]
            if colour is None:
                raw += bytes((0, 0, 0, 0))
            else:
                raw += bytes(look(colour))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    header = struct.pack('>IIBBBBB', 16, 16, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for key, rows in ICONS.items():
        rows = [row.replace(' ', '.') for row in rows]
        assert len(rows) == 16 and all(len(r) == 16 for r in rows), key
        with open(os.path.join(folder, key + '.png'), 'wb') as f:
            f.write(png(rows, lambda c: c + (255,)))
        with open(os.path.join(folder, key + '_dis.png'), 'wb') as f:
            f.write(png(rows, disabled))


if __name__ == '__main__':
    main()
