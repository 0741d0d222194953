# Prints what python3-dbf reads from a dBASE data file, one line per record,
# fields separated by tabs, in a canonical text: C stripped of blanks and cut at a zero byte, N as a number
# ("" when blank), D as YYYYMMDD ("" when blank), L as T/F ("" when
# unknown), M as "<memo>". The first line is the record count.
import sys

import dbf

table = dbf.Table(sys.argv[1])
table.open(dbf.READ_ONLY)
kinds = [chr(table.field_info(name)[0]) for name in table.field_names]
print(len(table))
for record in table:
    out = []
    for kind, value in zip(kinds, record):
        if kind == 'M':
            out.append('<memo>')
        elif value is None:
            out.append('')
        elif kind == 'C':
            # a C string: up to its first zero byte
            out.append(value.strip(' ').split('\0')[0])
        elif kind == 'D':
            out.append(value.strftime('%Y%m%d'))
        elif kind == 'L':
            out.append('T' if value else 'F')
        else:
            out.append(repr(float(value)))
    print('\t'.join(out))
table.close()
