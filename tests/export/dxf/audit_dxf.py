"""Audits a drawing written by the DXF export: loads it with ezdxf, runs its audit and
fails on any audit error or repair, or when the model space does not hold exactly the
expected number of entities (ezdxf drops entities it cannot use, such as an image
whose definition is missing, without calling it an error).

    python3 audit_dxf.py <file.dxf> <expected entity count>
"""
import sys

import ezdxf


def main():
    path, expected = sys.argv[1], int(sys.argv[2])
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    for error in auditor.errors:
        print("error:", error.message)
    for fix in auditor.fixes:
        print("fix:", fix.message)
    entities = list(doc.modelspace())
    kinds = sorted({e.dxftype() for e in entities})
    print("version", doc.dxfversion, "entities", len(entities), "kinds", " ".join(kinds))
    if auditor.has_errors or auditor.has_fixes:
        return 1
    if len(entities) != expected:
        print("expected", expected, "entities")
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
