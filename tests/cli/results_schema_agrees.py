# The results schema is a valid JSON Schema, and Debian's jsonschema judges the results documents
# of the workbench's table of cases (and a run document) as the workbench's own validator does:
# the table's schema_valid, which the C++ suite checks against that validator.
# Usage: results_schema_agrees.py SCHEMA CASES RUN_JSON; exit 77 (skipped) without jsonschema.
import json
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed: skipped")
    sys.exit(77)

with open(sys.argv[1]) as f:
    schema = json.load(f)
with open(sys.argv[2]) as f:
    cases = json.load(f)["cases"]
with open(sys.argv[3]) as f:
    cases.append({"name": "a run document", "document": json.load(f), "schema_valid": True})

jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
wrong = [c["name"] for c in cases if validator.is_valid(c["document"]) != c["schema_valid"]]
for name in wrong:
    print("jsonschema judges otherwise:", name)
print(f"{len(cases) - len(wrong)} of {len(cases)} documents judged alike")
sys.exit(1 if wrong else 0)
