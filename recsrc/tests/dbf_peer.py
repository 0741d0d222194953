# python3-dbf as the peer of the record source's dBASE reading.
#
#   dbf_peer.py write KIND CODEPAGE PATH
#       writes a table of KIND (db3: dBASE III with a .DBT, fp: FoxPro with
#       a .FPT, vfp: Visual FoxPro with a .FPT) in code page CODEPAGE (437,
#       850, 1252): every field type the kind has, memos of none, a few and
#       several blocks of text, umlauts, blank values. KIND db4, which
#       python3-dbf does not write: its db3 table is written beside PATH
#       (PATH without .dbf, then _db3.dbf) and PATH is the same table as
#       dBASE IV stores it (version 0x8B, its memos in dBASE IV blocks of
#       512 bytes with their length headers); check that with the db3 one.
#   dbf_peer.py check PATH OURS
#       compares what the record source read (OURS: one line per field,
#       "recno<TAB>name<TAB>hex of the UTF-8 text") with what python3-dbf
#       reads; prints each difference and exits 1 when there is one.
import datetime
import decimal
import sys

import dbf

SPECS = {
    'db3': 'NAME C(20); PRICE N(9,2); DAY D; OK L; NOTE M',
    'fp': 'NAME C(20); PRICE N(9,2); RATE F(10,3); DAY D; OK L; NOTE M',
    'vfp': 'NAME C(20); PRICE N(9,2); DAY D; OK L; NOTE M; QTY I; COST Y; WHEN T; RATIO B',
}

NOTES = [
    'Müsli mit Nüssen, 500 g',
    '',
    'Zeile eins\r\nZeile zwei: Größe XL\r\nÉté',
    'Lang: ' + 'Käse und Brötchen. ' * 120,  # several blocks of every memo format
    'x' * 200,
]


def write(kind, codepage, path):
    table = dbf.Table(path, SPECS[kind], dbf_type=kind, codepage='cp%s' % codepage)
    table.open(dbf.READ_WRITE)
    for r in range(12):
        note = NOTES[r % len(NOTES)]
        values = {
            'name': '' if r == 5 else ('Bézier Müller %d' % r),
            'price': None if r == 4 else (r * 37.25 - 150),
            'day': None if r == 3 else datetime.date(1999 + r, 1 + r % 12, 1 + r * 2),
            'ok': [True, False, None][r % 3],
            'note': note,
        }
        if kind == 'fp':
            values['rate'] = None if r == 6 else (r - 6) / 8.0
        if kind == 'vfp':
            values['qty'] = r * 1000 - 4000
            values['cost'] = decimal.Decimal('%d.%04d' % (r * 3 - 10, r * 7)) if r >= 4 else decimal.Decimal('-2.5000')
            values['when'] = None if r == 7 else datetime.datetime(2020, 2, 29, r, r * 4, r * 5)
            values['ratio'] = r / 3.0 - 1
        table.append(values)
    table.close()


def write_db4(codepage, path):
    """The db3 table beside path, then path as dBASE IV with its .DBT."""
    import struct
    original = path[:-4] + '_db3.dbf'
    write('db3', codepage, original)
    table = dbf.Table(original)
    table.open(dbf.READ_ONLY)
    notes = [record['note'] for record in table]
    table.close()
    data = bytearray(open(original, 'rb').read())
    data[0] = 0x8B
    header_length, record_length = struct.unpack_from('<HH', data, 8)
    # The memo field's offset in the record: the fields before NOTE.
    offset, at = 1, 32
    while data[at] != 0x0D:
        name = bytes(data[at:at + 11]).split(b'\0')[0]
        if name == b'NOTE':
            break
        offset += data[at + 16]
        at += 32
    memo = bytearray(512)
    struct.pack_into('<H', memo, 20, 512)
    for r, note in enumerate(notes):
        field = header_length + r * record_length + offset
        if not note:
            data[field:field + 10] = b' ' * 10
            continue
        block = len(memo) // 512
        text = note.encode('cp%s' % codepage)
        memo += b'\xff\xff\x08\x00' + struct.pack('<I', len(text) + 8) + text
        memo += b'\0' * (-len(memo) % 512)
        data[field:field + 10] = b'%10d' % block
    struct.pack_into('<I', memo, 0, len(memo) // 512)
    open(path, 'wb').write(data)
    open(path[:-4] + '.dbt', 'wb').write(memo)


def canonical(kind, value):
    """A python3-dbf value as the record source's text."""
    if value is None:
        return ''
    if kind in 'CM':
        return value.strip(' ') if kind == 'C' else value
    if kind == 'L':
        return value
    if kind == 'D':
        return value.strftime('%Y%m%d')
    if kind == 'T':
        return value.strftime('%Y%m%d %H:%M:%S')
    return value


def ours_value(kind, text):
    if kind in 'NFIYB':
        if text == '':
            return None if kind in 'NF' else 0
        return decimal.Decimal(text) if kind == 'Y' else float(text)
    if kind == 'L':
        return {'T': True, 't': True, 'Y': True, 'y': True, 'F': False, 'f': False, 'N': False, 'n': False}.get(text)
    return text


def check(path, ours_path):
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    kinds = {name: chr(table.field_info(name)[0]) for name in table.field_names}
    ours = {}
    with open(ours_path, encoding='ascii') as f:
        for line in f:
            recno, name, text = line.rstrip('\n').split('\t')
            ours[(int(recno), name.lower())] = bytes.fromhex(text).decode('utf-8')
    bad = 0
    seen = 0
    for recno, record in enumerate(table, 1):
        for name in table.field_names:
            kind = kinds[name]
            theirs = record[name]
            mine = ours.get((recno, name))
            seen += 1
            if mine is None:
                print('record %d %s: not read' % (recno, name))
                bad += 1
                continue
            if kind in 'NFIB':
                same = (theirs is None and mine == '') or (
                    theirs is not None and mine != '' and abs(float(mine) - float(theirs)) < 1e-9)
            elif kind == 'Y':
                same = decimal.Decimal(mine) == theirs
            elif kind == 'L':
                same = ours_value(kind, mine) == theirs
            else:
                same = mine == canonical(kind, theirs)
            if not same:
                print('record %d %s (%s): ours %r, python3-dbf %r' % (recno, name, kind, mine[:80], theirs))
                bad += 1
    table.close()
    if seen != len(ours):
        print('%d fields read, python3-dbf has %d' % (len(ours), seen))
        bad += 1
    return 1 if bad else 0


if __name__ == '__main__':
    if sys.argv[1] == 'write' and sys.argv[2] == 'db4':
        write_db4(sys.argv[3], sys.argv[4])
    elif sys.argv[1] == 'write':
        write(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(check(sys.argv[2], sys.argv[3]))
