"""Reads a schema file. Its grammar is described at the top of src/model/zvcache.schema."""

import re
import uuid
from dataclasses import dataclass, field

PRIMITIVES = ("Boolean", "String")

PROPERTY = re.compile(r"(\w+): (?:(owned|set|map)(?: of)? )?(\w+)(?: by (\w+))?(?: = (\w+))?")
OPERATION = re.compile(r"((?:(?:private|static|const) )*)(\w+)\((.*)\)(?: -> (\w+))?")
ARGUMENT = re.compile(r"(\w+)(\?)?: (\w+)")


class SchemaError(Exception):
    pass


@dataclass
class Property:
    name: str
    kind: str  # value, reference, owned, set or map
    type: str
    key: str | None
    default: str | None
    index: int = 0


@dataclass
class Argument:
    name: str
    optional: bool
    type: str


@dataclass
class Operation:
    name: str
    modifiers: list[str]
    arguments: list[Argument]
    result: str | None


@dataclass
class Class:
    name: str
    superclass: str | None
    properties: list[Property] = field(default_factory=list)
    operations: list[Operation] = field(default_factory=list)
    position: int = 0


@dataclass
class Enum:
    name: str
    literals: list[str] = field(default_factory=list)
    position: int = 0


@dataclass
class Schema:
    package: str = ""
    uri: str = ""
    classes: dict[str, Class] = field(default_factory=dict)
    enums: dict[str, Enum] = field(default_factory=dict)
    identifiers: dict[str, str] = field(default_factory=dict)

    def identifier(self, *names):
        path = ".".join(names)
        return self.identifiers.get(path) or str(uuid.uuid3(uuid.UUID(self.identifiers["root"]), path))

    def lineage(self, name):
        """The class and its superclasses, the most general first."""
        own = self.classes[name]
        return (self.lineage(own.superclass) if own.superclass else []) + [own]

    def all_properties(self, name):
        return [prop for owner in self.lineage(name) for prop in owner.properties]

    def key_of(self, prop):
        return next((key for key in self.all_properties(prop.type) if key.name == prop.key), None)


def _statements(text):
    """Yields (line number, is indented, text), without comments and with open brackets continued."""
    pending = ""
    for number, line in enumerate(text.splitlines(), 1):
        pending += line.partition("#")[0]
        if pending.count("(") == pending.count(")"):
            if pending.strip():
                yield number, pending[0].isspace(), " ".join(pending.split())
            pending = ""


def _match(pattern, text):
    found = pattern.fullmatch(text)
    if not found:
        raise SchemaError(f"cannot read '{text}'")
    return found.groups()


def _add_member(owner, text):
    if isinstance(owner, Enum):
        owner.literals += text.split()
    elif isinstance(owner, dict):
        path, identifier = text.split()
        owner[path] = identifier
    elif "(" in text:
        modifiers, name, listed, result = _match(OPERATION, text)
        arguments = [_match(ARGUMENT, argument) for argument in listed.split(", ") if argument]
        arguments = [Argument(argument, bool(optional), type) for argument, optional, type in arguments]
        owner.operations.append(Operation(name, modifiers.split(), arguments, result))
    else:
        name, kind, type, key, default = _match(PROPERTY, text)
        owner.properties.append(Property(name, kind or "value", type, key, default))


def _open_section(schema, text):
    match text.split():
        case ["package", name, uri]:
            schema.package, schema.uri = name, uri
            return None
        case ["class", name]:
            return schema.classes.setdefault(name, Class(name, None))
        case ["class", name, "extends", superclass]:
            return schema.classes.setdefault(name, Class(name, superclass))
        case ["enum", name]:
            return schema.enums.setdefault(name, Enum(name))
        case ["identifiers"]:
            return schema.identifiers
    raise SchemaError(f"cannot read '{text}'")


def _resolve(schema):
    position = 2  # after the root package and the package itself
    for owner in schema.classes.values():
        owner.position = position
        position += 1 + len(owner.properties) + sum(1 + len(op.arguments) for op in owner.operations)
        for index, prop in enumerate(schema.all_properties(owner.name), 1):
            prop.index = index
            if prop.type not in (*PRIMITIVES, *schema.classes, *schema.enums):
                raise SchemaError(f"{owner.name}.{prop.name} has the unknown type '{prop.type}'")
            if prop.kind == "map" and not schema.key_of(prop):
                raise SchemaError(f"{owner.name}.{prop.name} is not filed by a property of {prop.type}")
            if prop.kind == "value" and prop.type in schema.enums and not prop.default:
                raise SchemaError(f"{owner.name}.{prop.name} needs a default")
            if prop.kind == "value" and prop.type in schema.classes:
                prop.kind = "reference"
    for enum in schema.enums.values():
        enum.position = position
        position += 1 + len(enum.literals)


def parse(text):
    schema = Schema()
    section = None
    for number, indented, statement in _statements(text):
        try:
            if indented:
                _add_member(section, statement)
            else:
                section = _open_section(schema, statement)
        except SchemaError as error:
            raise SchemaError(f"line {number}: {error}") from None
    _resolve(schema)
    return schema
