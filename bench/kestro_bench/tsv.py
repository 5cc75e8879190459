"""The tab-separated tables the bench writes and reads: one row a line,
each field as it is."""

import csv

# Never quoted nor escaped: a formula may hold " or \ (Spin's /\ and \/)
# and must come out verbatim.  A field with a tab or a line break cannot be
# written this way, and csv refuses it rather than break the row.
DIALECT = {"delimiter": "\t", "quoting": csv.QUOTE_NONE, "quotechar": None,
           "lineterminator": "\n"}


def write_tsv(path, header, rows):
    """The header and the rows to path; None is an empty field."""
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, **DIALECT)
        w.writerow(header)
        w.writerows(rows)


def read_tsv(lines):
    """The fields of each of lines (a file opened with newline="", or a list
    of strings); an empty line gives []."""
    return csv.reader(lines, **DIALECT)
