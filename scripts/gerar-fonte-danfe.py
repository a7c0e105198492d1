#!/usr/bin/python3
"""Builds resources/danfe/DANFeSans.ttf, the font of the receipt template.

    /usr/bin/python3 scripts/gerar-fonte-danfe.py [ORIGEM.ttf] [DESTINO.ttf]

Debian's python3-fonttools is needed only to run this script, never to build
the program: the font it writes is committed.

The source is DejaVu Sans (fonts-dejavu-core).  The copy keeps the characters
a receipt prints (Latin-1, Latin Extended-A and common punctuation), without
hinting programs or layout tables, under a family name of its own with one
regular face.  Each of these choices makes a PDF cheaper: the PDF writer
embeds every face a page uses and, for each, walks the font's character map
and loads every glyph it keeps; bold text is drawn from the regular face, so
one subset serves the whole receipt.  The character map is a single
trimmed table (format 6), which answers a look-up without a search: the PDF
writer asks it for all 65,536 characters of the basic plane on every PDF.
A character outside the copy is taken
from the system's fonts, so any text still prints.

The licence of the source allows modified copies under another name
(resources/danfe/LICENCA-DANFeSans.txt).
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

FAMILIA = "DANFe Sans"
ORIGEM = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
DESTINO = "resources/danfe/DANFeSans.ttf"

CARACTERES = (
    list(range(0x20, 0x7F))  # Basic Latin
    + list(range(0xA0, 0x180))  # Latin-1 Supplement, Latin Extended-A
    + [0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E,
       0x2022, 0x2026, 0x2030, 0x2039, 0x203A, 0x20AC, 0x2116, 0x2122]
)


def main():
    origem = sys.argv[1] if len(sys.argv) > 1 else ORIGEM
    destino = sys.argv[2] if len(sys.argv) > 2 else DESTINO

    opcoes = subset.Options()
    opcoes.hinting = False
    opcoes.layout_features = []
    opcoes.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    opcoes.notdef_outline = True
    opcoes.glyph_names = False
    opcoes.drop_tables += ["FFTM", "GSUB", "GPOS", "GDEF", "kern"]

    fonte = TTFont(origem, recalcTimestamp=False)
    recorte = subset.Subsetter(opcoes)
    recorte.populate(unicodes=CARACTERES)
    recorte.subset(fonte)

    mapa = fonte.getBestCmap()
    tabela = CmapSubtable.newSubtable(6)
    tabela.platformID, tabela.platEncID, tabela.language = 3, 1, 0
    tabela.cmap = dict(mapa)
    fonte["cmap"].tables = [tabela]

    nomes = fonte["name"]
    novos = {1: FAMILIA, 2: "Regular", 3: FAMILIA + " Regular", 4: FAMILIA,
             6: FAMILIA.replace(" ", "") + "-Regular"}
    for registro in nomes.names:
        if registro.nameID in novos:
            registro.string = novos[registro.nameID]
    fonte.save(destino, reorderTables=True)


if __name__ == "__main__":
    main()
