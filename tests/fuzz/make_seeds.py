#!/usr/bin/env python3
"""Writes the seed corpus of the wire fuzz targets (run once; the seeds are committed)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
PREFIX = {'INF': 1, 'STR': 2, 'INT': 3}


def fid(name):
    return PREFIX[name[:3]] << 16 | int(name[3:])


def text(name, value):
    return struct.pack('<II', fid(name), len(value)) + value


def integer(name, value):
    return struct.pack('<Ii', fid(name), value)


def buffer(*entries):
    return struct.pack('<I', len(entries)) + b''.join(entries)


def header(kind, body, call_id=1):
    return b'MOXW' + bytes([1, kind, 0, 0]) + struct.pack('<II', len(body), call_id) + body


def request(service, fields, flags=8):
    return header(1, struct.pack('<IB', flags, len(service)) + service + fields)


def reply(status, error, fields):
    return header(2, struct.pack('<B3xi', status, error) + fields)


HEAD = [text('INF002', b'7059'), text('INF002', '가나다'.encode('cp949')),
        text('INF002', b'DELM'), text('INF003', b'MOXET250Q'), text('INF001', b'S01')]
REQ = buffer(*HEAD, text('STR001', b'20240101'), text('STR002', b'001'))
ROWS = buffer(integer('INT100', 2), integer('INT101', 1), text('STR102', '합계'.encode('cp949')),
              integer('INT101', 2), text('STR102', b''), integer('INT103', -1),
              text('INF014', b'SELECT 1'))

FRAMES = {
    'request': request(b'MOXET250Q', REQ),
    'request_empty': request(b'ECHO', buffer()),
    'reply_rows': reply(0, 0, ROWS),
    'reply_failure': reply(1, 0, buffer(text('INF012', '테스트 실패'.encode('cp949')))),
    'reply_error': reply(2, 6, buffer()),
    'truncated': request(b'MOXET250Q', REQ)[:40],
    'two_gib': b'MOXW\x01\x01\x00\x00\x00\x00\x00\x80\x01\x00\x00\x00',
    'garbage': bytes(range(64)),
}
BUFFERS = {
    'empty': buffer(),
    'header': buffer(*HEAD),
    'rows': ROWS,
    'count_lies': struct.pack('<I', 1000) + HEAD[0],
    'length_lies': struct.pack('<III', 1, fid('STR001'), 0x7FFFFFFF) + b'abc',
    'bad_id': buffer(struct.pack('<II', 0x90001, 0)),
}

for folder, seeds in (('frame', FRAMES), ('field_buffer', BUFFERS)):
    os.makedirs(os.path.join(HERE, 'corpus', folder), exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(HERE, 'corpus', folder, name + '.bin'), 'wb') as f:
            f.write(data)
