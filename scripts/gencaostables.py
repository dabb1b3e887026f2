#!/usr/bin/env python3
"""Builds the CAOS command tables, the dialects and the numbered dispatch from commands.def.

    gencaostables.py DEF                                   check DEF only
    gencaostables.py DEF --header H --tables T             handler declarations and tables
    gencaostables.py DEF --dispatch D [HANDLER_SOURCES...] dispatch table and fallbacks

The format of DEF is described at its top. Everything the tables hold beyond the rows is
computed here:

- Stack delta: 0 for a command, 1 for an expression, minus each argument that is not a
  variable, minus the hidden number of the numbered variables; "delta=" overrides.
- Cost: 0 for expressions and keywords; 1 for commands unless a %free line lists them
  for that dialect; "cost=" overrides.
- Dispatch numbers: one per handler function, 2 being the empty handler k_KEYWORD shared
  by the keywords and by every entry without a setter. Handlers come in blocks by the
  oldest dialect that uses them (c1, then c2, then c3 and cv, then sm alone); inside a
  block commands come before expressions, each ordered by CAOS name, and an assignable
  expression is followed directly by its setter, whose number is therefore the
  expression's number + 1. Synonyms ("c_DBGM=c_DBG_OUTS") share the number of their
  handler.
- Handler names: the names in DEF, checked against this rule: c_ (command), v_
  (expression) or s_ (setter), then the CAOS name of one of the handler's rows with
  blanks turned into "_" and every character that C++ does not allow in a name left out
  ("NEW: SIMP" NEW_SIMP, "MESG WRT+" MESG_WRT, "F**K" FK), then an optional dialect
  suffix such as _c2 or _c1_c2. The setter of v_X is s_X unless "setter=" says
  otherwise; a keyword's handler name is k_ and its word by the same rule ("STM#" k_STM).
- Definitions: every handler and setter must be defined by one of HANDLER_SOURCES (a
  definition is "void NAME(caosVM& ...) {" outside comments), except a handler whose row
  forwards it to another ("forward="): its generated body calls that handler. A handler
  that no source defines is reported as "DEF: NAME (CAOS NAME) has no definition" with
  exit code 1, so the build fails.

A malformed DEF is reported as "DEF:LINE: message" on the error stream with exit code 1.
"""

import os
import re
import sys

DIALECTS = ("c1", "c2", "c3", "cv", "sm")
DIALECT_GROUPS = {"all": DIALECTS, "c2e": ("c3", "cv", "sm")}
# Handlers are numbered in blocks by the oldest game that uses them.
GENERATION = {"c1": 0, "c2": 1, "c3": 2, "cv": 2, "sm": 3}

ARG_KINDS = {
    "any": "CI_ANYVALUE",
    "decimal": "CI_NUMERIC",
    "string": "CI_STRING",
    "agent": "CI_AGENT",
    "variable": "CI_VARIABLE",
    "bytestring": "CI_BYTESTR",
    "vector": "CI_VECTOR",
    "bareword": "CI_BAREWORD",
}
RESULT_KINDS = {k: v for k, v in ARG_KINDS.items() if k != "bareword"}
ARG_LETTERS = {
    "CI_ANYVALUE": "A",
    "CI_NUMERIC": "D",
    "CI_STRING": "S",
    "CI_AGENT": "G",
    "CI_VARIABLE": "V",
    "CI_BYTESTR": "B",
    "CI_VECTOR": "E",
    "CI_BAREWORD": "W",
    "CI_SUBCOMMAND": "K",
}

# Two-word keys that the compiler looks up as a whole instead of word by word: FACE in an
# argument is "face int" where a number is wanted and "face string" elsewhere.
WHOLE_KEYS = {"expr face int", "expr face string"}

UNCHECKED = 2147483647
EMPTY_HANDLER_NUMBER = 2
EMPTY_HANDLER = "k_KEYWORD"

IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
DIALECT_SUFFIX = re.compile(r"(_(?:c1|c2|c3|cv|sm))+$")
CAOS_WORD = re.compile(r"^[A-Za-z0-9_:#$*!+]+$")


class DefError(Exception):
    def __init__(self, line, message):
        super().__init__(message)
        self.line = line
        self.message = message


class Row:
    """One line of the table source: an entry of one or more dialects."""

    def __init__(self, line):
        self.line = line
        self.kind = None  # "cmd" or "expr"
        self.name = None  # as CAOS writes it: "NEW: SIMP", "VAxx"
        self.dialects = ()
        self.keyword = False
        self.handler = None  # the name the entry shows
        self.function = None  # the handler that runs (differs for synonyms)
        self.forward = None
        self.setter = None
        self.hidden = False
        self.delta = None
        self.cost = None
        self.argc = None
        self.args = []  # (name, CI code name)
        self.result = None  # CI code name of an expression's value
        self.doc = None

    @property
    def key(self):
        return self.kind + " " + self.name.lower()


class Function:
    """A handler function with its dispatch number, and its setter if it has one."""

    def __init__(self, name):
        self.name = name
        self.rows = []
        self.setter = None
        self.forward = None
        self.number = None
        self.setter_number = None

    def first_row(self):
        return min(self.rows, key=lambda r: r.line)


def handler_base(name):
    """The part of a handler name that CAOS names: "NEW: SIMP" gives NEW_SIMP, "SAY$" SAY."""
    return re.sub(r"[^A-Za-z0-9_]", "", name.replace(" ", "_"))


def names_match(handler, rows):
    """Whether the handler name, past its prefix and without a dialect suffix, is a row's base."""
    base = DIALECT_SUFFIX.sub("", handler[2:])
    return any(handler_base(r.name) == base for r in rows)


def parse_dialects(text, line):
    result = []
    for word in text.split():
        if word in DIALECT_GROUPS:
            result.extend(DIALECT_GROUPS[word])
        elif word in DIALECTS:
            result.append(word)
        else:
            raise DefError(line, f'unknown dialect "{word}"')
    if not result:
        raise DefError(line, "no dialects given")
    if len(set(result)) != len(result):
        raise DefError(line, "a dialect is named twice")
    return tuple(d for d in DIALECTS if d in result)


def parse_name(text, line):
    words = text.split()
    if len(words) not in (1, 2) or not all(CAOS_WORD.match(w) for w in words):
        raise DefError(line, f'"{text}" is not a CAOS name of one or two words')
    return " ".join(words)


def unescape_doc(text, line):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            if i + 1 >= len(text) or text[i + 1] not in "n\\":
                raise DefError(line, 'only "\\n" and "\\\\" may follow a backslash in documentation')
            out.append("\n" if text[i + 1] == "n" else "\\")
            i += 2
        elif 32 <= ord(c) < 127:
            out.append(c)
            i += 1
        else:
            raise DefError(line, f"documentation holds the character {c!r}; only printable ASCII is allowed")
    return "".join(out)


def parse_handler_field(row, text):
    words = text.split()
    if not words:
        raise DefError(row.line, "no handler given")
    prefix = "c_" if row.kind == "cmd" else "v_"
    shown, _, runs = words[0].partition("=")
    for name in (shown, runs) if runs else (shown,):
        if not IDENTIFIER.match(name) or not name.startswith(prefix):
            raise DefError(row.line, f'handler "{name}" must be a C++ name starting with {prefix}')
    row.handler = shown
    row.function = runs or shown
    for option in words[1:]:
        key, eq, value = option.partition("=")
        if key == "hidden" and not eq:
            row.hidden = True
        elif key in ("forward", "setter") and eq:
            want = "c_" if key == "forward" else "s_"
            if not IDENTIFIER.match(value) or not value.startswith(want):
                raise DefError(row.line, f'{key} "{value}" must be a C++ name starting with {want}')
            setattr(row, key, value)
        elif key == "delta" and eq:
            if value == "unchecked":
                row.delta = UNCHECKED
            else:
                row.delta = parse_int(value, row.line, "delta")
        elif key in ("cost", "argc") and eq:
            number = parse_int(value, row.line, key)
            if number < 0:
                raise DefError(row.line, f"{key} must not be negative")
            setattr(row, key, number)
        else:
            raise DefError(row.line, f'unknown handler option "{option}"')


def parse_int(text, line, what):
    if not re.match(r"^-?[0-9]+$", text):
        raise DefError(line, f'{what} "{text}" is not a number')
    return int(text)


def parse_args(row, text):
    if text == "-":
        return
    for word in text.split():
        name, colon, kind = word.partition(":")
        if not colon or not IDENTIFIER.match(name):
            raise DefError(row.line, f'argument "{word}" is not written name:kind')
        if kind not in ARG_KINDS:
            raise DefError(row.line, f'argument "{name}" has unknown kind "{kind}"')
        row.args.append((name, ARG_KINDS[kind]))


def parse_row(line, text):
    fields = [f.strip() for f in text.split("|")]
    row = Row(line)
    kind, _, name = fields[0].partition(" ")
    if kind not in ("cmd", "expr"):
        raise DefError(line, f'a row starts with cmd or expr, not "{kind}"')
    row.kind = kind
    row.name = parse_name(name, line)
    if len(fields) == 3 and fields[2] == "keyword":
        row.dialects = parse_dialects(fields[1], line)
        row.keyword = True
        if " " in row.name:
            raise DefError(line, "a namespace keyword is one word")
        row.handler = row.function = "k_" + re.sub(r"[^A-Za-z0-9]", "", row.name).upper()
        return row
    if len(fields) != 6:
        raise DefError(line, f"expected 6 fields separated by |, found {len(fields)}")
    row.dialects = parse_dialects(fields[1], line)
    parse_handler_field(row, fields[2])
    parse_args(row, fields[3])
    if kind == "cmd":
        if fields[4] != "-":
            raise DefError(line, 'a command has no result: write "-"')
    elif fields[4] not in RESULT_KINDS:
        raise DefError(line, f'unknown result kind "{fields[4]}"')
    else:
        row.result = RESULT_KINDS[fields[4]]
    row.doc = unescape_doc(fields[5], line) if fields[5] else None

    variable = row.result == "CI_VARIABLE"
    if row.setter and not variable:
        raise DefError(line, "only an expression whose result is a variable has a setter")
    if row.hidden and (not variable or row.args):
        raise DefError(line, "a hidden number belongs to a variable expression without arguments")
    if row.argc is not None and row.args:
        raise DefError(line, "argc is only for entries without an argument list")
    if row.forward and (kind != "cmd" or row.function != row.handler):
        raise DefError(line, "only a command that is not a synonym can forward")
    if row.function != row.handler and (row.setter or row.forward):
        raise DefError(line, "a synonym takes its setter from the handler it runs")
    return row


def parse_free(line, text):
    head, colon, names = text[len("%free") :].partition(":")
    if not colon:
        raise DefError(line, '%free is written "%free DIALECTS: NAME, NAME"')
    dialects = parse_dialects(head, line)
    result = [parse_name(n.strip(), line) for n in names.split(",")]
    return (line, dialects, result)


class Tables:
    def __init__(self, path):
        self.path = path
        self.rows = []
        self.free = []
        self.functions = {}
        self.setters = {}  # setter name -> Function
        self.highest = 0
        errors = []
        with open(path, encoding="utf-8") as f:
            for number, text in enumerate(f, 1):
                text = text.rstrip("\n")
                stripped = text.strip()
                if not stripped or stripped.startswith("#"):
                    continue
                try:
                    if stripped.startswith("%free"):
                        self.free.append(parse_free(number, stripped))
                    elif stripped.startswith("%"):
                        raise DefError(number, f'unknown directive "{stripped.split()[0]}"')
                    else:
                        self.rows.append(parse_row(number, stripped))
                except DefError as e:
                    errors.append(e)
        if not errors:
            try:
                self.check_and_link()
            except DefError as e:
                errors.append(e)
        if errors:
            raise DefErrors(errors)

    def check_and_link(self):
        seen = {}
        for row in self.rows:
            for d in row.dialects:
                other = seen.get((row.key, d))
                if other:
                    raise DefError(row.line, f'"{row.key}" is already in {d} (line {other.line})')
                seen[(row.key, d)] = row
        self.by_key = seen
        for row in self.rows:
            if " " in row.name and row.key not in WHOLE_KEYS:
                first = row.kind + " " + row.name.split(" ")[0].lower()
                for d in row.dialects:
                    if (first, d) not in seen:
                        raise DefError(row.line, f'"{row.key}" needs an entry "{first}" in {d}')

        for row in self.rows:
            if row.keyword or row.function != row.handler:
                continue
            fn = self.functions.setdefault(row.function, Function(row.function))
            fn.rows.append(row)
        for row in self.rows:
            if row.keyword or row.function == row.handler:
                continue
            fn = self.functions.get(row.function)
            if fn is None:
                raise DefError(row.line, f"{row.handler} runs {row.function}, which no row defines")
            if row.handler in self.functions:
                raise DefError(row.line, f"{row.handler} is a handler of its own and cannot be a synonym")
            fn.rows.append(row)

        for row in self.rows:
            if not row.keyword and row.handler != row.function and not names_match(row.handler, [row]):
                raise DefError(row.line, f'handler {row.handler} does not fit the name "{row.name}"')
        for fn in self.functions.values():
            if not names_match(fn.name, fn.rows):
                raise DefError(fn.first_row().line, f"handler {fn.name} fits the name of none of its rows")
            for row in fn.rows:
                if row.forward:
                    if fn.forward and fn.forward != row.forward:
                        raise DefError(row.line, f"{fn.name} forwards to two handlers")
                    fn.forward = row.forward
                if row.setter:
                    if fn.setter and fn.setter != row.setter:
                        raise DefError(row.line, f"{fn.name} has two setters")
                    fn.setter = row.setter
            if fn.setter is None and any(r.result == "CI_VARIABLE" for r in fn.rows):
                fn.setter = "s_" + fn.name[2:]
            if fn.setter and not names_match(fn.setter, fn.rows):
                raise DefError(fn.first_row().line, f"setter {fn.setter} fits the name of none of the rows of {fn.name}")
            if fn.forward:
                target = self.functions.get(fn.forward)
                if target is None or target is fn or not target.name.startswith("c_"):
                    raise DefError(fn.first_row().line, f"{fn.name} forwards to {fn.forward}, which is no other command")
        for fn in self.functions.values():
            if fn.setter:
                if fn.setter in self.setters:
                    raise DefError(fn.first_row().line, f"setter {fn.setter} is used twice")
                self.setters[fn.setter] = fn

        for line, dialects, names in self.free:
            for name in names:
                for d in dialects:
                    row = self.by_key.get(("cmd " + name.lower(), d))
                    if row is None or row.keyword:
                        raise DefError(line, f'%free names "{name}", which is no command of {d}')
        self.free_set = {("cmd " + n.lower(), d) for _, ds, ns in self.free for n in ns for d in ds}
        self.number_functions()

    def number_functions(self):
        def order(fn):
            generation = min(GENERATION[d] for r in fn.rows for d in r.dialects)
            name = min(
                r.name.lower() for r in fn.rows if any(GENERATION[d] == generation for d in r.dialects)
            )
            return (generation, 0 if fn.name.startswith("c_") else 1, name, fn.name)

        number = 1
        for fn in sorted(self.functions.values(), key=order):
            # The setter must follow its expression, and 2 is taken by the empty handler.
            if number == EMPTY_HANDLER_NUMBER or (fn.setter and number + 1 == EMPTY_HANDLER_NUMBER):
                number = EMPTY_HANDLER_NUMBER + 1
            fn.number = number
            number += 1
            if fn.setter:
                fn.setter_number = number
                number += 1
        self.highest = max(number - 1, EMPTY_HANDLER_NUMBER)

    # --- entries -------------------------------------------------------------------------

    def table(self, dialect):
        rows = [r for r in self.rows if dialect in r.dialects]
        return sorted(rows, key=lambda r: r.key.encode("latin-1"))

    def entry(self, row, dialect):
        """The fields of one cmdinfo record, in declaration order."""
        if row.keyword:
            lower = row.name.lower()
            return dict(
                dispatch=EMPTY_HANDLER_NUMBER,
                setter=EMPTY_HANDLER_NUMBER,
                key=row.key,
                handler=row.handler,
                name=lower,
                full=lower,
                doc="",
                argc=1,
                delta=UNCHECKED,
                args=["CI_SUBCOMMAND"],
                ret="CI_COMMAND" if row.kind == "cmd" else "-1",
                cost=0,
            )
        fn = self.functions[row.function]
        if row.delta is not None:
            delta = row.delta
        else:
            delta = (0 if row.kind == "cmd" else 1) - sum(1 for _, k in row.args if k != "CI_VARIABLE")
            if row.hidden:
                delta -= 1
        if row.cost is not None:
            cost = row.cost
        elif row.kind == "expr" or (row.key, dialect) in self.free_set:
            cost = 0
        else:
            cost = 1
        variable = row.result == "CI_VARIABLE"
        return dict(
            dispatch=fn.number,
            setter=fn.setter_number if variable else EMPTY_HANDLER_NUMBER,
            key=row.key,
            handler=row.handler,
            name=row.name.split(" ")[-1].lower(),
            full=row.name.upper(),
            doc=None if row.doc is None else row.doc + "\n",
            argc=row.argc if row.argc is not None else len(row.args),
            delta=delta,
            args=[k for _, k in row.args],
            ret="CI_COMMAND" if row.kind == "cmd" else row.result,
            cost=cost,
        )


class DefErrors(Exception):
    def __init__(self, errors):
        super().__init__("\n".join(e.message for e in errors))
        self.errors = sorted(errors, key=lambda e: e.line)


# --- output --------------------------------------------------------------------------------


def c_string(text):
    if text is None:
        return "nullptr"
    out = ['"']
    for c in text:
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "\n":
            out.append("\\n")
        elif 32 <= ord(c) < 127:
            out.append(c)
        else:
            raise ValueError(f"unexpected character {c!r} in {text!r}")
    out.append('"')
    return "".join(out)


def generated_banner(what, source):
    return f"// {what}\n// Generated by scripts/gencaostables.py from {os.path.basename(source)}; do not edit.\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def caos_names(fn):
    """The CAOS names and dialects of a handler, for comments."""
    parts = []
    for row in sorted(fn.rows, key=lambda r: r.line):
        parts.append(f"{row.name.upper()} ({' '.join(row.dialects)})")
    return ", ".join(dict.fromkeys(parts))


def write_header(t, path):
    out = [generated_banner("Declarations of every CAOS handler that the command tables name.", t.path)]
    out.append("#pragma once\n\nclass caosVM;\n\n")
    out.append(f"/// The highest dispatch number: dispatchCAOS accepts 1 to this.\nconstexpr int caosDispatchCount = {t.highest};\n\n")
    out.append("/// The empty handler (number 2) of namespace keywords and of entries without a setter.\n")
    out.append(f"void {EMPTY_HANDLER}(caosVM& vm);\n\n")
    for fn in sorted(t.functions.values(), key=lambda f: f.number):
        out.append(f"void {fn.name}(caosVM& vm); // {caos_names(fn)}\n")
        if fn.setter:
            out.append(f"void {fn.setter}(caosVM& vm); // assignment to {fn.first_row().name.upper()}\n")
    write_if_changed(path, "".join(out))


def write_tables(t, path):
    out = [generated_banner("The command tables of the five CAOS dialects and the dialect lookup.", t.path)]
    out.append('#include "caos/dialect.h"\n\nnamespace {\n\n')
    entries = {d: [t.entry(r, d) for r in t.table(d)] for d in DIALECTS}
    lists = sorted({tuple(e["args"]) for es in entries.values() for e in es if e["args"]})
    names = {}
    for args in lists:
        name = "args" + "".join(ARG_LETTERS[a] for a in args)
        names[args] = name
        out.append(f"constexpr cmdArgType {name}[] = {{{', '.join(args)}, CI_END}};\n")
    for d in DIALECTS:
        out.append(f"\nconst cmdinfo {d}Table[] = {{\n")
        for e in entries[d]:
            args = names[tuple(e["args"])] if e["args"] else "nullptr"
            delta = "stackDeltaUnchecked" if e["delta"] == UNCHECKED else str(e["delta"])
            out.append(
                f"    {{{e['dispatch']}, {e['setter']}, {c_string(e['key'])}, {c_string(e['handler'])}, "
                f"{c_string(e['name'])}, {c_string(e['full'])}, {c_string(e['doc'])}, {e['argc']}, "
                f"{delta}, {args}, {e['ret']}, {e['cost']}}},\n"
            )
        out.append("    {},\n};\n")
    out.append("\n} // namespace\n\nconst Dialect* findDialect(std::string_view name) {\n")
    for d in DIALECTS:
        out.append(f'    static const Dialect {d}({d}Table, "{d}");\n')
    for d in DIALECTS:
        out.append(f'    if (name == "{d}")\n        return &{d};\n')
    out.append("    return nullptr;\n}\n")
    write_if_changed(path, "".join(out))


COMMENT_OR_STRING = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
DEFINITION = re.compile(r"\bvoid\s+([csv]_[A-Za-z0-9_]*)\s*\(\s*caosVM\s*&\s*[A-Za-z_0-9]*\s*\)\s*\{")


def defined_handlers(t, sources):
    """Handler names that the sources define, checked against the tables."""
    known = set(t.functions) | set(t.setters)
    synonyms = {r.handler: r.function for r in t.rows if not r.keyword and r.handler != r.function}
    found = {}
    errors = []
    for source in sources:
        with open(source, encoding="utf-8", errors="replace") as f:
            text = COMMENT_OR_STRING.sub(lambda m: "\n" * m.group(0).count("\n"), f.read())
        for m in DEFINITION.finditer(text):
            name = m.group(1)
            line = text.count("\n", 0, m.start()) + 1
            where = f"{source}:{line}"
            if name in synonyms:
                errors.append(f"{where}: {name} is a synonym; define {synonyms[name]} instead")
            elif name not in known:
                errors.append(f"{where}: {name} is not a handler of the command tables")
            elif name in found:
                errors.append(f"{where}: {name} is also defined at {found[name]}")
            else:
                found[name] = where
    if errors:
        sys.stderr.write("\n".join(errors) + "\n")
        sys.exit(1)
    return set(found)


def write_dispatch(t, path, sources):
    defined = defined_handlers(t, sources)
    missing = []
    forwards = []
    for fn in sorted(t.functions.values(), key=lambda f: f.number):
        full = fn.first_row().name.upper()
        if fn.name not in defined:
            if fn.forward:
                forwards.append(f"void {fn.name}(caosVM& vm) {{\n    {fn.forward}(vm);\n}}\n")
            else:
                missing.append(f"{t.path}: {fn.name} ({full}) has no definition")
        if fn.setter and fn.setter not in defined:
            missing.append(f"{t.path}: {fn.setter} (assignment to {full}) has no definition")
    if missing:
        sys.stderr.write("\n".join(missing) + "\n")
        sys.exit(1)
    out = [generated_banner("The numbered dispatch of CAOS handlers and the bodies of forwarding handlers.", t.path)]
    out.append('#include "caos/caosDispatch.h"\n'
               '#include "caos/caosException.h"\n'
               '#include "commands/caosHandlers.h"\n\n'
               '#include <string>\n\n')
    out.append(f"void {EMPTY_HANDLER}(caosVM&) {{}}\n\n")
    out.extend(forwards)
    # A number that no handler took (1, when the first handler has a setter) runs the empty handler.
    table = ["nullptr"] + [EMPTY_HANDLER] * t.highest
    for fn in t.functions.values():
        table[fn.number] = fn.name
        if fn.setter:
            table[fn.setter_number] = fn.setter
    out.append("\nnamespace {\n// Indexed by dispatch number; 0 is no handler.\nconst caosHandler dispatchTable[] = {\n")
    for number, name in enumerate(table):
        out.append(f"    {name}, // {number}\n")
    out.append("};\nstatic_assert(sizeof(dispatchTable) / sizeof(dispatchTable[0]) == caosDispatchCount + 1);\n")
    out.append("} // namespace\n\n")
    out.append("caosHandler caosHandlerFor(int number) {\n")
    out.append("    if (number < 1 || number > caosDispatchCount)\n")
    out.append('        throw caosException("Unknown dispatchCAOS index: " + std::to_string(number));\n')
    out.append("    return dispatchTable[number];\n}\n\n")
    out.append("void dispatchCAOS(caosVM& vm, int number) {\n    caosHandlerFor(number)(vm);\n}\n")
    write_if_changed(path, "".join(out))


def main(argv):
    args = argv[1:]
    if not args or args[0].startswith("-"):
        sys.stderr.write(__doc__)
        return 2
    source = args.pop(0)
    outputs = {}
    while args and args[0] in ("--header", "--tables", "--dispatch"):
        if len(args) < 2:
            sys.stderr.write(f"{args[0]} needs a file name\n")
            return 2
        outputs[args[0]] = args[1]
        del args[:2]
    if args and "--dispatch" not in outputs:
        sys.stderr.write("handler sources are only read with --dispatch\n")
        return 2
    try:
        t = Tables(source)
    except DefErrors as e:
        for error in e.errors:
            sys.stderr.write(f"{source}:{error.line}: {error.message}\n")
        return 1
    except OSError as e:
        sys.stderr.write(f"{source}: {e.strerror}\n")
        return 1
    if "--header" in outputs:
        write_header(t, outputs["--header"])
    if "--tables" in outputs:
        write_tables(t, outputs["--tables"])
    if "--dispatch" in outputs:
        write_dispatch(t, outputs["--dispatch"], args)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
