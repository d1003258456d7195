#!/usr/bin/python3
"""Independent readers and writer of table files for the round-trip tests.

    dbf_peer.py read-dbfread FILE   -> one line per record, fields joined by |
    dbf_peer.py read-dbf FILE       -> the same through python3-dbf
    dbf_peer.py write FILE          -> a table written by python3-dbf
"""
import datetime
import decimal
import sys


def form(v):
    if v is None or type(v).__name__ in ("NullType", "Null"):
        return "NULL"
    if isinstance(v, bool):
        return "T" if v else "F"
    if isinstance(v, (int, float, decimal.Decimal)):
        return "%.4f" % float(v)
    if isinstance(v, datetime.datetime):
        return v.strftime("%Y-%m-%d %H:%M:%S")
    if isinstance(v, datetime.date):
        return v.strftime("%Y-%m-%d")
    if isinstance(v, (bytes, bytearray)):
        return "0x" + bytes(v).hex()
    return str(v).rstrip(" ").replace("\r", "\\r").replace("\n", "\\n")


def read_dbfread(path):
    import dbfread
    t = dbfread.DBF(path, encoding="cp1251", char_decode_errors="strict")
    names = [f.name for f in t.fields if f.type != "0"]
    print("#" + "|".join(names))
    for rec in t:
        print("|".join(form(rec[n]) for n in names))


def read_dbf(path):
    import dbf
    t = dbf.Table(path, codepage="cp1251")
    t.open(dbf.READ_ONLY)
    names = list(t.field_names)
    print("#" + "|".join(n.upper() for n in names))
    for rec in t:
        vals = []
        for n in names:
            v = rec[n]
            if v is not None and hasattr(v, "_mask") is False and type(v).__name__ in ("Date", "DateTime"):
                v = None if not v else (v._date if hasattr(v, "_date") else v)
            if type(v).__name__ == "Date":
                v = v._date if v else None
            if type(v).__name__ == "DateTime":
                v = v._datetime if v else None
            if type(v).__name__ == "Logical":
                v = bool(v)
            vals.append(form(v))
        print("|".join(vals))
    t.close()


def write(path):
    import dbf
    t = dbf.Table(path,
                  "opt N(5,0) NULL; name C(20); amount N(12,2); qty I; price Y; ratio B; "
                  "day D; stamp T; flag L; note M",
                  dbf_type="vfp", codepage="cp1251")
    t.open(dbf.READ_WRITE)
    t.append((7, "Ромашка ООО", decimal.Decimal("-1234.56"), 42, decimal.Decimal("12.3456"), 0.125,
              datetime.date(2024, 3, 5), datetime.datetime(2024, 3, 5, 13, 45, 7), True,
              "памятка\r\nвторая строка"))
    t.append((dbf.Null, "ёЁ", decimal.Decimal("0.10"), -7, decimal.Decimal("0"), -2.5,
              None, None, False, ""))
    t.close()


if __name__ == "__main__":
    {"read-dbfread": read_dbfread, "read-dbf": read_dbf, "write": write}[sys.argv[1]](sys.argv[2])
