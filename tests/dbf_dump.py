#!/usr/bin/python3
"""Prints the live records of a dBase table as a JSON list of objects, read by dbfread."""
import json
import sys

from dbfread import DBF

table = DBF(sys.argv[1], encoding=sys.argv[2] if len(sys.argv) > 2 else 'cp852',
            char_decode_errors='strict')
print(json.dumps([dict(record) for record in table]))
