#!/usr/bin/python3
"""Checks every line of a JSON Lines file against the suite's schema.

Usage: validate_json_lines.py SCHEMA FILE
Prints each failing line (its number, the place in it and the error) and exits 1 when any line
fails, 2 when the schema or the file cannot be read. An integer is a JSON number written without
a fraction or exponent: a count written as 12.0 is refused, as the lines never write one so."""
import json
import sys

import jsonschema


def strict_integer(checker, instance):
    return isinstance(instance, int) and not isinstance(instance, bool)


def said(error):
    """The error's message, or for one that would repeat a whole object, the rule it broke."""
    if len(error.message) <= 300:
        return error.message
    rule = "/".join(str(p) for p in error.relative_schema_path)
    return f"breaks the schema's {error.validator} at {rule}"


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as f:
            schema = json.load(f)
        with open(argv[2], encoding="utf-8") as f:
            lines = f.read().splitlines()
    except (OSError, ValueError) as e:
        print(f"cannot read: {e}", file=sys.stderr)
        return 2
    base = jsonschema.validators.validator_for(schema)
    base.check_schema(schema)
    checker = base.TYPE_CHECKER.redefine("integer", strict_integer)
    validator = jsonschema.validators.extend(base, type_checker=checker)(schema)
    failed = 0
    for number, line in enumerate(lines, 1):
        try:
            record = json.loads(line)
        except ValueError as e:
            print(f"line {number}: not JSON: {e}")
            failed += 1
            continue
        # The deepest first: a failing part also leaves its parents with unevaluated fields.
        errors = sorted(validator.iter_errors(record), key=lambda e: -len(e.absolute_path))
        for e in errors:
            place = "/".join(str(p) for p in e.absolute_path) or "(the line)"
            print(f"line {number}: {place}: {said(e)}")
        failed += bool(errors)
    if not lines:
        print("no lines")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
