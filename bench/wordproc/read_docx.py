"""Reads a .docx the way the engine's benchmark pass does: every paragraph's
text and style, every table's grid and cell texts (python-docx)."""
import sys

import docx

d = docx.Document(sys.argv[1])
chars = 0
for p in d.paragraphs:
    chars += len(p.text)
    _ = p.style.name
for t in d.tables:
    _ = len(t.columns)
    for row in t.rows:
        for cell in row.cells:
            chars += len(cell.text)
print(chars)
