#!/usr/bin/python3
"""Prints an .xlsx workbook as JSON for the tests: per sheet its name, frozen cell, column
widths and every cell with its type as the reader sees it ("n" number, "s" text)."""
import json
import sys

import openpyxl


def main(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        cells = []
        for row in ws.iter_rows():
            for c in row:
                if c.value is None:
                    continue
                kind = "n" if isinstance(c.value, (int, float)) else "s"
                cells.append({"row": c.row, "col": c.column, "type": kind, "value": c.value,
                              "format": c.number_format, "bold": bool(c.font.b)})
        widths = {k: v.width for k, v in ws.column_dimensions.items() if v.width}
        sheets.append({"name": ws.title, "freeze": ws.freeze_panes, "widths": widths,
                       "cells": cells})
    json.dump({"title": book.properties.title, "sheets": sheets}, sys.stdout,
              ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
